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
            if (m_onTimeout)
                m_onTimeout();
        });
        noteTimerMade(m_timer);
    }

    void start(qint64 intervalMs, bool repeating, std::function<void()> onTimeout) override
    {
        m_onTimeout = std::move(onTimeout);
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
