// Shared GoogleTest main: a Qt application object, private XDG folders, and no road to the user's own
// desktop session (session bus, keyring, sound server) for every test process.

#include "tests/support/quit_application.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void pointFoldersAt(const QString &root)
{
    const struct
    {
        const char *name;
        const char *sub;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &folder : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(folder.sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(folder.name, path.toUtf8());
    }
}

// The session bus and the sound server point at sockets inside the private runtime folder where
// nothing listens, so a test that reaches for them fails at once instead of using the developer's
// keyring or speakers. Audio tests get the private sound server their fixture started.
void isolateSessionServices(const QString &root)
{
    const QByteArray runtime = (root + QStringLiteral("/runtime")).toUtf8();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/no-session-bus");
    const QByteArray soundDir = qgetenv("VEXO_TEST_PULSE_DIR");
    qputenv("PULSE_SERVER", soundDir.isEmpty() ? "unix:" + runtime + "/no-sound-server" : "unix:" + soundDir + "/native");
    for (const char *name : {"PULSE_COOKIE", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"})
        qunsetenv(name);
}

// Where the audio fixture could start no sound server it says why; every audio test then reports
// itself skipped with that reason rather than failing on a missing server or passing untested.
class SoundServerGate : public ::testing::Environment
{
public:
    explicit SoundServerGate(QString reason) : m_reason(std::move(reason)) {}
    void SetUp() override { GTEST_SKIP() << m_reason.toStdString(); }

private:
    QString m_reason;
};

QString soundServerUnavailableReason()
{
    const QString dir = qEnvironmentVariable("VEXO_TEST_PULSE_DIR");
    if (dir.isEmpty())
        return {};
    QFile marker(dir + QStringLiteral("/unavailable"));
    if (!marker.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("no private sound server: ") + QString::fromUtf8(marker.readAll()).trimmed();
}

// Each test starts with the pointer away from every window, as in a process of its own. The
// pointer is the process's: one an earlier test left where its window was hovers whatever a
// later test shows in that place (a message's actions, a row's menu button), though no test
// moved it there.
class PointerAway : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        // Only the offscreen platform: on a real display the pointer would stop at the screen's
        // edge, which may lie inside a window.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        QCursor::setPos(QPoint(-100000, -100000));
        QCoreApplication::processEvents();
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/vexo-test-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a private test folder\n");
        return 2;
    }
    pointFoldersAt(root.path());
    isolateSessionServices(root.path());
    if (const QString reason = soundServerUnavailableReason(); !reason.isEmpty())
        ::testing::AddGlobalTestEnvironment(new SoundServerGate(reason)); // gtest owns environments

    if (qEnvironmentVariableIntValue("VEXO_TEST_DISPLAY") == 0)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A run may ask for the engine's GPU path, as the app takes it (the display area runs once so).
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // No shared GL context before the application object, as in the host: the web engine's plug-in
    // makes one when the first diagram opens it.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vexo"));
    QCoreApplication::setApplicationName(QStringLiteral("vexo-tests"));

    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerAway); // gtest owns listeners
    const int result = RUN_ALL_TESTS();
    // Quit as the app does, so that what quitting ends (requests still under way, with the network
    // threads that carry them) is gone before the application object.
    vexo::test::quitApplication();
    return result;
}
