/*
 * Turns logind's PrepareForSleep message into two signals: true becomes aboutToSleep, false
 * becomes resumed. Nothing arrives until subscribe() has succeeded.
 */
#include "platform/os/logind_sleep_signal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>

namespace vexo::os {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindSleepSignal::LogindSleepSignal(QObject *parent) : QObject(parent) {}

bool LogindSleepSignal::subscribe()
{
    // Only success is remembered, so a call after a failure tries the bus again.
    if (m_subscribed)
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qInfo("[PowerEvents] no system bus; resume is detected from the clock");
        return false;
    }
    // The slot is looked up by its text signature at run time, so a renamed slot or changed
    // parameter still compiles but no longer connects.
    m_subscribed = bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                               SLOT(onPrepareForSleep(bool)));
    if (!m_subscribed)
        qInfo("[PowerEvents] logind PrepareForSleep unavailable; resume is detected from the clock");
    return m_subscribed;
}

void LogindSleepSignal::onPrepareForSleep(bool start)
{
    qInfo() << "[PowerEvents] PrepareForSleep" << start;
    if (start)
        emit aboutToSleep();
    else
        emit resumed();
}

} // namespace vexo::os
