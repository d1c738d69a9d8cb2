// The window arguments of a recording window, the main window's manager of it and the exit
// messages between the two, over in-memory windows.

#include "app/app_context.h"
#include "common/preference_store.h"
#include "platform/engine/standard_codec.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/recording/meeting_record_launcher.h"
#include "services/recording/meeting_record_window_manager.h"
#include "services/recording/meeting_window_arguments.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/in_memory_windows.h"

#include <QTemporaryDir>

#include <stdexcept>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::waitUntil;

TEST(MeetingWindowArguments, WritesOnlyTheKeysThatAreSetInOrder)
{
    // The comparison covers the whole string, so key order matters as well as content: businessId,
    // then scheduleId, then scheduleTitle. A title of std::nullopt leaves its key out instead of
    // writing a JSON null.
    EXPECT_EQ(MeetingWindowArguments::meetingRecord(QStringLiteral("42"), std::nullopt).toArguments(),
              QStringLiteral("{\"businessId\":\"meeting_record\",\"scheduleId\":\"42\"}"));
    EXPECT_EQ(MeetingWindowArguments::meetingRecord(QStringLiteral("42"), QStringLiteral("Weekly")).toArguments(),
              QStringLiteral("{\"businessId\":\"meeting_record\",\"scheduleId\":\"42\",\"scheduleTitle\":\"Weekly\"}"));
    // A null QString counts as unset for both the id and the title, so only businessId remains.
    EXPECT_EQ(MeetingWindowArguments::meetingRecord(QString(), QString()).toArguments(),
              QStringLiteral("{\"businessId\":\"meeting_record\"}"));
    const auto back = MeetingWindowArguments::fromArguments(
        MeetingWindowArguments::meetingRecord(QStringLiteral("42"), std::nullopt).toArguments());
    EXPECT_TRUE(back.isMeetingRecord);
    EXPECT_EQ(back.scheduleId, QStringLiteral("42"));
    EXPECT_FALSE(back.scheduleTitle);
}

TEST(MeetingWindowArguments, AnythingElseIsTheMainWindow)
{
    // The inputs fail for different reasons: no JSON at all, an array instead of an object, a
    // wrong, missing or non-string businessId. The fourth has the right businessId but a numeric
    // scheduleId, and that alone makes the parser reject the whole argument.
    for (const char *raw : {"", "[1,2]", "{\"businessId\":\"other\"}", "{\"businessId\":\"meeting_record\",\"scheduleId\":7}",
                            "{\"businessId\":5}", "not json", "{\"scheduleId\":\"1\"}"})
        EXPECT_FALSE(MeetingWindowArguments::fromArguments(QString::fromUtf8(raw)).isMeetingRecord) << raw;
    // A null scheduleId is tolerated where the number 7 above was not, and an empty title reads
    // back as unset. The window still counts as a recording window.
    const auto empty = MeetingWindowArguments::fromArguments(
        QStringLiteral("{\"businessId\":\"meeting_record\",\"scheduleTitle\":\"\",\"scheduleId\":null}"));
    EXPECT_TRUE(empty.isMeetingRecord);
    EXPECT_FALSE(empty.scheduleTitle);
    EXPECT_FALSE(empty.scheduleId);
}

// Runs the main window and the recording window in one process: every context is built over the
// same InMemoryWindows and preference store, so messages sent by one side can reach the other.
// Member order matters. `main` is declared last because its initializer calls context(0), which
// uses `prefs`, `windows` and `managers`; it is also destroyed first, while the manager it points
// to still exists.
class MeetingRecordWindowTest : public ::testing::Test
{
protected:
    std::unique_ptr<AppContext> context(qint64 id)
    {
        // The context receives only a raw pointer to this manager, so the vector keeps ownership.
        // Holding unique_ptrs means that growth of the vector moves the pointers and leaves the
        // managers at their addresses.
        managers.push_back(windows.manager(id));
        AppContext::Options options;
        options.prefs = prefs;
        options.gatewaySettings = GatewaySettings{};
        options.windowId = id;
        // The arguments are read back from the window itself, so a context for an opened recording
        // window starts with exactly what the launcher passed.
        options.windowArguments = managers.back()->windowArguments(id);
        options.windows = managers.back().get();
        return std::make_unique<AppContext>(std::move(options));
    }
    // The recording window's controller channel, recording what reaches it.
    void serveRecordWindow(qint64 id, QStringList &calls)
    {
        // The handler keeps a reference to `calls`, so the list has to exist for as long as
        // messages can arrive.
        recordManagers.push_back(windows.manager(id));
        recordManagers.back()->setWindowMessageHandler(
            QStringLiteral("vexo/window_controller"), [&calls](const QByteArray &message, engine::BinaryReply reply) {
                if (const auto call = engine::decodeMethodCall(message))
                    calls.append(call->method);
                // The reply function can be empty, hence the check. Otherwise an empty answer goes
                // back, so that the sender is not left waiting.
                if (reply)
                    reply(QByteArray(), false);
            });
    }
    QList<qint64> recordWindows() const
    {
        // Recording windows are recognised by their arguments, read through the first manager,
        // which belongs to window 0 because `main` is the first context built. Windows that are
        // closing but not yet removed are counted too.
        QList<qint64> out;
        for (const qint64 id : managers.front()->windowIds())
            if (MeetingWindowArguments::fromArguments(managers.front()->windowArguments(id)).isMeetingRecord)
                out.append(id);
        return out;
    }

