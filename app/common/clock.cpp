#include "common/clock.h"

#include "common/async_context.h"

#include <QDateTime>
#include <QTimer>

#include <limits>

namespace vexo {

namespace {

class QtClockTimer final : public ClockTimer
{
public:
    QtClockTimer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A copy: the callback may start this timer again, or drop it, while it runs.
            if (const std::function<void()> run = m_onTimeout)
                run();
        });
        noteTimerMade(m_timer);
    }

    void start(qint64 intervalMs, bool repeating, std::function<void()> onTimeout) override
    {
        // The code that starts the wait is the code its end resumes, wherever the timer was made.
        m_onTimeout = carryAsyncContext(std::move(onTimeout));
        m_timer.setSingleShot(!repeating);
        m_timer.start(static_cast<int>(qBound<qint64>(0, intervalMs, qint64(std::numeric_limits<int>::max()))));
    }
    void stop() override { m_timer.stop(); }
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onTimeout;
};

} // namespace

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<ClockTimer> SystemClock::createTimer()
{
    return std::make_unique<QtClockTimer>();
}

} // namespace vexo
