/*
 * Checks the points check that stands before a meeting recording, first as bare decisions and then
 * as the toasts and dialogs a user meets. The UI tests wrap a gate with a canned answer in
 * MeetingEntryPointsUi, start its task through recordDialogRun, and spin the event loop until a
 * button can be clicked or the answer has arrived. The follow-up callbacks only bump counters on
 * the fixture, so a test can tell which purchase page would have opened. The last test puts the
 * session's prompts through the same kind of window, including after that window is destroyed.
 */
#include "services/media/audio_task.h"
#include "services/meeting/meeting_entry_points_gate.h"
#include "tests/ui/record/record_dialog_support.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_entry_points_ui.h"
#include "widgets/record/meeting_record_dialog_prompts.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::RecordDialogWindow;

// Builds one answer of the check. An empty optional stands for a field the answer did not carry,
// which the cases below treat as different from false or from an empty text.
MeetingPointsPrecheckResult recordGatePrecheck(bool ok, std::optional<bool> allowed, std::optional<QString> level,
                                               std::optional<QString> reason = std::nullopt)
{
    MeetingPointsPrecheckResult result;
    result.ok = ok;
    result.allowed = allowed;
    result.accountLevel = std::move(level);
    result.reason = std::move(reason);
    return result;
}

// The gate over a check that answers what the test set, with the follow-ups counted.
class RecordDialogGateTest : public ::testing::Test
{
protected:
    // The answer is captured by value because the check runs after this function has returned. The
    // check and both callbacks also capture the fixture, so the returned object must not outlive
    // the test.
    MeetingEntryPointsUi gateUi(MeetingPointsPrecheckResult answer)
    {
        MeetingEntryPointsGate gate([this, answer](QString userId) -> QCoro::Task<MeetingPointsPrecheckResult> {
            // Noted before the answer is given, so a test can see both that the check ran and
            // which user it ran for.
            askedFor << userId;
            co_return answer;
        });
        return MeetingEntryPointsUi(std::move(gate), {.openRecordingPack = [this](QWidget *) { ++packsOpened; },
                                                      .openPlans = [this](QWidget *) { ++plansOpened; }});
    }

    RecordDialogWindow ui;
    // User ids in the order the check received them; an id appearing twice would mean the check
    // ran twice.
    QStringList askedFor;
    int packsOpened = 0;
    int plansOpened = 0;
};

// The order of precedence shows in the rows: a failed check aborts even with allowed set to true,
// and an allowed answer proceeds even on the FREE level. Only after that does the level matter. It
// is matched without regard to case, so "free" and "Free" both lead to the subscription prompt,
// while "PRO" or no level at all leads to the credits prompt. A missing allowed counts as not
// allowed.
TEST_F(RecordDialogGateTest, DecisionsFollowTheCheckInOrder)
{
    struct Case
    {
        MeetingPointsPrecheckResult precheck;
        MeetingEntryPointsDecision decision;
    } cases[] = {
        {recordGatePrecheck(false, true, QStringLiteral("PRO"), QStringLiteral("network")),
         MeetingEntryPointsDecision::abortPrecheckFailed},
        {recordGatePrecheck(true, true, QStringLiteral("FREE")), MeetingEntryPointsDecision::proceedToPermission},
        {recordGatePrecheck(true, false, QStringLiteral("free")), MeetingEntryPointsDecision::showSubscriptionRequired},
        {recordGatePrecheck(true, std::nullopt, QStringLiteral("Free")),
         MeetingEntryPointsDecision::showSubscriptionRequired},
        {recordGatePrecheck(true, false, QStringLiteral("PRO")), MeetingEntryPointsDecision::showCreditsInsufficient},
        {recordGatePrecheck(true, false, std::nullopt), MeetingEntryPointsDecision::showCreditsInsufficient},
    };
    for (const Case &c : cases) {
        // Each case gets its own gate with its own copy of the row. waitFor spins the event loop
        // until the task ends, so the result can be read on the next line.
        MeetingEntryPointsGate gate([c](QString) -> QCoro::Task<MeetingPointsPrecheckResult> { co_return c.precheck; });
        const MeetingEntryPointsGateResult result = QCoro::waitFor(gate.evaluate(QStringLiteral("u1")));
        EXPECT_EQ(result.decision, c.decision) << meetingEntryPointsDecisionName(c.decision).toStdString();
        // The level comes back as the check spelled it: "Free" stays "Free" even though the
        // decision ignores case.
        EXPECT_EQ(result.precheck.accountLevel, c.precheck.accountLevel);
    }
}