    QTemporaryDir dir;
    // Needs `dir` to be constructed already, so it must stay declared after it.
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    test::InMemoryWindows windows;
    std::vector<std::unique_ptr<engine::WindowManager>> managers;
    std::vector<std::unique_ptr<engine::WindowManager>> recordManagers;
    std::unique_ptr<AppContext> main = context(0);
};

TEST_F(MeetingRecordWindowTest, ASecondRequestFocusesTheOpenWindowAndRerunsItsGate)
{
    MeetingRecordWindowManager &manager = MeetingRecordWindowManager::ensure(*main);
    ASSERT_TRUE(manager.openMeetingRecord(QStringLiteral("s1"), QStringLiteral("First")));
    ASSERT_EQ(recordWindows().size(), 1);
    const qint64 id = recordWindows().first();
    QStringList calls;
    // The handler goes in after the first open, so `calls` holds only what the second request
    // sends.
    serveRecordWindow(id, calls);
    // The result is true although no window is created: focusing the open one counts as success.
    EXPECT_TRUE(manager.openMeetingRecord(QStringLiteral("s2"), QStringLiteral("Second")));
    EXPECT_EQ(recordWindows(), QList<qint64>{id});
    // The open window keeps its first schedule.
    EXPECT_EQ(MeetingWindowArguments::fromArguments(managers.front()->windowArguments(id)).scheduleId, QStringLiteral("s1"));
    // Delivery may be deferred, so wait for the first call before comparing. The exact list
    // comparison then also shows that no other method had arrived before it.
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{MeetingRecordWindowManager::kRerunEntryGate});
    EXPECT_EQ(manager.openWindowId(), id);
}

TEST_F(MeetingRecordWindowTest, AClosingWindowIsNeverFocusedAgain)
{
    MeetingRecordWindowManager &manager = MeetingRecordWindowManager::ensure(*main);
    ASSERT_TRUE(manager.openMeetingRecord({}, {}));
    const qint64 first = recordWindows().first();
    // The id travels as text. Marking does not remove the window from the list, it only stops the
    // manager from offering it as the open one.
    manager.markSubWindowClosing(QString::number(first));
    EXPECT_FALSE(manager.openWindowId());
    ASSERT_TRUE(manager.openMeetingRecord({}, {}));
    // The two are the closing window and the fresh one.
    EXPECT_EQ(recordWindows().size(), 2);
    EXPECT_NE(manager.openWindowId(), first);
}

TEST_F(MeetingRecordWindowTest, TheCloseGuardAsksAnOpenRecordingToStop)
{
    MeetingRecordWindowManager &manager = MeetingRecordWindowManager::ensure(*main);
    EXPECT_FALSE(manager.focusAndRequestStopIfOpen()) << "no recording window: the main window closes";
    ASSERT_TRUE(manager.openMeetingRecord({}, {}));
    QStringList calls;
    serveRecordWindow(recordWindows().first(), calls);
    // True tells the caller that a recording is open and has been asked to stop, in contrast to
    // the false above, where the main window may close at once.
    EXPECT_TRUE(manager.focusAndRequestStopIfOpen());
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{MeetingRecordWindowManager::kRequestStop});
}

TEST_F(MeetingRecordWindowTest, ExitMessageMarksTheWindowClosingAndAsksForBilling)
{
    MeetingRecordExitBridge &bridge = MeetingRecordExitBridge::ensure(*main);
    // Registered before the recording side sends anything, since this bridge is the one whose
    // listeners and signal are checked below.
    bridge.registerMainWindow();
    MeetingRecordWindowManager &manager = MeetingRecordWindowManager::ensure(*main);
    ASSERT_TRUE(manager.openMeetingRecord({}, {}));
    const qint64 id = recordWindows().first();
    int closed = 0;
    int saved = 0;
    bridge.addClosedListener([&] { ++closed; });
    bridge.addSavedListener([&] { ++saved; });
    QList<QPair<bool, bool>> billing;
    QObject::connect(&bridge, &MeetingRecordExitBridge::billingRequested,
                     [&](bool paywall, bool pack) { billing.append({paywall, pack}); });

    // A second context plays the recording window's own side. Its bridge is a separate object with
    // its own manager, so the notices below have to travel as messages instead of direct calls.
    std::unique_ptr<AppContext> record = context(id);
    MeetingRecordExitBridge &recordSide = MeetingRecordExitBridge::ensure(*record);
    recordSide.notifyMeetingSaved(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return saved == 1; }));
    // Both flags are sent as true, yet billingRequested is expected once, with paywall true and
    // pack false: the paywall takes precedence.
    recordSide.notifyMeetingExit(1, true, true, QString::number(id));
    ASSERT_TRUE(waitUntil([&] { return closed == 1 && !billing.isEmpty(); }));
    EXPECT_EQ(billing, (QList<QPair<bool, bool>>{{true, false}}));
    // Nothing here calls markSubWindowClosing; the exit message with the window id did the
    // marking.
    EXPECT_FALSE(manager.openWindowId());
    // Still listed but closing: a new request opens a fresh window.
    ASSERT_TRUE(manager.openMeetingRecord({}, {}));
    EXPECT_EQ(recordWindows().size(), 2);
}

