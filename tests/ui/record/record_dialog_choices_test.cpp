/*
 * Opens the recording dialogs in a test window and checks what each show() coroutine answers for
 * the ways a user can leave it. A test starts show() through recordDialogRun, lets the window
 * settle so the dialog can be looked up by object name, clicks, and then polls done() before it
 * reads get(). The discard step is replaced by a probe whose coroutine stays suspended until the
 * test resolves it, which holds a dialog in its busy state for as long as the checks need. The
 * probe's count and its pending completion are shared between the test and the running action, so
 * the test may answer only after a discard has started.
 */
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/media/audio_task.h"
#include "tests/ui/record/record_dialog_support.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_points_insufficient_dialog.h"
#include "widgets/record/meeting_record_max_duration_dialog.h"
#include "widgets/record/meeting_record_stop_dialog.h"
#include "widgets/record/meeting_recording_compliance_dialog.h"
#include "widgets/record/meeting_resume_behind_server_dialog.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::RecordDialogWindow;

// A discard the test completes by hand, counting its calls.
struct RecordStopDiscardProbe
{
    // Shared, so that the copies captured by action() raise the same count the test reads.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    // Empty until the first discard starts, then replaced by a fresh completion on each call, so a
    // second attempt does not see the first one's answer.
    std::shared_ptr<std::optional<Completion<bool>>> pending = std::make_shared<std::optional<Completion<bool>>>();

    // Each returned action captures the shared pointers by value and so reports to this probe,
    // even when one probe serves two dialogs in a row.
    MeetingRecordStopDialog::DiscardAction action() const
    {
        return [calls = calls, pending = pending]() -> QCoro::Task<bool> {
            // The count and the new completion are set with no suspension between them, so a test
            // that sees the count reach 2 can call answer() at once.
            ++*calls;
            *pending = Completion<bool>();
            // Suspends here until answer() resolves the completion. A failed result and a plain
            // false both come out as false.
            const Result<bool> answer = co_await **pending;
            co_return answer.ok() && answer.value();
        };
    }
    // Needs a discard that has already started: before the first call the optional is empty and
    // must not be dereferenced.
    void answer(bool discarded) const { (*pending)->resolve(discarded); }
};

// Holds one window per test. GoogleTest builds a new fixture for each test, so a test may destroy
// the window without affecting the others.
class RecordDialogChoicesTest : public ::testing::Test
{
protected:
    // Answers the discard confirmation on top: confirm or keep recording.
    void answerDiscardConfirmation(bool confirm)
    {
        // Two routes are the dialog under test and the confirmation above it. A failed ASSERT here
        // returns from this helper only, and the calling test carries on.
        ASSERT_EQ(ui.routes().size(), 2);
        VexoDesktopDialogPanel *confirmation = ui.topPanel();
        ASSERT_NE(confirmation, nullptr);
        // Pins down which button means keep recording before one is clicked, since the two are
        // told apart only by their place in the panel.
        EXPECT_EQ(confirmation->secondaryButton()->label(), windowTexts(ui.window.get()).meetingRecordStopDiscardCancel());
        RecordDialogWindow::click(confirm ? confirmation->primaryButton() : confirmation->secondaryButton());
    }

    RecordDialogWindow ui;
};

