/*
 * Supplies the event-loop implementation of the clock interface, with time counted from the
 * clock's construction.
 */
#include "services/minutes/minutes_clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vexo {

namespace {

class SteadyMinutesTimer : public MinutesClockTimer
{
public:
    // The callback may drop this handle: the context dies, the internal timer lives on safely.
    SteadyMinutesTimer(qint64 delayMs, std::function<void()> callback)
    {
        // Qt drops a pending shot once its context object is destroyed, so deleting the handle
        // cancels the callback. A negative delay counts as 0.
        QTimer::singleShot(static_cast<int>(std::max<qint64>(0, delayMs)), &m_context, std::move(callback));
    }

private:
    QObject m_context;
};

class SteadyMinutesClock : public MinutesClock
{
public:
    // elapsed() has no defined value before start(), so the timer starts here.
    SteadyMinutesClock() { m_elapsed.start(); }

    qint64 nowMs() const override { return m_elapsed.elapsed(); }

    std::unique_ptr<MinutesClockTimer> singleShot(qint64 delayMs, std::function<void()> callback) override
    {
        return std::make_unique<SteadyMinutesTimer>(delayMs, std::move(callback));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

std::unique_ptr<MinutesClock> makeSteadyMinutesClock()
{
    return std::make_unique<SteadyMinutesClock>();
}

} // namespace vexo
