#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace vexo {

// A pending one-shot callback; destroying the handle cancels it.
class MinutesClockTimer
{
public:
    virtual ~MinutesClockTimer() = default;
};

// Time for the minutes editor's history: the undo sealing reads it, the merged history's quiet
// periods run on it. Tests drive a manual one. Main thread only.
class MinutesClock
{
public:
    virtual ~MinutesClock() = default;

    [[nodiscard]] virtual qint64 nowMs() const = 0;
    // Runs callback once after delayMs on the event loop, unless the handle is gone by then.
    [[nodiscard]] virtual std::unique_ptr<MinutesClockTimer> singleShot(qint64 delayMs, std::function<void()> callback) = 0;

    // A reader of nowMs() for the editor states; the clock must outlive them.
    [[nodiscard]] std::function<qint64()> reader() const
    {
        return [this] { return nowMs(); };
    }
};

// The monotonic clock and Qt timers.
[[nodiscard]] std::unique_ptr<MinutesClock> makeSteadyMinutesClock();

} // namespace vexo
