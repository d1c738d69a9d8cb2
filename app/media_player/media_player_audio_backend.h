#pragma once

#include "services/meeting/meeting_audio_player_backend.h"

#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QObject;

namespace vexo {

// A meeting's recording played through QMediaPlayer on the default audio output. UI thread.
class MediaPlayerAudioBackend : public MeetingAudioPlayerBackend
{
public:
    static constexpr int kLoadTimeoutMs = 15000;

    // outputPresent: whether an output device exists now; the default asks Qt Multimedia.
    explicit MediaPlayerAudioBackend(std::function<bool()> outputPresent = {});
    ~MediaPlayerAudioBackend() override;

    void setEvents(Events events) override;
    QCoro::Task<LoadResult> load(QString url) override;
    QCoro::Task<bool> play() override;
    [[nodiscard]] bool hasOutputDevice() const override;
    QCoro::Task<bool> pause() override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<bool> seek(qint64 positionMs) override;
    void dispose() override;

private:
    std::unique_ptr<QObject> m_listeners; // connections of the current events die with it
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    Events m_events;
    std::function<bool()> m_outputPresent;
};

} // namespace vexo
