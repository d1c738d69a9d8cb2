/*
 * Checks which log file a line ends in when several windows log from one process. The tests open a
 * main sink and mostly a window's sink too, install a route for each, log from timers, coroutines
 * or callbacks, then flush and read the files back. A line goes by its logging category if that is
 * a sink's own, otherwise by the window whose object or wait it ran under, and failing that to the
 * main sink. In each test the main sink is initialised and routed before the window's, and the
 * files are read after the flushes.
 */
#include "services/core/desktop_log_bridge.h"

#include "common/async_context.h"
#include "common/clock.h"
#include "platform/engine/engine_messenger.h"
#include "services/core/desktop_log_file_sink.h"
#include "services/core/desktop_log_session.h"
#include "services/media/audio_task.h"
#include "services/core/desktop_permissions.h"
#include "services/meeting/meeting_disk_probe.h"
#include "services/meeting/meeting_recording_entry_checks.h"
#include "tests/core/logging/log_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <memory>
#include <thread>

#include <qcoro/qcorotask.h>

using vexo::DesktopLogBridge;

namespace {

using vexo::test::consoleLines;

// Swaps in a recording message handler for the time of a test. The bridge then finds it as the
// previous handler, so what the bridge passes on to the console can be read with consoleLines().
class DesktopLogBridgeTest : public vexo::test::LogFolderFixture
{
protected:
    void SetUp() override
    {
        // The record is not held by the fixture object, so it is emptied before a test counts its
        // lines.
        vexo::test::clearConsoleLines();
        m_previous = qInstallMessageHandler(vexo::test::consoleHandler);
    }
    // The handler is process-wide, so it is put back here and later tests are not recorded.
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
        // A route lasts as long as the object that install returns, and the end of the block drops
        // all of them before the files are read. The main sink is installed first and takes the
        // lines that belong to no other.
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        // Installing again replaces the route instead of stacking a second bridge.
        auto meetingAgain = DesktopLogBridge::install(*meeting);

        // Uses the default category, which is neither sink's, so only the primary should write it.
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
    // A count of one shows that the second install did not add a second writer.
    EXPECT_EQ(meetingText.count(QStringLiteral("meeting line")), 1);
    EXPECT_FALSE(meetingText.contains(QStringLiteral("uncategorised")));

    // The console still sees each message once, stamped.
    const QStringList console = consoleLines();
    // Three messages, three lines: two sinks and a repeated install must not multiply the console
    // output.
    ASSERT_EQ(console.size(), 3);
    for (const QString &line : console)
        EXPECT_TRUE(vexo::FormatDesktopLogTime::beginsWithStamp(line)) << line.toStdString();

    // With every route gone the previous handler is back and sinks see nothing more.
    qInfo("after");
    // Compared whole and not with contains: no stamp stands in front, so the bridge had no part in
    // it.
    EXPECT_EQ(consoleLines().last(), QStringLiteral("after"));
}

TEST_F(DesktopLogBridgeTest, TheConsoleCopyIsMaskedLikeTheFile)
{
    auto main = makeSink("vexo.app");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    {
        auto route = DesktopLogBridge::install(*main);
        // Carries one secret in a named header and one in a bearer token, each with the word
        // SECRET in it, so that a single search finds either.
        qInfo("[Http] headers x-user-token: tok-SECRET-1 Authorization: Bearer eyJ.SECRET.2");
        QCoro::waitFor(main->flush());
    }
    const QString fileText = readAll(main->currentFilePath());
    // Asserted first, because the check for a missing SECRET would also pass on an empty file.
    ASSERT_TRUE(fileText.contains(QStringLiteral("[Http] headers")));
    const QStringList console = consoleLines();
    ASSERT_EQ(console.size(), 1);
    for (const QString &copy : {fileText, console.first()}) {
        EXPECT_FALSE(copy.contains(QStringLiteral("SECRET"))) << copy.toStdString();
        EXPECT_TRUE(copy.contains(QStringLiteral("x-user-token: ***"))) << copy.toStdString();
    }
}

// One process runs every window, so a window's uncategorised lines are told apart by whose object
// is handling the event at the time.
TEST_F(DesktopLogBridgeTest, UncategorisedLinesGoToTheWindowWhoseObjectHandlesTheEvent)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.7");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("7"))));
    QObject mainWindow;
    QObject meetingWindow;
    auto *meetingService = new QObject(&meetingWindow); // owned by meetingWindow
    auto *meetingTimerOwner = new QObject(meetingService); // a grandchild, as a window's timers are
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        // Names the root only; the service and the timer owner below it are covered through their
        // parent chain.
        DesktopLogBridge::claimObjectTree(*meeting, &meetingWindow);

