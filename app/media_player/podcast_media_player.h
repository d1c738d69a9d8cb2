#pragma once

#include "services/media/chat_podcast_player.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QObject;

namespace vexo {

// Podcast episodes played through QMediaPlayer on the default audio output. UI thread.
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
    std::unique_ptr<QObject> m_listeners; // connections of the current events die with it
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace vexo
