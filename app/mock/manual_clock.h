#pragma once

#include "common/clock.h"

#include <QList>

namespace vexo {

// A Clock that only moves when told to: advanceBy fires due timers in time order, each at its
// own moment. For tests that must not wait in real time.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);
    ~ManualClock() override;

    [[nodiscard]] qint64 nowMs() const override { return m_nowMs; }
    [[nodiscard]] std::unique_ptr<ClockTimer> createTimer() override;

    // Moves time forward, firing every timer that falls due on the way (a timer started by a
    // callback fires too when it falls due within the step).
    void advanceBy(qint64 ms);
    // A machine asleep for ms: the wall clock jumps, timers (monotonic) resume where they were.
    void suspendFor(qint64 ms);
    [[nodiscard]] int activeTimerCount() const;

private:
    friend class ManualClockTimer;
    QList<class ManualClockTimer *> m_timers;
    qint64 m_nowMs;
    quint64 m_sequence = 0;
};

} // namespace vexo
