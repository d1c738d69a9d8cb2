#pragma once

#include "services/media/chat_podcast_player.h"

#include <memory>

namespace vexo {

class MediaPlayerThread;

// Podcast episodes played through QMediaPlayer on the default audio output, the player on a thread
// of its own (see MediaPlayerThread) so that opening a streamed episode never holds the window; an
// episode that has played to its end is let go with its sound-server stream and never stopped or
// given a new source (see RenewingMediaPlayer). UI thread.
class PodcastMediaPlayer : public ChatPodcastPlayer
{
public:
    static constexpr int kLoadTimeoutMs = 15000;

    PodcastMediaPlayer();
    ~PodcastMediaPlayer() override;

    void setEvents(Events events) override;
    void stop() override;
    QCoro::Task<std::optional<QString>> play(QString url) override;
    void pause() override;

private:
    std::unique_ptr<MediaPlayerThread> m_player;
    Events m_events;
};

} // namespace vexo
