#pragma once

#include "services/meeting/meeting_audio_player_backend.h"

#include <QUrl>

#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QObject;

namespace vexo {

// A meeting's recording played through QMediaPlayer on the default audio output. UI thread.
// Once a recording has played to its end the player is left alone: Qt's FFmpeg back end answers a
// pause, stop or seek there by reading the stream again on the calling thread, which over https can
// wait for ever. The end is held here instead, and a stop is taken as one: the player is released
// (with its sound-server stream, which it would keep open) and the next play or load opens the
// source in a new player.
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
    // A new output and player, listened to; the old ones go.
    void makePlayer();
    // Lets the player and its output go from the event loop.
    void releasePlayer();
    void listen();
    // Sets the source and waits until it is loaded or refused.
    QCoro::Task<LoadResult> open(QUrl url);

    std::unique_ptr<QObject> m_listeners; // connections of the current events die with it
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    Events m_events;
    std::function<bool()> m_outputPresent;
    QUrl m_source;
    bool m_ended = false; // ended or stopped: no player is held
    bool m_disposed = false;
    qint64 m_startAfterEndMs = 0; // where the next play after the end starts
};

} // namespace vexo