TEST_F(RecordDialogChoicesTest, ConsentStartsOnlyWhileTheBoxIsTicked)
{
    auto answer = test::recordDialogRun(MeetingRecordingComplianceDialog::show(ui.window.get(), {}));
    RecordDialogWindow::settle();
    auto *start = ui.find("meeting-record-compliance-start");
    auto *box = ui.find<VexoCheckbox>("meeting-record-compliance-checkbox");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(start->isDisabled());
    // A click on the disabled button must not answer the dialog.
    RecordDialogWindow::click(start);
    EXPECT_FALSE(answer.done());

    RecordDialogWindow::click(box);
    EXPECT_FALSE(start->isDisabled());
    // The second click unticks the box and has to disable the button again. The third ticks it
    // once more, so the start click below counts.
    RecordDialogWindow::click(box);
    EXPECT_TRUE(start->isDisabled());
    RecordDialogWindow::click(box);
    RecordDialogWindow::click(start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
    EXPECT_TRUE(answer.get());
}

// Lays the dialog out in six locales and measures every visible wrapped text, because where a line
// breaks depends on the language and the width.
TEST_F(RecordDialogChoicesTest, TheConsentLabelNeverLeavesOneCharacterOnALineOfItsOwn)
{
    for (const char *locale : {"ja_JP", "zh_CN", "zh_HK", "ko_KR", "th_TH", "en_US"}) {
        // Splits "ja_JP" into "ja" and "JP", the two subtags the locale is built from.
        const QStringList parts = QString::fromLatin1(locale).split(u'_');
        // Declared before the window, so it is destroyed after the window and the text scope the
        // window owns.
        MessageFacility facility;
        S::load(facility, InterfaceLocale::fromSubtags(parts[0], parts[1]));
        RecordDialogWindow local;
        // Has to be in place before show(), so that the dialog is built with this locale's texts.
        new WindowTextsScope(local.window.get(), facility); // owned by the window
        auto answer = test::recordDialogRun(MeetingRecordingComplianceDialog::show(local.window.get(), {}));
        RecordDialogWindow::settle();
        auto *box = local.find<VexoCheckbox>("meeting-record-compliance-checkbox");
        ASSERT_NE(box, nullptr) << locale;
        auto *label = box->findChild<VexoText *>();
        ASSERT_NE(label, nullptr) << locale;
        // Makes sure the text found inside the checkbox is the consent sentence and not some other
        // child.
        ASSERT_EQ(label->text(), windowTexts(local.window.get()).meetingRecordComplianceCheckbox());
        // The consent label and both notices.
        auto *body = local.window->findChild<MeetingRecordingComplianceDialog *>();
        ASSERT_NE(body, nullptr);
        const QList<VexoText *> texts = body->findChildren<VexoText *>();
        ASSERT_GE(texts.size(), 3);
        for (const VexoText *text : texts) {
            // Text that does not wrap, or is hidden, has no line breaks to judge.
            if (!text->wordWrap() || !text->isVisible())
                continue;
            const QStringList lines = text->lines(text->contentsRect().width());
            // Joined without a separator, the lines must give back the whole text, so no character
            // was dropped or added at a break.
            EXPECT_EQ(lines.join(QString()), text->text()) << locale;
            for (const QString &line : lines) {
                const QString trimmed = line.trimmed();
                // Counts what a reader sees as one character. A Thai consonant with a vowel sign
                // and a tone mark is three code units but one grapheme.
                QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
                int count = 0;
                // Walks from boundary to boundary until toNextBoundary() returns -1. A grapheme
                // that starts with punctuation adds nothing: "す。" counts 1 and fails, "ます。" counts
                // 2 and passes. An empty line counts 0 and fails too.
                for (qsizetype start = 0, end = graphemes.toNextBoundary(); end > 0; start = end, end = graphemes.toNextBoundary())
                    count += trimmed.at(start).isPunct() ? 0 : 1;
                EXPECT_GE(count, 2) << locale << ": " << lines.join(u'|').toStdString();
            }
        }
        RecordDialogWindow::click(local.topPanel()->closeButton());
    }
}

TEST_F(RecordDialogChoicesTest, ConsentClosedAnyOtherWayIsFalse)
{
    enum class How { closeIcon, notNow, escape, windowGone };
    // Each way out gets its own window, because the last one destroys it.
    for (How how : {How::closeIcon, How::notNow, How::escape, How::windowGone}) {
        RecordDialogWindow local;
        int privacyOpened = 0;
        auto answer = test::recordDialogRun(
            MeetingRecordingComplianceDialog::show(local.window.get(), [&] { ++privacyOpened; }));
        RecordDialogWindow::settle();
        // Ticked first, so that a false answer comes from the way the dialog was left and not from
        // missing consent.
        RecordDialogWindow::click(local.find<VexoCheckbox>("meeting-record-compliance-checkbox"));
        RecordDialogWindow::click(local.find("meeting-record-compliance-privacy"));
        EXPECT_EQ(privacyOpened, 1);
        ASSERT_EQ(local.routes().size(), 1) << "the privacy page leaves the dialog open";
        switch (how) {
        case How::closeIcon:
            RecordDialogWindow::click(local.topPanel()->closeButton());
            break;
        case How::notNow:
            RecordDialogWindow::click(local.find("meeting-record-compliance-cancel"));
            break;
        case How::escape:
            // Escape has to be ignored, so this case then uses the close icon to get an answer for
            // the shared check below.
            QTest::keyClick(local.routes().last(), Qt::Key_Escape);
            RecordDialogWindow::settle();
            EXPECT_FALSE(answer.done()) << "not dismissible";
            RecordDialogWindow::click(local.topPanel()->closeButton());
            break;
        case How::windowGone:
            // Destroying the window under an open dialog must still complete the coroutine,
            // otherwise the wait below times out.
            local.window.reset();
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000)) << int(how);
        EXPECT_FALSE(answer.get()) << int(how);
    }
}