        // The second argument is the object that receives the event. It is what tells these lines
        // apart, as they all use the default category.
        QTimer::singleShot(0, meetingTimerOwner, [] { qInfo("recording window tick"); });
        QTimer::singleShot(0, &mainWindow, [] { qInfo("main window tick"); });
        QTimer::singleShot(0, meetingService, [] { qWarning("recording window warning"); });
        // Lets the three queued events run while the routes are in place and before the tree is
        // changed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // An object moved out of the tree logs to the main file again.
        auto *orphan = new QObject; // deleted below
        // Ownership has to follow the parent chain as it is when the event runs, not as it was at
        // the claim: after this move the chain from meetingTimerOwner ends at orphan, which nobody
        // claimed.
        meetingTimerOwner->setParent(orphan);
        QTimer::singleShot(0, meetingTimerOwner, [] { qInfo("moved away tick"); });
        QCoreApplication::processEvents();
        // Takes meetingTimerOwner with it, which is now its child and no longer in meetingWindow's
        // tree.
        delete orphan;
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window tick\n"))) << meetingText.toStdString();
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window warning\n"))) << meetingText.toStdString();
    // Needed besides the two checks above, which a line written to both files would also satisfy.
    EXPECT_FALSE(mainText.contains(QStringLiteral("recording window"))) << mainText.toStdString();
    EXPECT_TRUE(mainText.contains(QStringLiteral(" main window tick\n"))) << mainText.toStdString();
    EXPECT_TRUE(mainText.contains(QStringLiteral(" moved away tick\n"))) << mainText.toStdString();
    EXPECT_FALSE(meetingText.contains(QStringLiteral("main window tick")));
}

// While a window's event runs, its code makes and drops children of objects no window claims (a
// socket's engine, a reply's buffer): the events that tell those parents of it are sent on the spot,
// and the window's lines after them are still the window's.
TEST_F(DesktopLogBridgeTest, ChildrenMadeAndDroppedInAWindowsEventLeaveItsLinesWithIt)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.8");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("8"))));
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        QObject meetingWindow;
        QObject unclaimed;
        DesktopLogBridge::claimObjectTree(*meeting, &meetingWindow);
        QTimer::singleShot(0, &meetingWindow, [&unclaimed] {
            // Construction with a parent sends unclaimed a ChildAdded event at once, nested inside
            // meetingWindow's event. When the inner event ends, the outer window must be the
            // current one again, or the next line would go to main.
            auto *child = new QObject(&unclaimed); // deleted below
            qInfo("recording window after a child was made");
            // Sends the child a DynamicPropertyChange event, also on the spot.
            child->setProperty("step", 1);
            // Leaving the parent sends unclaimed a ChildRemoved event, again nested in the
            // window's event.
            child->setParent(nullptr);
            qInfo("recording window after a child moved");
            delete child;
            qInfo("recording window after a child went");
        });
        QCoreApplication::processEvents();
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    // Each piece completes one of the three logged lines: "moved" gives "recording window after a
    // child moved".
    for (const char *line : {"was made", "moved", "went"})
        EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window after a child %1\n").arg(QLatin1String(line))))
            << line << "\n" << meetingText.toStdString();
    EXPECT_FALSE(mainText.contains(QStringLiteral("recording window"))) << mainText.toStdString();
}