// A check that could not be completed ends in one toast, no dialog and the answer false. The
// reason picks the text: "missing_userId" and no reason at all both give the network message,
// while another reason such as "SYSTEM_BUSY" gives the message that the points check failed.
TEST_F(RecordDialogGateTest, RefusalsAreToldAndAnswerFalse)
{
    // The expected texts are read from the fixture's window although the toasts appear in another
    // one. That works because neither window has a text scope of its own.
    const S s = windowTexts(ui.window.get());
    struct Case
    {
        const char *name;
        MeetingPointsPrecheckResult precheck;
        QString toast;
    } cases[] = {
        {"missing user", recordGatePrecheck(false, std::nullopt, std::nullopt, QStringLiteral("missing_userId")),
         s.meetingDetailNetworkError()},
        {"network", recordGatePrecheck(false, std::nullopt, std::nullopt), s.meetingDetailNetworkError()},
        {"server refused", recordGatePrecheck(false, std::nullopt, std::nullopt, QStringLiteral("SYSTEM_BUSY")),
         s.meetingRecordPointsCheckFailed()},
    };
    for (const Case &c : cases) {
        // A new window for each case, since toasts() lists what the window still holds and a toast
        // from the case before would break the comparison with a single text.
        RecordDialogWindow local;
        // Kept in a named variable so that it stays alive while the event loop below runs the rest
        // of the task.
        const MeetingEntryPointsUi entry = gateUi(c.precheck);
        auto answer = test::recordDialogRun(entry.ensureProceedForMeetingRecording(local.window.get(), QStringLiteral("u1")));
        // An assertion rather than an expectation, because get() may only be called once an answer
        // is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000)) << c.name;
        EXPECT_FALSE(answer.get()) << c.name;
        EXPECT_EQ(local.toasts(), QStringList{c.toast}) << c.name;
        EXPECT_TRUE(local.routes().isEmpty()) << c.name;
    }
}

