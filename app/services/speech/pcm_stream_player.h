#pragma once

#include "services/speech/pcm_audio_format.h"
#include "services/speech/tts_serial_queue.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <utility>

namespace vexo {

class Clock;
class ClockTimer;
class PcmSink;

// Plays synthesised speech (PCM16 LE, 24 kHz, mono) while it arrives: blocks are aligned to whole
// samples, fed to the output every 16 ms in steps of at most 24,000 bytes, and the end of the sound
// is reported to every listener once. One session at a time; starting one ends the previous.
// Main thread only.
class PcmStreamPlayer : public QObject
{
    Q_OBJECT

public:
    // Every stream has the default shape.
    static constexpr int sampleRate = PcmAudioConfig {}.sampleRate;
    static constexpr int channels = PcmAudioConfig {}.channel;
    static constexpr qint64 drainIntervalMs = 16;
    static constexpr qsizetype maxBytesPerDrain = 24'000;
    // A device that will not start is asked again on a timer, then the session is given up.
    static constexpr qint64 playRetryMs = 200;
    static constexpr int maxPlayAttempts = 5;

    PcmStreamPlayer(std::unique_ptr<PcmSink> output, Clock &clock, QObject *parent = nullptr);
    ~PcmStreamPlayer() override;

    // Queued: ends any session, then opens a new one; false when the output could not open.
    QCoro::Task<bool> start(QString sessionId);
    void feedDelta(const QByteArray &block);
    // No more audio for this session; an odd last byte is dropped.
    void finish();
    // Queued: silences the session at once; no listener is called.
    QCoro::Task<> stop();

    // One callback per owner; registering an owner again is ignored.
    void addPlaybackEndedListener(QObject *owner, std::function<void()> callback);
    void removePlaybackEndedListener(QObject *owner);

    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] const QString &sessionId() const { return m_sessionId; }
    [[nodiscard]] qint64 bytesFed() const { return m_bytesFed; }

    // The carry joined with the block, cut at the largest even length: (even part, new carry).
    [[nodiscard]] static std::pair<QByteArray, QByteArray> alignPcm16LeBytes(const QByteArray &block, const QByteArray &carry);

signals:
    // The device would not start the session's sound; the session has ended without it.
    void playbackFailed(const QString &sessionId, const QString &error);

private:
    void stopWork();
    void scheduleDrain();
    void drain();
    void markDataEnded();
    void beginPlayback();
    void givePlaybackUp(const QString &error);
    void onPlaybackEnded();

    std::unique_ptr<PcmSink> m_output;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_drainTimer;
    std::unique_ptr<ClockTimer> m_playRetryTimer;
    TtsSerialQueue m_queue;
    QString m_sessionId;
    bool m_active = false;
    bool m_hasSource = false;
    bool m_dataEnded = false;
    bool m_finishRequested = false;
    bool m_finishBeforeSource = false;
    bool m_startPending = false;
    bool m_playing = false;
    QList<QByteArray> m_pending;
    QByteArray m_carry;
    QByteArray m_drainBuffer;
    qint64 m_bytesFed = 0;
    qint64 m_feeds = 0;
    qint64 m_drains = 0;
    int m_playAttempts = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_endedListeners;
};

} // namespace vexo
