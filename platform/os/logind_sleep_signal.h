#pragma once

#include <QObject>

namespace vexo::os {

// The desktop's suspend and resume, from systemd-logind's PrepareForSleep on the system bus (our
// stand-in for the power-broadcast messages of other systems). Without a system bus or logind it
// stays silent; callers keep their own fallback.
class LogindSleepSignal : public QObject
{
    Q_OBJECT

public:
    explicit LogindSleepSignal(QObject *parent = nullptr);

    // Subscribes once; false when the signal cannot be received here.
    bool subscribe();
    [[nodiscard]] bool isSubscribed() const { return m_subscribed; }

signals:
    void aboutToSleep();
    void resumed();

private slots:
    void onPrepareForSleep(bool start);

private:
    bool m_subscribed = false;
};

} // namespace vexo::os
