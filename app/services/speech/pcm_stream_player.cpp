/*
 * Turns PCM blocks of irregular size into a paced stream for the sink. feedDelta realigns each
 * block and adds it to the drain buffer, a timer that drain re-arms while bytes remain moves them
 * on in bounded steps, and playback is asked for once the sink has taken the first step. start and
 * stop take their turn on the serial queue, while feeds, finish and the timers act directly on the
 * same flags. After finish, the emptied buffer leads to markEnd, and the sink's end report then
 * closes the session and calls the listeners.
 */
#include "services/speech/pcm_stream_player.h"

#include "common/clock.h"
#include "services/speech/pcm_sink.h"

#include <QtDebug>

#include <algorithm>

namespace vexo {

PcmStreamPlayer::PcmStreamPlayer(std::unique_ptr<PcmSink> output, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_output(std::move(output))
    , m_clock(clock)
    , m_drainTimer(clock.createTimer())
    , m_playRetryTimer(clock.createTimer())
{
    m_output->setPlaybackEnded([this] { onPlaybackEnded(); });
}

PcmStreamPlayer::~PcmStreamPlayer()
{
    // The callback captures this, so it is cleared before the close and cannot reach a player that
    // is being destroyed.
    m_output->setPlaybackEnded({});
    m_output->close();
}

std::pair<QByteArray, QByteArray> PcmStreamPlayer::alignPcm16LeBytes(const QByteArray &block, const QByteArray &carry)
{
    QByteArray joined = carry + block;
    // Clearing the lowest bit rounds down to an even size: a 1-byte carry and a 4-byte block join
    // to 5, of which 4 are returned and 1 becomes the new carry.
    const qsizetype even = joined.size() & ~qsizetype(1);
    QByteArray rest = joined.mid(even);
    joined.truncate(even);
    return { std::move(joined), std::move(rest) };
}

void PcmStreamPlayer::addPlaybackEndedListener(QObject *owner, std::function<void()> callback)
{
    for (const auto &entry : std::as_const(m_endedListeners))
        if (entry.first == owner)
            return;
    m_endedListeners.append({ QPointer<QObject>(owner), std::move(callback) });
}

void PcmStreamPlayer::removePlaybackEndedListener(QObject *owner)
{
    // QPointer turns null when its owner is destroyed, so entries of dead owners leave in the same
    // pass.
    m_endedListeners.removeIf([owner](const auto &entry) { return entry.first == owner || !entry.first; });
}

void PcmStreamPlayer::stopWork()
{
    m_drainTimer->stop();
    m_playRetryTimer->stop();
    if (m_bytesFed > 0)
        qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] stop session=%1 bytes=%2 flushes=%3").arg(m_sessionId).arg(m_bytesFed).arg(m_feeds);
    // Remembered before the flags are cleared, because the close comes last. An end report raised
    // from within it would find m_playing false and be ignored.
    const bool hadSource = m_hasSource;
    m_active = m_hasSource = m_dataEnded = m_finishRequested = m_finishBeforeSource = m_startPending = m_playing = false;
    m_pending.clear();
    m_carry.clear();
    m_drainBuffer.clear();
    m_sessionId.clear();
    m_bytesFed = m_feeds = 0;
    m_playAttempts = 0;
    if (hadSource)
        m_output->close();
}

QCoro::Task<bool> PcmStreamPlayer::start(QString sessionId)
{
    // Shared with the queued action and set at its last step, so the caller gets false whenever
    // the action does not get that far.
    auto opened = std::make_shared<bool>(false);
    QCoro::Task<bool> queued = m_queue.run([this, sessionId, opened]() -> QCoro::Task<> {
        stopWork();
        m_drains = 0;
        m_sessionId = sessionId;
        m_active = true;
        QString error;
        if (!m_output->open(sampleRate, channels, &error)) {
            qWarning().noquote() << QStringLiteral("[PcmStreamPlayer] start failed: ") + error;
            m_active = false;
            m_pending.clear();
            co_return;
        }
        m_hasSource = true;
        m_startPending = true;
        // Blocks accepted while the session was active but had no source yet go over in order of
        // arrival, ahead of later feeds. A finish from that time is carried over below in the same
        // way.
        for (const QByteArray &block : std::as_const(m_pending))
            m_drainBuffer.append(block);
        m_pending.clear();
        if (m_finishBeforeSource)
            m_finishRequested = true;
        qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] started session=%1 rate=%2 ch=%3").arg(m_sessionId).arg(sampleRate).arg(channels);
        if (!m_drainBuffer.isEmpty() || m_finishRequested)
            scheduleDrain();
        *opened = true;
        co_return;
    });
    co_await std::move(queued);
    co_return *opened;
}

QCoro::Task<> PcmStreamPlayer::stop()
{
    QCoro::Task<bool> queued = m_queue.run([this]() -> QCoro::Task<> {
        stopWork();
        co_return;
    });
    co_await std::move(queued);
}

void PcmStreamPlayer::feedDelta(const QByteArray &block)
{
    if (block.isEmpty())
        return;
    // The odd byte is held across blocks so that a split sample is made whole: feeding 3 bytes and
    // then 5 passes on 2 and then 6.
    auto [even, carry] = alignPcm16LeBytes(block, m_carry);
    m_carry = std::move(carry);
    if (even.isEmpty())
        return;
    if (!m_hasSource) {
        if (m_active)
            m_pending.append(even);
        return;
    }
    if (m_dataEnded)
        return;
    m_drainBuffer.append(even);
    scheduleDrain();
}