TEST_F(RecordDialogChoicesTest, StopDialogAnswersEachChoiceAndCancelForTheCloseIcon)
{
    struct Case
    {
        const char *button; // none: the close icon
        MeetingRecordStopDialogResult expected;
    } cases[] = {{"meeting-record-stop-end-and-transcribe", MeetingRecordStopDialogResult::endAndTranscribe},
                 {"meeting-record-stop-cancel", MeetingRecordStopDialogResult::cancelled},
                 {nullptr, MeetingRecordStopDialogResult::cancelled}};
    for (const Case &c : cases) {
        RecordStopDiscardProbe discard;
        auto answer = test::recordDialogRun(MeetingRecordStopDialog::show(ui.window.get(), discard.action()));
        RecordDialogWindow::settle();
        // A click outside does not close it.
        QTest::mouseClick(ui.routes().last(), Qt::LeftButton, {}, QPoint(3, 3));
        RecordDialogWindow::settle();
        EXPECT_FALSE(answer.done());
        // The cast gives both branches of the conditional one pointer type.
        RecordDialogWindow::click(c.button ? static_cast<QWidget *>(ui.find(QString::fromLatin1(c.button)))
                                           : ui.topPanel()->closeButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
        EXPECT_EQ(answer.get(), c.expected) << (c.button ? c.button : "close icon");
        // Neither ending nor cancelling may start the discard.
        EXPECT_EQ(*discard.calls, 0);
        // The next case opens its dialog in the same window, so no route may be left behind.
        EXPECT_TRUE(ui.routes().isEmpty());
    }
}

TEST_F(RecordDialogChoicesTest, KeepRecordingLeavesTheStopDialogAsItWas)
{
    RecordStopDiscardProbe discard;
    auto answer = test::recordDialogRun(MeetingRecordStopDialog::show(ui.window.get(), discard.action()));
    RecordDialogWindow::settle();
    RecordDialogWindow::click(ui.find("meeting-record-stop-discard"));
    answerDiscardConfirmation(false);
    // Only the confirmation has gone, and the stop dialog is back on top.
    ASSERT_EQ(ui.routes().size(), 1);
    auto *dialog = ui.window->findChild<MeetingRecordStopDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(*discard.calls, 0);
    EXPECT_FALSE(answer.done());
    EXPECT_TRUE(ui.topPanel()->closeButton()->isVisible());
}

TEST_F(RecordDialogChoicesTest, NothingClosesTheStopDialogWhileTheDiscardRuns)
{
    RecordStopDiscardProbe discard;
    auto answer = test::recordDialogRun(MeetingRecordStopDialog::show(ui.window.get(), discard.action()));
    RecordDialogWindow::settle();
    RecordDialogWindow::click(ui.find("meeting-record-stop-discard"));
    answerDiscardConfirmation(true);
    auto *dialog = ui.window->findChild<MeetingRecordStopDialog *>();
    ASSERT_NE(dialog, nullptr);
    // Polls, because the discard need not have started by the time the confirming click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->busy(); }, 2000));
    EXPECT_EQ(*discard.calls, 1);
    // Kept in a variable so that the hidden button can still be clicked below.
    VexoIconButton *close = ui.topPanel()->closeButton();
    EXPECT_FALSE(close->isVisible());
    EXPECT_TRUE(ui.find("meeting-record-stop-discard")->options().loading);
    // None of the three buttons, nor the hidden close icon after them, may answer the dialog or
    // start a second discard, so the count stays at 1.
    for (const char *name : {"meeting-record-stop-cancel", "meeting-record-stop-end-and-transcribe",
                             "meeting-record-stop-discard"})
        RecordDialogWindow::click(ui.find(QString::fromLatin1(name)));
    RecordDialogWindow::click(close);
    EXPECT_FALSE(answer.done());
    EXPECT_EQ(*discard.calls, 1);

    // The discard failed: the dialog stays, usable again.
    discard.answer(false);
    // A false from the discard ends the busy state without answering the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 2000));
    EXPECT_FALSE(answer.done());
    EXPECT_TRUE(ui.topPanel()->closeButton()->isVisible());

    // Again, and this time it went.
    RecordDialogWindow::click(ui.find("meeting-record-stop-discard"));
    answerDiscardConfirmation(true);
    // Waits for the second call, not just for the click: until then the probe still holds the
    // first completion, which is already resolved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *discard.calls == 2; }, 2000));
    discard.answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
    EXPECT_EQ(answer.get(), MeetingRecordStopDialogResult::discard);
    EXPECT_EQ(*discard.calls, 2);
}

TEST_F(RecordDialogChoicesTest, TimeLimitOffersOnlyEndOrDiscard)
{
    RecordStopDiscardProbe discard;
    auto answer = test::recordDialogRun(MeetingRecordMaxDurationDialog::show(ui.window.get(), discard.action()));
    RecordDialogWindow::settle();
    // With no close icon, no cancel button and Escape ignored, the user has to choose one of the
    // two remaining actions.
    EXPECT_EQ(ui.topPanel()->closeButton(), nullptr);
    EXPECT_EQ(ui.find("meeting-record-stop-cancel"), nullptr);
    const S s = windowTexts(ui.window.get());
    // Searches all texts in the panel, so the check does not depend on where the caption sits.
    bool captionShown = false;
    for (VexoText *text : ui.topPanel()->findChildren<VexoText *>())
        captionShown |= text->text() == s.meetingRecordMaxDurationMessage(formatArchiveDuration(s, 21'600'000));
    EXPECT_TRUE(captionShown);
    QTest::keyClick(ui.routes().last(), Qt::Key_Escape);
    RecordDialogWindow::settle();
    EXPECT_FALSE(answer.done());

    RecordDialogWindow::click(ui.find("meeting-record-max-duration-discard"));
    answerDiscardConfirmation(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *discard.calls == 1; }, 2000));
    discard.answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
    EXPECT_EQ(answer.get(), MeetingRecordMaxDurationDialogResult::discard);

    // Opens the dialog a second time in the same window for the other choice, since the first one
    // is already answered.
    auto ended = test::recordDialogRun(MeetingRecordMaxDurationDialog::show(ui.window.get(), discard.action()));
    RecordDialogWindow::settle();
    RecordDialogWindow::click(ui.find("meeting-record-max-duration-end-and-transcribe"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.done(); }, 2000));
    EXPECT_EQ(ended.get(), MeetingRecordMaxDurationDialogResult::endAndTranscribe);
}