// At namespace scope because qInstallMessageHandler takes a plain function pointer, so the handler
// cannot capture a local list.
QStringList g_exitWarnings;
void keepExitWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_exitWarnings << message;
}

TEST_F(MeetingRecordWindowTest, AClosedListenerThatThrowsStopsNeitherTheOthersNorTheAnswer)
{
    MeetingRecordExitBridge &bridge = MeetingRecordExitBridge::ensure(*main);
    bridge.registerMainWindow();
    MeetingRecordWindowManager &manager = MeetingRecordWindowManager::ensure(*main);
    ASSERT_TRUE(manager.openMeetingRecord({}, {}));
    const qint64 id = recordWindows().first();
    int closed = 0;
    // Registered first on purpose: the counting listener after it runs only if the bridge carries
    // on past the exception.
    bridge.addClosedListener([] { throw std::runtime_error("listener broke"); });
    bridge.addClosedListener([&] { ++closed; });

    g_exitWarnings.clear();
    // The previous handler is kept for restoring. While ours is installed, messages other than
    // warnings are dropped.
    const QtMessageHandler previous = qInstallMessageHandler(keepExitWarnings);
    std::unique_ptr<AppContext> record = context(id);
    int answered = 0;
    engine::MethodResponse response;
    response.onSuccess = [&](const engine::StandardValue &) { ++answered; };
    MeetingRecordExitBridge::ensure(*record).notifyMeetingExit(1, false, false, QString::number(id), std::move(response));
    // Stored instead of asserted, because a failing ASSERT would return from the test before the
    // previous handler is put back.
    const bool done = waitUntil([&] { return closed == 1 && answered == 1; });
    qInstallMessageHandler(previous);
    EXPECT_TRUE(done) << "closed=" << closed << " answered=" << answered;
    EXPECT_TRUE(g_exitWarnings.contains(QStringLiteral("[MeetingRecordExitBridge] meeting_exit closedListeners failed: listener broke")))
        << g_exitWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(manager.openWindowId());
}

TEST_F(MeetingRecordWindowTest, FlagsAndUnknownMethods)
{
    using engine::StandardValue;
    // The temporary unique_ptr lives until the end of the full expression, so the raw pointer is
    // valid during the call. Accepted are true, the integer 1 and the strings "1" and "true"; this
    // is not general truthiness, as 2 and "yes" give false, and so does a null pointer.
    EXPECT_TRUE(meetingExitFlag(std::make_unique<StandardValue>(true).get()));
    EXPECT_TRUE(meetingExitFlag(std::make_unique<StandardValue>(std::int32_t(1)).get()));
    EXPECT_TRUE(meetingExitFlag(std::make_unique<StandardValue>("1").get()));
    EXPECT_TRUE(meetingExitFlag(std::make_unique<StandardValue>("true").get()));
    EXPECT_FALSE(meetingExitFlag(std::make_unique<StandardValue>("yes").get()));
    EXPECT_FALSE(meetingExitFlag(std::make_unique<StandardValue>(std::int32_t(2)).get()));
    EXPECT_FALSE(meetingExitFlag(nullptr));

    MeetingRecordExitBridge &bridge = MeetingRecordExitBridge::ensure(*main);
    QString error;
    // The callback gets the encoded reply, so the test searches it for the message text instead of
    // comparing it whole.
    auto result = std::make_shared<engine::MethodResult>([&](const QByteArray &reply, bool) {
        error = QString::fromUtf8(reply);
    });
    bridge.handleCall({QStringLiteral("meeting_dance"), {}}, result);
    EXPECT_TRUE(error.contains(QStringLiteral("Not implemented: meeting_dance"))) << error.toStdString();
}

TEST_F(MeetingRecordWindowTest, WaitingLauncherReturnsWhenTheWindowVanishes)
{
    bool answered = false;
    bool opened = false;
    // The captures live in the lambda object, not in the coroutine frame, so `runner` has to be a
    // named variable that outlives the task.
    auto runner = [&]() -> QCoro::Task<> {
        opened = co_await openMeetingRecordWindow(*main, QStringLiteral("s"), {}, true);
        answered = true;
    };
    auto task = runner();
    ASSERT_TRUE(waitUntil([&] { return !recordWindows().isEmpty(); }));
    // The final argument `true` makes the launcher wait: the window is open, but the coroutine is
    // still suspended.
    EXPECT_FALSE(answered);
    windows.remove(recordWindows().first()); // the window crashed: no exit message
    // The longer limit leaves the launcher time to notice by itself that the window is gone.
    ASSERT_TRUE(waitUntil([&] { return answered; }, 5'000));
    // The result reports that the window was opened, not how it ended.
    EXPECT_TRUE(opened);
}

} // namespace
} // namespace vexo
