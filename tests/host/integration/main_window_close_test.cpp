#include "tests/host/integration/host_on_display.h"
#include "tests/support/private_display.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vexo::test::HostOnDisplay;
using vexo::test::XConnection;

// Starts the host, waits until its root guards the close button, and asks the window to close.
void closeThroughTheWindowManager(HostOnDisplay &host, const XConnection &x)
{
    ASSERT_TRUE(host.waitForOutput("[Host] main window shown")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("[VexoDesktopApp] the window's close button goes through the close guard"))
        << host.output().toStdString();
    std::optional<xcb_window_t> window;
    QElapsedTimer timer;
    timer.start();
    while (!(window = x.closableWindow()) && timer.elapsed() < 10000)
        QThread::msleep(100);
    ASSERT_TRUE(window.has_value()) << "no window on show takes the close request";
    x.requestClose(*window);
}

} // namespace

TEST(MainWindowClose, TheCloseButtonGoesThroughTheGuardAndTheProcessLeavesNothingBehind)
{
    vexo::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    XConnection x(display.name());
    ASSERT_TRUE(x.isOpen());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("XDG_RUNTIME_DIR"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    {
        HostOnDisplay first(display.name(), home.path());
        closeThroughTheWindowManager(first, x);
        // The guard's callback decided, with no meeting-record window open.
        EXPECT_TRUE(first.waitForOutput("[VexoDesktopApp] close asked; closing the main window"))
            << first.output().toStdString();
        EXPECT_TRUE(first.exitsCleanly()) << first.output().toStdString();
    }
    // Neither the single-instance lock nor the hand-over socket outlives the process.
    const QStringList left = QDir(runtime).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : left) {
        EXPECT_FALSE(name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String(".window")))
            << name.toStdString();
    }

    // So a second start is the first instance again, and closes the same way.
    HostOnDisplay second(display.name(), home.path());
    closeThroughTheWindowManager(second, x);
    EXPECT_FALSE(second.output().contains("handed over")) << second.output().toStdString();
    EXPECT_TRUE(second.exitsCleanly()) << second.output().toStdString();
}