TEST_F(RecordDialogChoicesTest, TimeLimitGoneWithItsWindowAnswersNone)
{
    RecordStopDiscardProbe discard;
    auto answer = test::recordDialogRun(MeetingRecordMaxDurationDialog::show(ui.window.get(), discard.action()));
    RecordDialogWindow::settle();
    ui.window.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
    // This dialog has no cancelled result to fall back on, so an empty optional tells the loss of
    // the window apart from a choice.
    EXPECT_EQ(answer.get(), std::nullopt);
}

// The same primary button leads to different results: the recording pack when credits run short,
// the plans when a subscription is required.
TEST_F(RecordDialogChoicesTest, CreditsDialogOffersItsButtonsByVariant)
{
    struct Case
    {
        MeetingPointsInsufficientVariant variant;
        const char *button; // none: the close icon
        MeetingPointsGateDialogResult expected;
    } cases[] = {
        {MeetingPointsInsufficientVariant::creditsInsufficient, "meeting-record-points-primary",
         MeetingPointsGateDialogResult::openRecordingPack},
        {MeetingPointsInsufficientVariant::creditsInsufficient, "meeting-record-points-secondary",
         MeetingPointsGateDialogResult::openPlans},
        {MeetingPointsInsufficientVariant::creditsInsufficient, "meeting-record-points-cancel",
         MeetingPointsGateDialogResult::cancel},
        {MeetingPointsInsufficientVariant::subscriptionRequired, "meeting-record-points-primary",
         MeetingPointsGateDialogResult::openPlans},
        {MeetingPointsInsufficientVariant::subscriptionRequired, nullptr, MeetingPointsGateDialogResult::cancel},
    };
    for (const Case &c : cases) {
        auto answer = test::recordDialogRun(MeetingPointsInsufficientDialog::show(ui.window.get(), c.variant));
        RecordDialogWindow::settle();
        const bool credits = c.variant == MeetingPointsInsufficientVariant::creditsInsufficient;
        // The credits variant has primary, secondary and cancel, which makes 3. Without the
        // secondary button 2 remain.
        EXPECT_EQ(ui.topPanel()->findChildren<VexoButton *>().size(), credits ? 3 : 2);
        EXPECT_EQ(ui.find("meeting-record-points-secondary") != nullptr, credits);
        // A point this close to the corner lies outside the panel, and clicking there must not
        // dismiss the dialog.
        QTest::mouseClick(ui.routes().last(), Qt::LeftButton, {}, QPoint(3, 3));
        RecordDialogWindow::settle();
        EXPECT_FALSE(answer.done());
        RecordDialogWindow::click(c.button ? static_cast<QWidget *>(ui.find(QString::fromLatin1(c.button)))
                                           : ui.topPanel()->closeButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
        EXPECT_EQ(answer.get(), c.expected) << (c.button ? c.button : "close icon");
    }
}

TEST_F(RecordDialogChoicesTest, ResumeRefusedShowsTheServersWordsUntilConfirmed)
{
    // Only completion matters here: the test waits for done() and reads no result.
    auto answer = test::recordDialogRun(test::recordDialogAsValue(
        MeetingResumeBehindServerDialog::show(ui.window.get(), QStringLiteral("server has later audio"))));
    RecordDialogWindow::settle();
    bool shown = false;
    for (VexoText *text : ui.topPanel()->findChildren<VexoText *>())
        shown |= text->text() == QStringLiteral("server has later audio");
    EXPECT_TRUE(shown);
    // Without a close icon, and with Escape ignored, the message stays up until the confirm button
    // is clicked.
    EXPECT_EQ(ui.topPanel()->closeButton(), nullptr);
    QTest::keyClick(ui.routes().last(), Qt::Key_Escape);
    RecordDialogWindow::settle();
    EXPECT_FALSE(answer.done());
    RecordDialogWindow::click(ui.find("meeting-record-resume-refused-confirm"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
}

} // namespace
} // namespace vexo
