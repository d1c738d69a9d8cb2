// The recording window's live session as the window builds it from its own context, without a
// harness that fills the session's inputs: what reaches the session is what the app hands it.

#include "app/app_context.h"
#include "common/preference_store.h"
#include "pages/record/meeting_record_window_session.h"
#include "services/meeting/meeting_window_services.h"
#include "services/recording/meeting_record_exit_coordinator.h"
#include "services/recording/meeting_record_session.h"
#include "services/recording/meeting_window_arguments.h"
#include "tests/net/recording/record_session_harness.h"
#include "tests/support/private_app_data_folder.h"

#include <QTemporaryDir>
#include <QWidget>

#include <stdexcept>

namespace vexo {
namespace {

using test::waitUntil;

// The window's disk monitor runs from the moment the window exists, on the window's own source of
// the free space: a nearly full drive is reported without any recording started.
TEST(MeetingRecordWindowSessionWiring, TheWindowWatchesTheFreeSpaceOfItsOwnDrive)
{
    test::PrivateAppDataFolder data;
    QTemporaryDir dir;
    const auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    AppContext context(AppContext::Options{prefs, GatewaySettings{}, 2, MeetingWindowArguments::meetingRecord({}, {}).toArguments()});
    int probes = 0;
    const std::optional<qint64> freeBytes = qint64(1'000'000);
    MeetingWindowServices::ensure(context).setFreeDiskBytes([&]() -> QCoro::Task<std::optional<qint64>> {
        ++probes;
        co_return freeBytes;
    });
    auto *exit = new MeetingRecordSubWindowExitCoordinator(context); // a child of the context
    QWidget body;
    auto *live = new MeetingRecordWindowSession(context, *exit, std::nullopt, std::nullopt,
                                                std::make_unique<test::ScriptedPrompts>(), &body); // owned by body
    ASSERT_TRUE(waitUntil([&] { return live->session().storageAlert() == MeetingLocalStorageAlert::exhausted; }, 5000));
    EXPECT_EQ(probes, 1);
}

QStringList g_lines;
void keepLine(QtMsgType, const QMessageLogContext &, const QString &line)
{
    g_lines << line;
}

// The window's teardown fails on its way out: the exit still goes on to tell the main window and
// close, and says what failed.
TEST(MeetingRecordSubWindowExitTest, ATeardownThatFailsStillEndsTheExit)
{
    test::PrivateAppDataFolder data;
    QTemporaryDir dir;
    const auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    AppContext context(AppContext::Options{prefs, GatewaySettings{}, 2, MeetingWindowArguments::meetingRecord({}, {}).toArguments()});
    auto *exit = new MeetingRecordSubWindowExitCoordinator(context); // a child of the context
    exit->exitTeardown = []() -> QCoro::Task<> {
        throw std::runtime_error("gap store gone");
        co_return;
    };
    g_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    EXPECT_NO_THROW(QCoro::waitFor(exit->completeExit(1, false, false)));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_lines.contains(QStringLiteral("[MeetingRecordSubWindowExit] prepare exit failed: gap store gone")))
        << g_lines.join(u'\n').toStdString();
    EXPECT_FALSE(g_lines.contains(QStringLiteral("[MeetingRecordSubWindowExit] prepare exit timeout")));
    EXPECT_TRUE(g_lines.contains(QStringLiteral("[MeetingRecordSubWindowExit] native close begin")));
}

} // namespace
} // namespace vexo
