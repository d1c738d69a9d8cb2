#pragma once

#include "services/meeting/meeting_audio_player_backend.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace vexo {

class MediaPlayerThread;

// A meeting's recording played through QMediaPlayer on the default audio output, the player on a
// thread of its own (see MediaPlayerThread) so that opening a streamed recording never holds the
// window. UI thread. Once a recording has played to its end the player is left alone (see
// RenewingMediaPlayer): where a seek after the end leads is held here, and the next play opens the
// source in a new player. A stop is taken as an end: the player is let go with its sound-server
// stream, which it would keep open.
class MediaPlayerAudioBackend : public MeetingAudioPlayerBackend
{
public:
    static constexpr int kLoadTimeoutMs = 15000;

    // outputPresent: whether an output device exists now; the default asks Qt Multimedia.
    explicit MediaPlayerAudioBackend(std::function<bool()> outputPresent = {});
    ~MediaPlayerAudioBackend() override;

    void setEvents(Events events) override;
    QCoro::Task<LoadResult> load(QString url, QString mimeType) override;
    QCoro::Task<bool> play() override;
    [[nodiscard]] bool hasOutputDevice() const override;
    QCoro::Task<bool> pause() override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<bool> seek(qint64 positionMs) override;
    void dispose() override;

private:
    // Sets the source and waits until it is loaded or refused.
    QCoro::Task<LoadResult> open(QUrl url);

    std::unique_ptr<MediaPlayerThread> m_player;
    Events m_events;
    std::function<bool()> m_outputPresent;
    QUrl m_source;
    qint64 m_startAfterEndMs = 0; // where the next play after the end starts
};

} // namespace vexo
