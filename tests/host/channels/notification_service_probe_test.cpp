#include "host/desktop_permissions_channel.h"
#include "tests/support/private_session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

using vexo::host::PermissionAnswer;

// Notifications are allowed while the desktop's notification service is on the bus, denied on a
// bus without one, unknown with no bus at all; the permissions map carries the answer.
TEST(NotificationServiceProbe, TheServiceOnTheSessionBusDecides)
{
    vexo::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection app = QDBusConnection::connectToBus(QString::fromUtf8(bus.address()), QStringLiteral("probe-app"));
    QDBusConnection desktop =
        QDBusConnection::connectToBus(QString::fromUtf8(bus.address()), QStringLiteral("probe-desktop"));
    ASSERT_TRUE(app.isConnected());
    ASSERT_TRUE(desktop.isConnected());

    EXPECT_EQ(vexo::host::notificationServiceAnswer(app), PermissionAnswer::Deny);
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_EQ(vexo::host::notificationServiceAnswer(app), PermissionAnswer::Allow);
    ASSERT_TRUE(desktop.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_EQ(vexo::host::notificationServiceAnswer(app), PermissionAnswer::Deny);

    QDBusConnection::disconnectFromBus(QStringLiteral("probe-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("probe-desktop"));
    const QDBusConnection gone(QStringLiteral("probe-app"));
    EXPECT_EQ(vexo::host::notificationServiceAnswer(gone), PermissionAnswer::Unknown);
}
