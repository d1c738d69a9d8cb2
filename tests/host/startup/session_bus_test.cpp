/*
 * Checks how a start settles its session bus address and that a start without a bus leaves no
 * process running. The first two tests work on values alone: settledFor turns a current address
 * and a runtime folder into the address to use, and available reads the result back from
 * DBUS_SESSION_BUS_ADDRESS. The last test runs the real host executable without an address, waits
 * for its appearance line, ends it, and then searches /proc for survivors that inherited a marker
 * variable.
 */
#include "platform/os/session_bus_address.h"
#include "tests/support/private_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

using vexo::os::SessionBusAddress;

TEST(SessionBusAddress, WithoutAnAddressTheRuntimeSocketOrNothing)
{
    // The space in the folder name is deliberate: a D-Bus address must escape it, so "bus dir-x"
    // has to come out as "bus%20dir-x".
    QTemporaryDir withBus(QDir::tempPath() + QStringLiteral("/bus dir-XXXXXX"));
    QLocalServer socket;
    // Listening on an absolute path creates a real socket file named "bus" there. The server must
    // outlive the cases, because closing it removes the file.
    ASSERT_TRUE(socket.listen(QDir(withBus.path()).filePath(QStringLiteral("bus"))));
    QTemporaryDir withFile;
    QFile notASocket(QDir(withFile.path()).filePath(QStringLiteral("bus")));
    ASSERT_TRUE(notASocket.open(QIODevice::WriteOnly));
    QTemporaryDir empty;

    const QByteArray escapedBusPath = QFile::encodeName(withBus.path()).replace(" ", "%20") + "/bus";
    const struct
    {
        const char *name;
        QByteArray current;
        QString runtime;
        QByteArray expected;
    } cases[] = {
        {"a set address stays", "unix:path=/run/user/1/bus", empty.path(), "unix:path=/run/user/1/bus"},
        {"the runtime folder's socket", "", withBus.path(), "unix:path=" + escapedBusPath},
        {"blank counts as unset", "  ", withBus.path(), "unix:path=" + escapedBusPath},
        {"no socket: disabled", "", empty.path(), "disabled:"},
        {"a plain file is no bus", "", withFile.path(), "disabled:"},
        {"no runtime folder", "", QString(), "disabled:"},
    };
    // A set address passes through unchecked: the first case pairs it with a folder that holds no
    // socket and still expects it back.
    for (const auto &c : cases)
        EXPECT_EQ(SessionBusAddress::settledFor(c.current, c.runtime), c.expected) << c.name;
}

TEST(SessionBusAddress, DisabledIsNoBus)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag
    // decides whether there is anything to restore.
    const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    EXPECT_FALSE(SessionBusAddress::available());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus");
    // No bus is started for this address, so the answer has to come from the variable alone.
    EXPECT_TRUE(SessionBusAddress::available());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SessionBusAddress::available());
    if (wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

namespace {

// Processes whose environment carries the marker: what a start left running.
QList<qint64> processesMarkedWith(const QByteArray &marker)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // The environ file holds NUL-separated NAME=value entries, and a child inherits them, so a
        // daemon detached from the host is still found. Entries are compared whole. A process that
        // has ended or belongs to another user fails to open and is skipped.
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            found << pid;
    }
    return found;
}

} // namespace

TEST(SessionBusAddress, AStartWithoutABusLeavesNoBusDaemonBehind)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    // libdbus only autolaunches a bus daemon where a display exists.
    vexo::test::PrivateDisplay display;
    ASSERT_TRUE(display.ok());
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A fresh UUID keeps parallel or earlier runs from matching. It contains no '=', so the split
    // below gives exactly name and value.
    const QByteArray marker = "VEXO_BUS_PROBE=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no address and an empty runtime folder, the host is in the "no socket" case and must
    // settle on an address itself.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("VEXO_COLOR_SCHEME"));
    env.remove(QStringLiteral("VEXO_REDUCE_MOTION"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Qt draws offscreen and needs no display; DISPLAY is set for libdbus, whose autolaunch
    // depends on it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QList<QByteArray> pair = marker.split('=');
    env.insert(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(VEXO_BIN_DIR "/vexo-cn"));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // The appearance check is the start's first use of the session bus.
    while (!output.contains("[Appearance]") && timer.elapsed() < 30000) {
        // Short waits let the loop recheck its 30 second limit even when the host prints nothing.
        host.waitForReadyRead(500);
        output += host.readAll();
    }
    // The host carries the marker too, so it must be gone before the scan or it would be counted
    // as left over.
    host.terminate();
    host.waitForFinished(10000);
    output += host.readAll();
    EXPECT_TRUE(output.contains("[Appearance]")) << output.toStdString();

    const QList<qint64> left = processesMarkedWith(marker);
    // Killing comes before the expectation, so a failing run does not leave its processes behind
    // either.
    for (const qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL); // started by this test's host process; end them by id
    EXPECT_TRUE(left.isEmpty()) << "left running: " << left.size() << " process(es)\n" << output.toStdString();
}
