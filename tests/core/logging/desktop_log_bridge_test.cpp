#include "services/core/desktop_log_bridge.h"

#include "services/core/desktop_log_file_sink.h"
#include "tests/core/logging/log_test_support.h"

#include <QLoggingCategory>

#include <qcoro/qcorotask.h>

using vexo::DesktopLogBridge;

namespace {

QStringList g_console;
void recordingHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_console << message;
}

class DesktopLogBridgeTest : public vexo::test::LogFolderFixture
{
protected:
    void SetUp() override
    {
        g_console.clear();
        m_previous = qInstallMessageHandler(recordingHandler);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(DesktopLogBridgeTest, RoutesByCategoryAndSendsTheRestToThePrimarySink)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.42");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("42"))));
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        // Installing again replaces the route instead of stacking a second bridge.
        auto meetingAgain = DesktopLogBridge::install(*meeting);

        qInfo("uncategorised line");
        qCInfo(meeting->category()) << "meeting line";
        qCWarning(main->category()) << "main line";
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(mainText.contains(QStringLiteral(" uncategorised line\n")));
    EXPECT_TRUE(mainText.contains(QStringLiteral(" main line\n")));
    EXPECT_FALSE(mainText.contains(QStringLiteral("meeting line")));
    EXPECT_EQ(meetingText.count(QStringLiteral("meeting line")), 1);
    EXPECT_FALSE(meetingText.contains(QStringLiteral("uncategorised")));

    // The console still sees each message once, stamped.
    ASSERT_EQ(g_console.size(), 3);
    for (const QString &line : g_console)
        EXPECT_TRUE(vexo::FormatDesktopLogTime::beginsWithStamp(line)) << line.toStdString();

    // With every route gone the previous handler is back and sinks see nothing more.
    qInfo("after");
    EXPECT_EQ(g_console.last(), QStringLiteral("after"));
}

TEST_F(DesktopLogBridgeTest, TheConsoleCopyIsMaskedLikeTheFile)
{
    auto main = makeSink("vexo.app");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    {
        auto route = DesktopLogBridge::install(*main);
        qInfo("[Http] headers x-user-token: tok-SECRET-1 Authorization: Bearer eyJ.SECRET.2");
        QCoro::waitFor(main->flush());
    }
    const QString fileText = readAll(main->currentFilePath());
    ASSERT_TRUE(fileText.contains(QStringLiteral("[Http] headers")));
    ASSERT_EQ(g_console.size(), 1);
    for (const QString &copy : {fileText, g_console.first()}) {
        EXPECT_FALSE(copy.contains(QStringLiteral("SECRET"))) << copy.toStdString();
        EXPECT_TRUE(copy.contains(QStringLiteral("x-user-token: ***"))) << copy.toStdString();
    }
}
