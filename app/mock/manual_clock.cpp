/*
 * Runs timers on simulated time. Each timer enters itself in the clock's list when made and leaves
 * it when destroyed; start turns its interval into an absolute due time, and advanceBy fires the
 * earliest due timer over and over until none is left before the target. The list does not own the
 * timers, so whichever side dies first clears the link to itself.
 */
#include "mock/manual_clock.h"

#include <limits>

namespace vexo {

class ManualClockTimer final : public ClockTimer
{
public:
    explicit ManualClockTimer(ManualClock *clock)
        : m_clock(clock)
    {
        m_clock->m_timers.append(this);
    }
    ~ManualClockTimer() override
    {
        if (m_clock)
            m_clock->m_timers.removeOne(this);
    }

    void start(qint64 intervalMs, bool repeating, std::function<void()> onTimeout) override
    {
        m_interval = qMax<qint64>(0, intervalMs);
        m_repeating = repeating;
        m_onTimeout = std::move(onTimeout);
        m_dueMs = m_clock ? m_clock->m_nowMs + m_interval : 0;
        // A fresh number for each start settles ties: of two timers due at the same moment, the
        // one started first fires first.
        m_order = m_clock ? ++m_clock->m_sequence : 0;
        m_active = true;
    }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }

    ManualClock *m_clock;
    std::function<void()> m_onTimeout;
    qint64 m_interval = 0;
    qint64 m_dueMs = 0;
    quint64 m_order = 0;
    bool m_repeating = false;
    bool m_active = false;
};

ManualClock::ManualClock(qint64 startMs)
    : m_nowMs(startMs)
{
}

ManualClock::~ManualClock()
{
    // A timer that outlives the clock can still be started or destroyed, but nothing fires it any
    // more.
    for (ManualClockTimer *timer : std::as_const(m_timers))
        timer->m_clock = nullptr;
}

std::unique_ptr<ClockTimer> ManualClock::createTimer()
{
    return std::make_unique<ManualClockTimer>(this);
}

int ManualClock::activeTimerCount() const
{
    int count = 0;
    for (const ManualClockTimer *timer : m_timers)
        count += timer->m_active ? 1 : 0;
    return count;
}

void ManualClock::suspendFor(qint64 ms)
{
    const qint64 step = qMax<qint64>(0, ms);
    m_nowMs += step;
    // Moving the due times along keeps the remaining wait: at 1000, a timer due at 1500 still has
    // 500 to go after a sleep of 2000.
    for (ManualClockTimer *timer : std::as_const(m_timers))
        timer->m_dueMs += step;
}

void ManualClock::advanceBy(qint64 ms)
{
    const qint64 target = m_nowMs + qMax<qint64>(0, ms);
    for (;;) {
        // Searched afresh after each callback, since a callback may add, remove, start or stop
        // timers.
        ManualClockTimer *next = nullptr;
        for (ManualClockTimer *timer : std::as_const(m_timers)) {
            if (!timer->m_active || timer->m_dueMs > target)
                continue;
            if (!next || timer->m_dueMs < next->m_dueMs
                || (timer->m_dueMs == next->m_dueMs && timer->m_order < next->m_order))
                next = timer;
        }
        if (!next)
            break;
        m_nowMs = qMax(m_nowMs, next->m_dueMs);
        // The next due time counts from the last one: an interval of 100 advanced by 250 fires at
        // 100 and 200, and stays due at 300.
        if (next->m_repeating) {
            // A zero interval would never let time move on.
            next->m_dueMs += qMax<qint64>(1, next->m_interval);
            next->m_order = ++m_sequence;
        } else {
            next->m_active = false;
        }
        // The callback may destroy or restart the timer; copy what it needs first.
        auto callback = next->m_onTimeout;
        if (callback)
            callback();
    }
    m_nowMs = target;
}

} // namespace vexo