void PcmStreamPlayer::finish()
{
    if (!m_carry.isEmpty()) {
        qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] drop %1 trailing byte(s) at FINISH").arg(m_carry.size());
        m_carry.clear();
    }
    if (!m_hasSource) {
        if (m_active)
            m_finishBeforeSource = true;
        return;
    }
    if (m_dataEnded)
        return;
    // The end is not marked here. drain does that once the buffer is empty, so audio still waiting
    // reaches the sink first.
    m_finishRequested = true;
    scheduleDrain();
}

void PcmStreamPlayer::scheduleDrain()
{
    // A timer already running is left alone; restarting it at each feed would let a quick run of
    // blocks keep pushing the drain back.
    if (m_drainTimer->isActive() || !m_active || m_dataEnded)
        return;
    m_drainTimer->start(drainIntervalMs, false, [this] { drain(); });
}

void PcmStreamPlayer::drain()
{
    ++m_drains;
    if (!m_hasSource || !m_active || m_dataEnded)
        return;
    if (!m_drainBuffer.isEmpty()) {
        // 60,000 waiting bytes leave in steps of 24,000, 24,000 and 12,000. A full step is half a
        // second of sound, and the even size keeps samples whole.
        const qsizetype n = std::min(m_drainBuffer.size(), maxBytesPerDrain) & ~qsizetype(1);
        if (n > 0) {
            QString error;
            if (!m_output->append(m_drainBuffer.left(n), &error)) {
                qWarning().noquote() << QStringLiteral("[PcmStreamPlayer] feedDelta failed: ") + error;
                m_dataEnded = true;
                m_drainBuffer.clear();
                return;
            }
            m_bytesFed += n;
            ++m_feeds;
            m_drainBuffer.remove(0, n);
            // A failed last attempt resets the session inside this call, so the buffer and flags
            // tested below may differ from those seen above.
            if (m_startPending)
                beginPlayback();
            if (m_feeds == 1 || m_feeds % 20 == 0)
                qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] fed session=%1 flushes=%2 bytes=%3 queued=%4")
                                         .arg(m_sessionId).arg(m_feeds).arg(m_bytesFed).arg(m_drainBuffer.size());
        }
    }
    if (m_finishRequested && m_drainBuffer.isEmpty()) {
        if (m_bytesFed == 0) {
            m_startPending = false;
            m_dataEnded = true;
            qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] empty session=%1 (no PCM)").arg(m_sessionId);
            m_output->close(); // the session stays, ended, and takes nothing more
        } else {
            markDataEnded();
        }
    } else if (!m_drainBuffer.isEmpty()) {
        scheduleDrain();
    }
}

void PcmStreamPlayer::markDataEnded()
{
    if (m_dataEnded)
        return;
    QString error;
    if (!m_output->markEnd(&error))
        qWarning().noquote() << QStringLiteral("[PcmStreamPlayer] finish failed: ") + error;
    // Set even when the sink refused the mark, which keeps later feeds out and stops a second
    // attempt.
    m_dataEnded = true;
    qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] data ended session=%1 bytes=%2 flushes=%3 drains=%4")
                             .arg(m_sessionId).arg(m_bytesFed).arg(m_feeds).arg(m_drains);
}

void PcmStreamPlayer::beginPlayback()
{
    if (!m_startPending || m_playing || !m_active || !m_hasSource)
        return;
    // drain can get here before the retry timer fires, as m_startPending stays set until play
    // succeeds. Stopping the timer leaves one retry pending at most; calls from drain count
    // towards the attempts too.
    m_playRetryTimer->stop();
    QString error;
    if (!m_output->play(&error)) {
        qWarning().noquote() << QStringLiteral("[PcmStreamPlayer] play failed: ") + error;
        // All of the audio may be in already, so no later feed would ask again.
        if (++m_playAttempts >= maxPlayAttempts)
            givePlaybackUp(error);
        else
            m_playRetryTimer->start(playRetryMs, false, [this] { beginPlayback(); });
        return;
    }
    m_startPending = false;
    m_playing = true;
    qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] playing session=") + m_sessionId;
}

void PcmStreamPlayer::givePlaybackUp(const QString &error)
{
    // Copied because stopWork clears m_sessionId. The signal goes out after the reset, so a
    // directly connected slot finds the player inactive.
    const QString sessionId = m_sessionId;
    qWarning().noquote() << QStringLiteral("[PcmStreamPlayer] play gave up session=%1 attempts=%2").arg(sessionId).arg(m_playAttempts);
    stopWork();
    emit playbackFailed(sessionId, error);
}

void PcmStreamPlayer::onPlaybackEnded()
{
    // Ignores an end report that arrives after stopWork or before playback began.
    if (!m_playing)
        return;
    qInfo().noquote() << QStringLiteral("[PcmStreamPlayer] playback ended session=%1 bytes=%2 flushes=%3").arg(m_sessionId).arg(m_bytesFed).arg(m_feeds);
    m_drainTimer->stop();
    m_playRetryTimer->stop();
    m_playing = false;
    m_active = false;
    m_hasSource = false;
    m_output->close();
    // Works on a copy because a callback may add or remove listeners. The flags are already reset,
    // so a callback may ask for a new session, while m_sessionId and m_bytesFed still describe the
    // one that ended. The owner check also skips one destroyed by an earlier callback.
    const auto listeners = m_endedListeners;
    for (const auto &entry : listeners)
        if (entry.first && entry.second)
            entry.second();
}

} // namespace vexo