TEST_F(DesktopLogBridgeTest, AClaimEndsWithItsRootAndLinesFromOtherThreadsStayWithThePrimary)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.8");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("8"))));
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        // Held by pointer so that the window can be destroyed in mid-test, with the routes still
        // in place.
        auto window = std::make_unique<QObject>();
        DesktopLogBridge::claimObjectTree(*meeting, window.get());
        QTimer::singleShot(0, window.get(), [] {
            // A worker's line while the recording window handles an event is no line of that window.
            std::thread([] { qInfo("worker line"); }).join();
            // Logged after the join, so the worker's line came and went while the window's event
            // was still running. This one must still be the window's.
            qInfo("claimed line");
        });
        QCoreApplication::processEvents();
        // The claimed event has run by now. With its root gone the claim must not catch the next
        // object's line, which then falls to main.
        window.reset();
        QObject later;
        QTimer::singleShot(0, &later, [] { qInfo("after the window went"); });
        QCoreApplication::processEvents();
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" claimed line\n"))) << meetingText.toStdString();
    EXPECT_TRUE(mainText.contains(QStringLiteral(" worker line\n"))) << mainText.toStdString();
    EXPECT_TRUE(mainText.contains(QStringLiteral(" after the window went\n"))) << mainText.toStdString();
}

// What the recording window logs after a wait ends on an object none of its trees holds: a timer
// of the system clock, or its engine's channel delivering a plug-in's answer.
TEST_F(DesktopLogBridgeTest, ALineAfterAWaitBelongsToTheWindowThatBeganTheWait)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.9");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("9"))));
    vexo::engine::EngineMessenger meetingEngine;
    // The plug-in's side answers a "probe" message with "ready", so the line logged by the
    // callback below reads "recording window heard ready".
    meetingEngine.nativeSide().setMessageHandler(QStringLiteral("probe"), [](const QByteArray &, auto reply) {
        reply(QByteArrayLiteral("ready"), false);
    });
    int done = 0;
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        QObject mainWindow;
        QObject meetingWindow;
        DesktopLogBridge::claimObjectTree(*meeting, &meetingWindow);
        // The engine's delivery object is no child of meetingWindow, so it needs a claim of its
        // own; one sink can hold several trees.
        DesktopLogBridge::claimObjectTree(*meeting, meetingEngine.appSide().deliveryContext());
        vexo::SystemClock clock;
        // Both windows run the same coroutine and wait on the same clock. Only the event in which
        // the wait begins tells them apart, and that has to be remembered until the line after
        // co_await.
        const auto waitThenLog = [&clock, &done](const char *line) -> QCoro::Task<> {
            auto waiting = vexo::sleepFor(clock, 20);
            (void)co_await std::move(waiting);
            qInfo("%s", line);
            ++done;
        };
        QTimer::singleShot(0, &meetingWindow, [&] { (void)waitThenLog("recording window after its wait"); });
        QTimer::singleShot(0, &mainWindow, [&] { (void)waitThenLog("main window after its wait"); });
        QTimer::singleShot(0, &meetingWindow, [&] {
            meetingEngine.appSide().send(QStringLiteral("probe"), {}, [&done](const QByteArray &reply, bool) {
                qInfo("recording window heard %s", reply.constData());
                ++done;
            });
        });
        // Pumps events until both waits and the reply are through or 5 seconds have passed, so a
        // lost answer fails the assertion below and does not hang the run.
        QElapsedTimer waited;
        waited.start();
        while (done < 3 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(done, 3);
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window after its wait\n"))) << meetingText.toStdString();
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window heard ready\n"))) << meetingText.toStdString();
    EXPECT_FALSE(mainText.contains(QStringLiteral("recording window"))) << mainText.toStdString();
    EXPECT_TRUE(mainText.contains(QStringLiteral(" main window after its wait\n"))) << mainText.toStdString();
    EXPECT_FALSE(meetingText.contains(QStringLiteral("main window after its wait")));
}