// With allowed set to true the user sees nothing: the task answers true, and both the route list
// and the toast list stay empty.
TEST_F(RecordDialogGateTest, AllowedGoesOnWithoutAnyDialog)
{
    const MeetingEntryPointsUi entry = gateUi(recordGatePrecheck(true, true, QStringLiteral("PRO")));
    auto answer = test::recordDialogRun(entry.ensureProceedForMeetingRecording(ui.window.get(), QStringLiteral("u7")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
    EXPECT_TRUE(answer.get());
    // Compares the whole list, so it proves that the id was passed on unchanged and that the check
    // ran exactly once.
    EXPECT_EQ(askedFor, QStringList{QStringLiteral("u7")});
    EXPECT_TRUE(ui.routes().isEmpty());
    EXPECT_TRUE(ui.toasts().isEmpty());
}

// Opening a purchase page does not let the recording start: the answer is false whichever button
// is pressed. The same primary button leads to different places, to the recording pack for "PRO"
// (packs 1, plans 0) and to the plans for "free" (packs 0, plans 1). Cancel opens neither.
TEST_F(RecordDialogGateTest, AFollowUpPurchaseStillAnswersFalse)
{
    struct Case
    {
        MeetingPointsPrecheckResult precheck;
        const char *button;
        int packs;
        int plans;
    } cases[] = {
        {recordGatePrecheck(true, false, QStringLiteral("PRO")), "meeting-record-points-primary", 1, 0},
        {recordGatePrecheck(true, false, QStringLiteral("PRO")), "meeting-record-points-secondary", 0, 1},
        {recordGatePrecheck(true, false, QStringLiteral("free")), "meeting-record-points-primary", 0, 1},
        {recordGatePrecheck(true, false, QStringLiteral("free")), "meeting-record-points-cancel", 0, 0},
    };
    for (const Case &c : cases) {
        // The counters belong to the fixture and would otherwise add up over the cases.
        packsOpened = plansOpened = 0;
        const MeetingEntryPointsUi entry = gateUi(c.precheck);
        auto answer = test::recordDialogRun(entry.ensureProceedForMeetingRecording(ui.window.get(), QStringLiteral("u1")));
        // The dialog opens only after the check has answered, so the test polls for the button
        // instead of expecting it right after the call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.find(QString::fromLatin1(c.button)) != nullptr; }, 2000)) << c.button;
        RecordDialogWindow::click(ui.find(QString::fromLatin1(c.button)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000)) << c.button;
        EXPECT_FALSE(answer.get());
        EXPECT_EQ(packsOpened, c.packs) << c.button;
        EXPECT_EQ(plansOpened, c.plans) << c.button;
    }
}

// The check is held open while the window is destroyed. Its late answer, not allowed on the free
// level, would normally bring up the subscription dialog; here the task must end with false and
// touch no window.
TEST_F(RecordDialogGateTest, AScreenGoneDuringTheCheckShowsNothing)
{
    // Shared between the test, which resolves it, and the check, which waits on it.
    auto pending = std::make_shared<Completion<bool>>();
    MeetingEntryPointsGate gate([pending](QString) -> QCoro::Task<MeetingPointsPrecheckResult> {
        // The check is suspended here while the test goes on. A lambda's captures live in the
        // lambda object and not in the coroutine's frame, so the gate holding the lambda has to
        // stay alive until the coroutine ends.
        co_await *pending;
        co_return recordGatePrecheck(true, false, QStringLiteral("free"));
    });
    const MeetingEntryPointsUi entry(std::move(gate), {.openPlans = [this](QWidget *) { ++plansOpened; }});
    auto answer = test::recordDialogRun(entry.ensureProceedForMeetingRecording(ui.window.get(), QStringLiteral("u1")));
    // The window must go before the check is resolved; the other way round the dialog could open
    // first and the test would prove nothing.
    ui.window.reset();
    pending->resolve(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
    EXPECT_FALSE(answer.get());
    EXPECT_EQ(plansOpened, 0);
}

// Walks through the prompts one after another in one window, each answered before the next is
// opened, so that topPanel() means the prompt under test.
TEST_F(RecordDialogGateTest, PromptsTurnTheDialogsIntoTheSessionsAnswers)
{
    MeetingRecordDialogPrompts prompts(ui.window.get());
    const S s = windowTexts(ui.window.get());

    auto retry = test::recordDialogRun(prompts.startFailed({MeetingRecordText::connectFailed, {}}));
    RecordDialogWindow::settle();
    ASSERT_NE(ui.topPanel(), nullptr);
    EXPECT_EQ(ui.topPanel()->accessibleName(), s.meetingRecordStartFailed());
    // Escape goes to the route itself. The prompt must stay open and unanswered, because only its
    // buttons may decide between trying again and giving up.
    QTest::keyClick(ui.routes().last(), Qt::Key_Escape);
    RecordDialogWindow::settle();
    EXPECT_FALSE(retry.done()) << "not dismissible";
    RecordDialogWindow::click(ui.topPanel()->primaryButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return retry.done(); }, 2000));
    EXPECT_TRUE(retry.get());

    // The secondary button answers false here, the counterpart of the true that the primary button
    // gave for startFailed.
    auto exitAnyway = test::recordDialogRun(prompts.stopFailed());
    RecordDialogWindow::settle();
    EXPECT_EQ(ui.topPanel()->secondaryButton()->label(), s.meetingFinalizeFailedLater());
    RecordDialogWindow::click(ui.topPanel()->secondaryButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitAnyway.done(); }, 2000));
    EXPECT_FALSE(exitAnyway.get());

    auto points = test::recordDialogRun(prompts.pointsInsufficient(MeetingPointsInsufficientVariant::creditsInsufficient));
    RecordDialogWindow::settle();
    RecordDialogWindow::click(ui.find("meeting-record-points-primary"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return points.done(); }, 2000));
    EXPECT_EQ(points.get(), MeetingPointsInsufficientChoice::openRecordingPack);

    auto stop = test::recordDialogRun(prompts.confirmStop([]() -> QCoro::Task<bool> { co_return true; }));
    RecordDialogWindow::settle();
    RecordDialogWindow::click(ui.find("meeting-record-stop-end-and-transcribe"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop.done(); }, 2000));
    EXPECT_EQ(stop.get(), MeetingRecordStopChoice::endAndTranscribe);

    // A message with no text kind and only spaces shows no toast. The second call does, so the
    // list below holds one entry and not two.
    prompts.toast({MeetingRecordText::none, QStringLiteral("  ")}, true);
    prompts.toast({MeetingRecordText::resumeFailed, {}}, true);
    RecordDialogWindow::settle();
    EXPECT_EQ(ui.toasts(), QStringList{s.meetingRecordResumeFailed()});

    // The window is gone: every decision answers its cancel value at once.
    ui.window.reset();
    // waitFor would not return if the prompt waited for a dialog that can no longer open, so
    // getting past this line is part of the check.
    EXPECT_FALSE(QCoro::waitFor(prompts.startFailed({MeetingRecordText::connectFailed, {}})));
    EXPECT_EQ(QCoro::waitFor(prompts.maxDurationReached({})), MeetingRecordStopChoice::cancelled);
}

} // namespace
} // namespace vexo
