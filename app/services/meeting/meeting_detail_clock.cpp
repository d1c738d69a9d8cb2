/*
 * Suspends the awaiting coroutine on a Qt timer, leaving the event loop running.
 */
#include "services/meeting/meeting_detail_clock.h"

#include <qcoro/qcorotimer.h>

namespace vexo {

QCoro::Task<> MeetingDetailTimerClock::sleep(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

} // namespace vexo
