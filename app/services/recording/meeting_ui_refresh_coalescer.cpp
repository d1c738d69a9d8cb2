/*
 * Limits how often redraw requests reach the flush callback. Requests set a dirty flag and merge
 * their scroll flags until a timer, or a request arriving late enough, runs the flush that hands
 * them over.
 */
#include "services/recording/meeting_ui_refresh_coalescer.h"

#include "common/clock.h"

namespace vexo {

MeetingUiRefreshCoalescer::MeetingUiRefreshCoalescer(Clock &clock, CanFlush canFlush, OnFlush onFlush)
    : m_clock(clock)
    , m_canFlush(std::move(canFlush))
    , m_onFlush(std::move(onFlush))
    , m_timer(clock.createTimer())
{
}

MeetingUiRefreshCoalescer::~MeetingUiRefreshCoalescer() = default;

void MeetingUiRefreshCoalescer::markDirty(bool scrollTranscript, bool scrollInterpret)
{
    m_dirty = true;
    m_scrollTranscript = m_scrollTranscript || scrollTranscript;
    m_scrollInterpret = m_scrollInterpret || scrollInterpret;
    if (!m_timer)
        return;
    if (m_timer->isActive()) {
        ++m_coalesced;
        return;
    }
    // With the last flush at 1000, a request at 1030 waits 50 ms and one at 1100 flushes at once.
    // The very first waits the full 80.
    const qint64 delay = m_lastFlushAt ? minIntervalMs - (m_clock.nowMs() - *m_lastFlushAt) : minIntervalMs;
    if (delay <= 0) {
        flush();
        return;
    }
    m_timer->start(delay, false, [this] { flush(); });
}

void MeetingUiRefreshCoalescer::flush()
{
    if (m_timer)
        m_timer->stop();
    // A refusal keeps the dirty and scroll flags for a later request, but starts no timer.
    if (!m_dirty || (m_canFlush && !m_canFlush()))
        return;
    m_dirty = false;
    m_lastFlushAt = m_clock.nowMs();
    ++m_flushes;
    const bool transcript = std::exchange(m_scrollTranscript, false);
    const bool interpret = std::exchange(m_scrollInterpret, false);
    if (m_onFlush)
        m_onFlush(transcript, interpret);
}

void MeetingUiRefreshCoalescer::dispose()
{
    m_timer.reset();
}

} // namespace vexo