// Waits that end outside the window's objects: a clock timer made before any window's event but
// started from one, and a handler the window connected to an object of no window (Qt's own socket
// delivering its queued disconnect). Each line is the window's that started the wait.
TEST_F(DesktopLogBridgeTest, ALineWhereAWaitStartedByAWindowEndsIsThatWindowsWhoeverDeliversIt)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.8");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("8"))));
    int done = 0;
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        QObject mainWindow;
        QObject meetingWindow;
        DesktopLogBridge::claimObjectTree(*meeting, &meetingWindow);
        DesktopLogBridge::claimObjectTree(*main, &mainWindow);
        vexo::SystemClock clock;
        // Made outside every window's event, as a service built at start-up makes its timers.
        const std::unique_ptr<vexo::ClockTimer> meetingTimer = clock.createTimer();
        // Both timers are made here, in the same ownerless place, so their creation cannot tell
        // which window a line is for; the call to start has to.
        const std::unique_ptr<vexo::ClockTimer> mainTimer = clock.createTimer();
        QTimer foreign; // belongs to no window
        foreign.setSingleShot(true);
        QTimer::singleShot(0, &meetingWindow, [&] {
            // Started inside meetingWindow's event, which is the moment that settles whose line
            // the callback will log.
            meetingTimer->start(10, false, [&done] {
                qInfo("recording window timer ended");
                ++done;
            });
            // AsyncContext::current() is evaluated when the lambda is made, that is during
            // meetingWindow's event, and run() puts that context back while the handler works.
            // Without it the timeout of foreign, which belongs to no window, would leave the line
            // to main.
            QObject::connect(&foreign, &QTimer::timeout, &foreign, [&done, window = vexo::AsyncContext::current()] {
                window.run([&done] {
                    qInfo("recording window handler ran");
                    ++done;
                });
            });
        });
        QTimer::singleShot(0, &mainWindow, [&] {
            mainTimer->start(10, false, [&done] {
                qInfo("main window timer ended");
                ++done;
            });
        });
        QElapsedTimer waited;
        waited.start();
        // Runs for 100 ms whatever happens, so that the queued window events are handled and the
        // handler is connected before foreign is started.
        while (waited.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Started from the test body and not from a window's event, so the timer itself carries no
        // window.
        foreign.start(5);
        while (done < 3 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(done, 3);
        // Logged right after the handlers and outside any event, so it shows whether a restored
        // context was left behind.
        qInfo("nobody's line");
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window timer ended\n"))) << meetingText.toStdString();
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window handler ran\n"))) << meetingText.toStdString();
    EXPECT_FALSE(mainText.contains(QStringLiteral("recording window"))) << mainText.toStdString();
    EXPECT_TRUE(mainText.contains(QStringLiteral(" main window timer ended\n"))) << mainText.toStdString();
    // The window's context ends with its handler: what follows is nobody's.
    EXPECT_TRUE(mainText.contains(QStringLiteral(" nobody's line\n"))) << mainText.toStdString();
    EXPECT_FALSE(meetingText.contains(QStringLiteral("main window")) || meetingText.contains(QStringLiteral("nobody")));
}

// The free-space probe answers from a thread of its own, or from its time bound: the recording
// window that asked still logs what follows in its own file.
TEST_F(DesktopLogBridgeTest, ALineAfterTheFreeSpaceProbeBelongsToTheWindowThatAskedIt)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.11");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("11"))));
    int done = 0;
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        QObject mainWindow;
        QObject meetingWindow;
        DesktopLogBridge::claimObjectTree(*meeting, &meetingWindow);
        // A folder that exists, so the probe can answer and known=1 can be expected below.
        const QString folder = QCoreApplication::applicationDirPath();
        const auto probeThenLog = [&done, folder](const char *line) -> QCoro::Task<> {
            // The probe's own bound is 5000 and the loop below waits up to 8000 ms, so an answer
            // given at the bound would still arrive in time.
            QCoro::Task<std::optional<qint64>> probing = vexo::probeFreeDiskBytes(folder, 5000);
            const std::optional<qint64> bytes = co_await std::move(probing);
            // Logs whether a number came and not the number itself, which differs from machine to
            // machine.
            qInfo("%s known=%d", line, bytes.has_value() ? 1 : 0);
            ++done;
        };
        QTimer::singleShot(0, &meetingWindow, [&] { (void)probeThenLog("recording window free space"); });
        QTimer::singleShot(0, &mainWindow, [&] { (void)probeThenLog("main window free space"); });
        QElapsedTimer waited;
        waited.start();
        while (done < 2 && waited.elapsed() < 8000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(done, 2);
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window free space known=1\n"))) << meetingText.toStdString();
    EXPECT_FALSE(mainText.contains(QStringLiteral("recording window"))) << mainText.toStdString();
    EXPECT_TRUE(mainText.contains(QStringLiteral(" main window free space known=1\n"))) << mainText.toStdString();
}

// The recording entry's microphone check hears the desktop's answer through the window's engine
// channel: the recording window that asked logs what follows in its own file.
TEST_F(DesktopLogBridgeTest, ALineAfterTheEntrysMicrophoneCheckBelongsToTheWindowThatAskedIt)
{
    auto main = makeSink("vexo.app");
    auto meeting = makeSink("vexo.meeting.12");
    ASSERT_TRUE(QCoro::waitFor(main->init()));
    ASSERT_TRUE(QCoro::waitFor(meeting->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("12"))));
    // No native handler is set on this messenger, unlike in the test that waits for "ready"; the
    // check is still expected to come out as allowed.
    vexo::engine::EngineMessenger meetingEngine;
    int done = 0;
    {
        auto mainRoute = DesktopLogBridge::install(*main);
        auto meetingRoute = DesktopLogBridge::install(*meeting);
        QObject meetingWindow;
        DesktopLogBridge::claimObjectTree(*meeting, &meetingWindow);
        DesktopLogBridge::claimObjectTree(*meeting, meetingEngine.appSide().deliveryContext());
        vexo::DesktopPermissions::Options options;
        options.messenger = &meetingEngine.appSide();
        options.hasCaptureSource = [] { return true; };
        const auto permissions = std::make_shared<vexo::DesktopPermissions>(options);
        const auto checkThenLog = [&done, permissions]() -> QCoro::Task<> {
            // The first call builds the check, the second runs it and gives the task to wait for.
            QCoro::Task<bool> asking = vexo::meetingMicrophoneCheckOf(permissions)();
            const bool allowed = co_await std::move(asking);
            qInfo("recording window microphone allowed=%d", allowed ? 1 : 0);
            ++done;
        };
        QTimer::singleShot(0, &meetingWindow, [&] { (void)checkThenLog(); });
        QElapsedTimer waited;
        waited.start();
        while (done < 1 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(done, 1);
        QCoro::waitFor(main->flush());
        QCoro::waitFor(meeting->flush());
    }
    const QString mainText = readAll(main->currentFilePath());
    const QString meetingText = readAll(meeting->currentFilePath());
    EXPECT_TRUE(meetingText.contains(QStringLiteral(" recording window microphone allowed=1\n"))) << meetingText.toStdString();
    EXPECT_FALSE(mainText.contains(QStringLiteral("recording window"))) << mainText.toStdString();
}

// A window logs before its own file exists (its arguments, its language, its connectivity monitor):
// held, those lines reach its file first once it opens, in order, and none the main log. A line
// logged where the opening's wait ends is still the window's. Should the file never open, the
// held lines go to the main log, where they would have gone.
TEST_F(DesktopLogBridgeTest, WhatAWindowLogsBeforeItsFileOpensIsHeldForIt)
{
    struct Case
    {
        const char *name;
        bool fileOpens;
    };
    // The same steps run twice, with a support folder that can be used and with one that cannot.
    // Only the place where the lines end up should differ.
    for (const Case c : {Case{"its file opens", true}, Case{"its file never opens", false}}) {
        SCOPED_TRACE(c.name);
        auto main = makeSink("vexo.app");
        ASSERT_TRUE(QCoro::waitFor(main->init()));
        // What main wrote at its own opening. Its length is cut off later, so that the searches
        // cover only lines added during this case.
        const QString mainBefore = readAll(main->currentFilePath());
        QTemporaryDir windowSupport;
        // A support folder that is a file: no log folder can be made in it.
        const QString blocked = windowSupport.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QString windowFile;
        {
            auto mainRoute = DesktopLogBridge::install(*main);
            // Owns logs, so the session is deleted when the block ends. Declared after mainRoute,
            // it goes before it, which leaves the main route up while the session closes.
            QObject context;
            QObject root;
            vexo::DesktopLogFileSinkOptions options;
            options.supportFolder = c.fileOpens ? windowSupport.path() : blocked;
            options.documentsFolder = documents.path();
            auto *logs = new vexo::DesktopLogSession(9, std::move(options), &context); // a child of the context
            // From here on lines that belong to root are kept back. This must come before the
            // first of them, since the window's file does not exist yet.
            logs->hold(&root);
            // A line can be root's in three ways: run in its name, sent through the session's
            // category, or logged in an event root receives. All three have to be held, in this
            // order.
            vexo::runAsOwnerOf(root, [] { qInfo("[DesktopMultiWindowEntry] rawArguments=held 1"); });
            qCInfo(logs->category()) << "held 2";
            QTimer::singleShot(0, &root, [] { qInfo("[Connectivity] held 3"); });
            QObject nobody; // another window's object: its line is not held
            QTimer::singleShot(0, &nobody, [] { qInfo("nobody's line"); });
            QCoreApplication::processEvents();
            bool started = false;
            bool done = false;
            // The result of start() tells whether the file opened. This coroutine is begun from
            // the test body and not in one of root's events, yet the line after the wait must
            // still count as the window's.
            auto starting = [&]() -> QCoro::Task<> {
                auto opening = logs->start();
                started = co_await std::move(opening);
                qInfo("after the opening");
                done = true;
            };
            auto running = starting();
            QElapsedTimer waited;
            waited.start();
            while (!done && waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_TRUE(done);
            EXPECT_EQ(started, c.fileOpens);
            QCoro::waitFor(main->flush());
            if (c.fileOpens) {
                // Only in this case is there a file to flush. Its path is read here because logs
                // is gone after the block.
                QCoro::waitFor(logs->sink().flush());
                windowFile = logs->sink().currentFilePath();
            }
        }
        const QStringList mainLines = readAll(main->currentFilePath()).mid(mainBefore.size()).split(u'\n', Qt::SkipEmptyParts);
        // Gives the index of the first line holding the text, or -1, so at least 0 means present
        // and below 0 means absent.
        const auto indexIn = [](const QStringList &lines, const char *text) {
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].contains(QLatin1String(text)))
                    return i;
            return qsizetype(-1);
        };
        EXPECT_GE(indexIn(mainLines, "nobody's line"), 0);
        if (c.fileOpens) {
            const QStringList own = readAll(windowFile).split(u'\n', Qt::SkipEmptyParts);
            ASSERT_FALSE(own.isEmpty());
            EXPECT_TRUE(own[0].startsWith(QStringLiteral("--- Vexo Desktop log session")));
            // Index 0 is the session header, so the held lines fill 1 to 3 without a gap, in the
            // order they were logged.
            EXPECT_EQ(indexIn(own, "held 1"), 1) << readAll(windowFile).toStdString();
            EXPECT_EQ(indexIn(own, "held 2"), 2);
            EXPECT_EQ(indexIn(own, "held 3"), 3);
            // Only the order is fixed here, not the exact place, so other lines may stand between.
            EXPECT_GT(indexIn(own, "after the opening"), 3);
            EXPECT_TRUE(vexo::FormatDesktopLogTime::beginsWithStamp(own[1]));
            for (const char *line : {"held 1", "held 2", "held 3", "after the opening"})
                EXPECT_LT(indexIn(mainLines, line), 0) << line;
            EXPECT_LT(indexIn(own, "nobody's line"), 0);
        } else {
            // With no file of their own the held lines must come out in main, still in the order
            // they were logged. Other lines may stand between them, so the indexes are only
            // compared with each other.
            const qsizetype first = indexIn(mainLines, "held 1");
            ASSERT_GE(first, 0) << mainLines.join(u'\n').toStdString();
            EXPECT_GT(indexIn(mainLines, "held 2"), first);
            EXPECT_GT(indexIn(mainLines, "held 3"), indexIn(mainLines, "held 2"));
            EXPECT_GE(indexIn(mainLines, "after the opening"), 0);
        }
    }
}
