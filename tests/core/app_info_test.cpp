#include "app/app_info.h"

#include <QDBusConnection>
#include <QDir>

#include <gtest/gtest.h>

TEST(AppInfo, VersionIsTheProductVersionWithItsBuildNumber)
{
    EXPECT_EQ(vexo::AppInfo::version(), QStringLiteral("1.3.0+9"));
}

TEST(TestHarness, FoldersArePrivate)
{
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    EXPECT_TRUE(home.contains(QStringLiteral("vexo-test-")));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_TRUE(qEnvironmentVariable(name).startsWith(home.section(QLatin1Char('/'), 0, -2))) << name;
}

// Under a desktop session a test must never reach the developer's own bus (keyring, notifications)
// or sound server: both addresses lead into the private runtime folder, where nothing answers.
TEST(TestHarness, SessionBusAndSoundServerAreNotTheUsers)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime.contains(QStringLiteral("vexo-test-")));
    EXPECT_TRUE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QStringLiteral("unix:path=") + runtime + u'/'));
    EXPECT_TRUE(qEnvironmentVariable("PULSE_SERVER").startsWith(QStringLiteral("unix:") + runtime + u'/'));
    EXPECT_FALSE(qEnvironmentVariableIsSet("PULSE_COOKIE"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("PIPEWIRE_REMOTE"));

    const QDBusConnection bus = QDBusConnection::sessionBus();
    EXPECT_FALSE(bus.isConnected()) << "a test process reached a session bus";
}
