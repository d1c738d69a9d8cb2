#pragma once

#include "services/meeting/meeting_detail_clock.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorosignal.h>

namespace vexo::test {

// The detail page's waits under the test's hand: every wait stays pending until fire().
class ManualDetailClock : public QObject, public MeetingDetailClock
{
    Q_OBJECT

public:
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override
    {
        requested.append(delay);
        ++m_pending;
        co_await qCoro(this, &ManualDetailClock::fired);
    }

    // Completes every wait that is pending now.
    void fire()
    {
        m_pending = 0;
        emit fired();
    }
    [[nodiscard]] int pending() const { return m_pending; }

    QList<std::chrono::milliseconds> requested;

signals:
    void fired();

private:
    int m_pending = 0;
};

} // namespace vexo::test
