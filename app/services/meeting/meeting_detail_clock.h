#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vexo {

// The waits of the detail page's polls; tests replace it to run the cadence without real time.
// UI thread.
class MeetingDetailClock
{
public:
    virtual ~MeetingDetailClock() = default;
    // Completes after the delay (at the latest when the clock goes away).
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay) = 0;
};

// Real time, through Qt timers.
class MeetingDetailTimerClock final : public MeetingDetailClock
{
public:
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;
};

} // namespace vexo
