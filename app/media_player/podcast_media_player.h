#pragma once

#include "services/media/chat_podcast_player.h"

#include <memory>

namespace vexo {

class RenewingMediaPlayer;

// Podcast episodes played through QMediaPlayer on the default audio output; an episode that has
// played to its end is never stopped or given a new source (see RenewingMediaPlayer). UI thread.
class PodcastMediaPlayer : public ChatPodcastPlayer
{
public:
    PodcastMediaPlayer();
    ~PodcastMediaPlayer() override;

    void setEvents(Events events) override;
    void stop() override;
    QCoro::Task<std::optional<QString>> play(QString url) override;
    void pause() override;

private:
    std::unique_ptr<RenewingMediaPlayer> m_player;
};

} // namespace vexo
