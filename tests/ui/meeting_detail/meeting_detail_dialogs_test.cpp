/*
 * Drives the meeting detail dialogs and the share picker as real widgets in a shown window, then
 * checks what they display and what they hand back through their callbacks. Server work is
 * replaced by coroutine lambdas. Several of them wait on a local optional, so a test can look at
 * the dialog while a save is running and then release it with a success or a failure. Panels,
 * results and closings may arrive through the event loop, so the tests wait for a condition before
 * they read state. Two plain tests need no window: they check the picker's layout numbers and the
 * translation label functions.
 */
#include "i18n/message_facility.h"
#include "providers/provider.h"
#include "services/meeting/meeting_translation_labels.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_insight_identity_dialog.h"
#include "widgets/meeting_detail/meeting_share_button.h"
#include "widgets/meeting_detail/meeting_share_picker.h"
#include "widgets/meeting_detail/meeting_speaker_avatar.h"
#include "widgets/meeting_detail/meeting_speaker_dialog.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/meeting_detail/meeting_translation_language_dialog.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using T = MeetingTranslationTarget;

// A themed window the dialogs open over.
class MeetingDetailDialogsTest : public ::testing::Test
{
protected:
    // Builds the window for each test, so nothing carries over between them. The layout is
    // installed first because the tests add their widgets through window->layout(), and the theme
    // scope hangs off the same window, which owns both.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window->show();
    }

    // Sets the text through the inner QPlainTextEdit, replacing what was there instead of adding
    // to it. If the editor is of another type nothing is typed, and the checks that follow in the
    // caller fail.
    static void typeInto(VexoTextArea *area, const QString &text)
    {
        if (auto *edit = qobject_cast<QPlainTextEdit *>(area->editor()))
            edit->setPlainText(text);
    }

    // Owns the widgets the tests create with it as parent, so their raw pointers need no delete
    // and are dead once it is reset.
    std::unique_ptr<QWidget> window;
};

TEST(MeetingSharePopoverLayout, OpensBelowAtTheEndEdgeAndEstimatesItsHeight)
{
    // The heights add up from a base of 320: the realtime and translation flags add 48 each, and
    // notes add 40 per note plus one more 40 and a fixed 96. With both flags and two notes that is
    // 416 + 120 + 96 = 632. With no notes the whole note part is absent. Right-to-left changes the
    // placement only, since the end edge is then on the left.
    struct Case
    {
        Qt::LayoutDirection direction;
        bool realtime;
        bool translation;
        int notes;
        VexoPopoverPlacement placement;
        double height;
    } const cases[] = {
        { Qt::LeftToRight, false, false, 0, VexoPopoverPlacement::bottomEnd, 320 },
        { Qt::LeftToRight, true, false, 0, VexoPopoverPlacement::bottomEnd, 368 },
        { Qt::LeftToRight, false, true, 0, VexoPopoverPlacement::bottomEnd, 368 },
        { Qt::LeftToRight, true, true, 0, VexoPopoverPlacement::bottomEnd, 416 },
        { Qt::LeftToRight, false, false, 1, VexoPopoverPlacement::bottomEnd, 320 + 2 * 40 + 96 },
        { Qt::LeftToRight, true, true, 2, VexoPopoverPlacement::bottomEnd, 416 + 3 * 40 + 96 },
        { Qt::RightToLeft, false, false, 0, VexoPopoverPlacement::bottomStart, 320 },
    };
    for (const Case &c : cases) {
        // Width is expected to be 240 whatever the inputs, so it is not part of the table.
        const MeetingSharePopoverLayout layout = meetingSharePopoverLayout(c.direction, c.realtime, c.translation, c.notes);
        EXPECT_EQ(layout.placement, c.placement) << c.realtime << c.translation << c.notes;
        EXPECT_EQ(layout.estimatedHeight, c.height) << c.realtime << c.translation << c.notes;
        EXPECT_EQ(layout.contentWidth, 240);
    }
    // Near the window's foot the estimate turns the picker upwards, still at the end edge.
    EXPECT_EQ(resolveVexoPopoverPlacement(VexoPopoverPlacement::bottomEnd, 600, 28, 0, 700, 416),
              VexoPopoverPlacement::topEnd);
    // Here 40 + 28 = 68 leaves 632 of the 700 below the button, enough for 416, so the preferred
    // side stands. In the case above, 600 + 28 leaves only 72 below while 600 is free above.
    EXPECT_EQ(resolveVexoPopoverPlacement(VexoPopoverPlacement::bottomEnd, 40, 28, 0, 700, 416),
              VexoPopoverPlacement::bottomEnd);
}

TEST_F(MeetingDetailDialogsTest, TheSharePickerOpensFromTheButtonAlignedToItsEndAndHandsTheSelectionOnAfterClosing)
{
    std::optional<MeetingShareSelection> shared;
    auto *row = new QWidget(window.get());
    auto *line = new QHBoxLayout(row);
    // The stretch pushes the button to the right edge of the row, so a panel aligned to its end is
    // clearly told apart from one aligned to its start.
    line->addStretch(1);
    auto *button = new MeetingShareButton({ .onShare = [&](const MeetingShareSelection &s) { shared = s; } }, row);
    line->addWidget(button);
    window->layout()->addWidget(row);
    // Takes up the rest of the height so that the button stays at the top with room for the panel
    // below; otherwise the placement could turn upwards.
    static_cast<QVBoxLayout *>(window->layout())->addStretch(1);
    QTest::qWait(20);
    button->openPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->popover()->panel() != nullptr; }, 2000));
    QWidget *panel = button->popover()->panel();
    EXPECT_EQ(button->popover()->currentPlacement(), VexoPopoverPlacement::bottomEnd);
    EXPECT_EQ(panel->width(), 240);
    // The panel's geometry is compared in window coordinates, so the button's position is mapped
    // to the window first.
    const QRect anchor(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    EXPECT_EQ(panel->geometry().right(), anchor.right());
    EXPECT_GT(panel->geometry().top(), anchor.bottom());

    auto *confirm = panel->findChild<VexoButton *>(QStringLiteral("meeting-share-confirm"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The selection is the signal waited for, so the next check shows that the picker is already
    // closed by the time the callback has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared.has_value(); }, 2000));
    EXPECT_FALSE(button->isPickerOpen());
    // Nothing was ticked, so this is the default selection: the detailed summary alone.
    EXPECT_EQ(shared->modules, QList<MeetingShareModule> { MeetingShareModule::detailedSummary });
}

// New inputs reach an open picker in place: a note that finished becomes tickable, a ticked note
// that failed drops out of the selection, the other ticks stay, and the panel is the same one.
TEST_F(MeetingDetailDialogsTest, AnOpenPickerTakesNewInputsInPlaceAndKeepsItsTicks)
{
    // The note id and the template id play different parts: id 7 names the checkbox
    // "meeting-share-minute-7", while the selection is keyed and shared by the template id "t-7".
    const auto note = [](qint64 id, const QString &name, MeetingTemplateNoteStatus status) {
        MeetingTemplateNote n;
        n.noteId = id;
        n.templateId = QStringLiteral("t-%1").arg(id);
        n.templateIdValue = n.templateId;
        n.templateName = name;
        n.status = status;
        return n;
    };
    std::optional<MeetingShareSelection> shared;
    // The callback travels with the inputs. The later input sets are copied from this one, so they
    // still report to the same variable.
    MeetingShareButton::Inputs first { .templateNotes = { note(7, QStringLiteral("销售复盘"), MeetingTemplateNoteStatus::processing),
                                                          note(8, QStringLiteral("周报"), MeetingTemplateNoteStatus::succeeded) },
                                       .onShare = [&](const MeetingShareSelection &s) { shared = s; } };
    auto *button = new MeetingShareButton(first, window.get());
    window->layout()->addWidget(button);
    static_cast<QVBoxLayout *>(window->layout())->addStretch(1);
    QTest::qWait(20);
    button->openPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->picker() != nullptr; }, 2000));
    // QPointer turns null when its widget is destroyed. If new inputs rebuilt the picker, the
    // later comparisons with button->picker() would fail instead of touching a dead object.
    QPointer<MeetingSharePicker> picker = button->picker();
    // Looks the checkbox up by name on each use, so the checks do not depend on a checkbox pointer
    // surviving an update.
    const auto box = [&](const char *name) { return picker->checkbox(QString::fromLatin1(name)); };
    // Note 7 is still processing, so it cannot be ticked yet; this is the starting point for the
    // change further down.
    ASSERT_FALSE(box("meeting-share-minute-7")->options().enabled);
    QTest::mouseClick(box("meeting-share-option-recording"), Qt::LeftButton);
    QTest::mouseClick(box("meeting-share-minute-8"), Qt::LeftButton);
    // Confirms that the click reached the model. Without this, the later check that note 8 lost
    // its tick would prove nothing.
    ASSERT_TRUE(picker->model().isMinutesSelected(QCborValue(QStringLiteral("t-8"))));

    // Nothing the picker shows changed (a note's text did): it is left as it is.
    MeetingShareButton::Inputs same = first;
    // Only the copy is edited: index 1 is note 8, whose status, name and ids stay as they were.
    same.templateNotes[1].markdownContent = QStringLiteral("## 新内容");
    button->setInputs(same);
    QTest::qWait(10);
    ASSERT_EQ(button->picker(), picker.data());
    EXPECT_TRUE(box("meeting-share-minute-8")->options().value);

    MeetingShareButton::Inputs next = first;
    // Three things change at once: a translate option appears, note 7 goes from processing to
    // succeeded, and note 8 from succeeded to failed.
    next.hasTranslation = true;
    next.templateNotes = { note(7, QStringLiteral("销售复盘"), MeetingTemplateNoteStatus::succeeded),
                           note(8, QStringLiteral("周报"), MeetingTemplateNoteStatus::failed) };
    button->setInputs(next);
    QTest::qWait(10);
    EXPECT_TRUE(button->isPickerOpen());
    // The same picker object must still be there, since the ticks checked next live in it.
    ASSERT_EQ(button->picker(), picker.data());
    EXPECT_TRUE(box("meeting-share-minute-7")->options().enabled);
    EXPECT_FALSE(box("meeting-share-minute-8")->options().value);
    EXPECT_TRUE(box("meeting-share-option-recording")->options().value);
    ASSERT_NE(box("meeting-share-option-translate"), nullptr);

    QTest::mouseClick(box("meeting-share-minute-7"), Qt::LeftButton);
    QTest::mouseClick(picker->findChild<VexoButton *>(QStringLiteral("meeting-share-confirm")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared.has_value(); }, 2000));
    // The recording tick made before the update is still in the result, next to the default
    // detailed summary.
    EXPECT_EQ(shared->modules, (QList<MeetingShareModule> { MeetingShareModule::detailedSummary, MeetingShareModule::recording }));
    // "default" was there without a click, "t-7" was ticked after the update, and "t-8" is gone
    // because its note failed. The list comparison also fixes the order.
    EXPECT_EQ(shared->summaryTemplates, (QList<QCborValue> { QCborValue(QStringLiteral("default")), QCborValue(QStringLiteral("t-7")) }));

    // The next opening starts afresh, with the options the last inputs gave.
    QTest::qWait(30);
    // Reopening is done after a short wait, so the picker found next is the new one and not the
    // one that was closing.
    button->openPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->picker() != nullptr; }, 2000));
    EXPECT_FALSE(button->picker()->model().isModuleSelected(MeetingShareModule::recording));
    EXPECT_NE(button->picker()->checkbox(QStringLiteral("meeting-share-option-translate")), nullptr);
}

// Leaving the recordings for another section closes the picker without sharing; a change that
// stays on the recordings keeps it open.
TEST_F(MeetingDetailDialogsTest, TheSharePickerClosesWhenTheShellLeavesTheRecordings)
{
    // Both "calendar", the starting value, and "meeting" count as staying on the recordings, so
    // moving between them must not close the picker. "home" is outside them.
    auto navigation = std::make_shared<StateHolder<QString>>(QStringLiteral("calendar"));
    int shares = 0;
    auto *button = new MeetingShareButton({ .onShare = [&](const MeetingShareSelection &) { ++shares; },
                                            .shellNavigation = navigation },
                                          window.get());
    window->layout()->addWidget(button);
    QTest::qWait(20);
    button->openPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->popover()->panel() != nullptr; }, 2000));
    navigation->setState(QStringLiteral("meeting"));
    QTest::qWait(20);
    EXPECT_TRUE(button->isPickerOpen());
    navigation->setState(QStringLiteral("home"));
    // Read straight after the state change with no event loop in between: the open flag drops at
    // once, while the panel itself may go a little later, hence the wait below.
    EXPECT_FALSE(button->isPickerOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->popover()->panel() == nullptr; }, 2000));
    // Closing by navigation must not pass for a confirmation.
    EXPECT_EQ(shares, 0);
}

// The picker stands on the popover's elevated surface in both styles, not on the page behind.
TEST_F(MeetingDetailDialogsTest, TheSharePickerDrawsThePopoverSurface)
{
    for (const VexoBrightness style : { VexoBrightness::light, VexoBrightness::dark }) {
        // Replaces the fixture's light window, or the one from the previous round, because each
        // style needs a theme scope of its own.
        window = std::make_unique<QWidget>();
        window->resize(600, 700);
        new QVBoxLayout(window.get());
        auto *scope = new VexoThemeScope(window.get(), VexoTheme::build(style, VexoThemeStyle::classic, nullptr));
        window->show();
        auto *button = new MeetingShareButton({}, window.get());
        window->layout()->addWidget(button);
        static_cast<QVBoxLayout *>(window->layout())->addStretch(1);
        QTest::qWait(20);
        button->openPicker();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->popover()->panel() != nullptr; }, 2000));
        auto *picker = window->findChild<QWidget *>(QStringLiteral("meeting-share-content-picker"));
        ASSERT_NE(picker, nullptr);
        QTest::qWait(20);
        const QImage shot = picker->grab().toImage();
        // The expected colour comes from the theme in use, so the check holds for both styles
        // without fixed colour values.
        const QColor fill = scope->theme().colors.backgroundElevated.toQColor();
        // Inside the border, beside the texts: the panel's own fill.
        const QColor inside = shot.pixelColor(6, shot.height() / 2);
        // Alpha is checked on its own because QColor::rgb() drops it and returns an opaque value;
        // a see-through fill of the right colour would pass the next check alone.
        EXPECT_EQ(inside.alpha(), 255) << int(style);
        EXPECT_EQ(inside.rgb(), fill.rgb()) << int(style);
        // The pictures are for looking at only; no expectation depends on them.
        QDir().mkpath(QDir::tempPath() + QStringLiteral("/shots/list_detail"));
        window->grab().save(QDir::tempPath() + QStringLiteral("/shots/list_detail/share_picker_")
                            + (style == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral(".png"));
        window.reset();
    }
}

TEST_F(MeetingDetailDialogsTest, ABusyShareButtonOpensNothing)
{
    auto *button = new MeetingShareButton({ .busy = true }, window.get());
    window->layout()->addWidget(button);
    // Calls the method directly instead of clicking, so it is the busy state inside openPicker()
    // that is tested and not just a disabled button.
    button->openPicker();
    // An opening may show up only after the event loop has run, so checking at once could miss it.
    QTest::qWait(20);
    EXPECT_FALSE(button->isPickerOpen());
    EXPECT_TRUE(button->button()->options().loading);
}

TEST_F(MeetingDetailDialogsTest, TheIdentityDialogSendsTheTrimmedTextAndKeepsItAfterAFailure)
{
    QStringList sent;
    // Acts as the gate for the save. While it is empty the coroutine keeps sleeping and the dialog
    // stays in its submitting state; filling it lets the save end with that result.
    std::optional<MeetingActionResult> next;
    // Empty means the dialog has not finished at all, which a plain bool could not tell apart from
    // finishing without a save.
    std::optional<bool> closed;
    auto *dialog = new MeetingInsightIdentityDialog(
        [&](QString text) -> QCoro::Task<MeetingActionResult> {
            sent.append(text);
            while (!next)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Takes the result and empties the gate again, so the next save has to be given a
            // result of its own.
            co_return *std::exchange(next, std::nullopt);
        },
        [&](bool saved) { closed = saved; }, window.get());
    window->layout()->addWidget(dialog);
    VexoButton *apply = dialog->panel()->primaryButton();
    ASSERT_NE(apply, nullptr);

    typeInto(dialog->field(), QStringLiteral("   "));
    EXPECT_FALSE(apply->isInteractive()); // spaces only
    EXPECT_EQ(apply->drawOpacity(), kVexoOpacityInactive);
    // submit() is called past the button, so it has to refuse blank text itself and not rely on
    // the button being off.
    dialog->submit();
    EXPECT_TRUE(sent.isEmpty());

    typeInto(dialog->field(), QStringLiteral("  产品负责人\n关注进度  "));
    EXPECT_TRUE(apply->isInteractive());
    EXPECT_EQ(apply->drawOpacity(), 1.0);
    dialog->submit();
    dialog->submit(); // a second apply while the first runs does nothing
    EXPECT_TRUE(dialog->submitting());
    // One entry proves two things: the second submit() started no save, and the text was trimmed
    // at its ends only, with the inner line break kept. No wait is needed because a QCoro task
    // runs up to its first suspension as soon as it is called.
    EXPECT_EQ(sent, QStringList { QStringLiteral("产品负责人\n关注进度") });
    // While a save runs the dialog offers no way out through its own buttons: the secondary one is
    // off and the close button is hidden.
    EXPECT_FALSE(dialog->panel()->secondaryButton()->isInteractive());
    EXPECT_EQ(dialog->panel()->secondaryButton()->drawOpacity(), kVexoOpacityInactive);
    EXPECT_FALSE(dialog->panel()->closeButton()->isVisible());

    next = MeetingActionResult::failure(QStringLiteral("服务繁忙"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->submitting(); }, 2000));
    // A failure must leave the dialog open, so the closing callback has not run.
    EXPECT_FALSE(closed.has_value());
    EXPECT_EQ(dialog->saveError(), QStringLiteral("服务繁忙"));
    auto *banner = dialog->findChild<VexoBanner *>(QStringLiteral("meeting-insight-identity-error"));
    ASSERT_NE(banner, nullptr);
    // The field still holds the text as typed, outer spaces included; trimming applies to what is
    // sent and does not write back.
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("  产品负责人\n关注进度  "));
    typeInto(dialog->field(), QStringLiteral("产品负责人"));
    EXPECT_TRUE(dialog->saveError().has_value()); // editing keeps the banner; the next apply hides it

    // Filled before submit() this time, so the save passes the gate without sleeping. The old
    // error must be gone as soon as submit() returns.
    next = MeetingActionResult::success();
    dialog->submit();
    EXPECT_FALSE(dialog->saveError().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 2000));
    EXPECT_TRUE(*closed);
}

TEST_F(MeetingDetailDialogsTest, TheIdentityDialogIsNotDismissedByTheBarrier)
{
    std::optional<bool> result;
    VexoDialogRoute *route = showMeetingInsightIdentityDialog(
        window.get(), [](QString) -> QCoro::Task<MeetingActionResult> { co_return MeetingActionResult::success(); },
        [&](bool saved) { result = saved; });
    ASSERT_NE(route, nullptr);
    EXPECT_FALSE(route->barrierDismissible());
    // The point (2, 2) lies in the route's corner, away from the dialog panel, so the click lands
    // on the barrier.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::qWait(20);
    EXPECT_FALSE(route->isClosed());
    // Closing the route without a save still reports once to the callback, with false.
    route->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_FALSE(*result);
}

// The speaker dialog lists each candidate as a person: avatar in the tone of its kind, name, where it
// comes from, the sentence's own speaker selected. A tap saves that speaker; the rows wait meanwhile.
TEST_F(MeetingDetailDialogsTest, TheSpeakerDialogListsCandidatesAsPeopleAndSavesThePickedOne)
{
    MessageFacility facility;
    const S s = S::of(facility);
    // One row per kind of origin: CURRENT_USER gives the brand tone, CUSTOM_IN_RECORDING neutral
    // and VOICEPRINT soft. The initial is upper-cased, so "alice" shows "A". Only spk-2 is
    // selected, as it is the segment's speaker.
    const struct
    {
        MeetingSpeakerCandidate candidate;
        QString source;
        VexoAvatarTone tone;
        QString initial;
        bool selected;
    } cases[] = {
        {{QStringLiteral("me"), QStringLiteral("我"), {}, QStringLiteral("CURRENT_USER")},
         s.meetingSpeakerSourceParticipant(), VexoAvatarTone::brand, QStringLiteral("我"), false},
        {{QStringLiteral("spk-2"), QStringLiteral("alice"), {}, QStringLiteral("CUSTOM_IN_RECORDING")},
         s.meetingSpeakerSourceUserCreated(), VexoAvatarTone::neutral, QStringLiteral("A"), true},
        {{QStringLiteral("spk-9"), QStringLiteral("张总"), {}, QStringLiteral("VOICEPRINT")},
         s.meetingSpeakerSourceRecognized(), VexoAvatarTone::soft, QStringLiteral("张"), false},
        // A speaker the server has not named yet shows "?" whatever name it carries.
        {{QStringLiteral("UserId-12"), QStringLiteral("Bob"), {}, QStringLiteral("VOICEPRINT")},
         s.meetingSpeakerSourceRecognized(), VexoAvatarTone::soft, QStringLiteral("?"), false},
    };
    MeetingSpeakerListResult listed;
    for (const auto &c : cases)
        listed.speakers.append(c.candidate);
    MeetingTranscriptSegment segment;
    segment.segmentId = QStringLiteral("seg-2");
    segment.speakerId = QStringLiteral("spk-2");
    // Differs from the candidate's name "alice" on purpose of the check: the row is selected by
    // matching speaker id, not by name.
    segment.speakerName = QStringLiteral("发言人 2");
    std::optional<MeetingActionResult> next;
    QList<MeetingSpeakerCandidate> updated;
    std::optional<MeetingSpeakerEditResult> saved;
    MeetingSpeakerDialog::Services services;
    // The list is captured by value, so the callback holds its own copy and answers at once.
    services.load = [listed](QString) -> QCoro::Task<MeetingSpeakerListResult> { co_return listed; };
    services.update = [&](QString, QString, MeetingSpeakerCandidate speaker, bool) -> QCoro::Task<MeetingActionResult> {
        updated.append(speaker);
        while (!next)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return *std::exchange(next, std::nullopt);
    };
    auto *dialog = new MeetingSpeakerDialog(QStringLiteral("m-1"), segment, services,
                                            [&](const MeetingSpeakerEditResult &result) { saved = result; },
                                            window.get());
    window->layout()->addWidget(dialog);
    // Gives null until the list has loaded, which is what the wait below relies on.
    const auto row = [dialog](const QString &id) {
        return dialog->findChild<VexoCompactContactRow *>(QStringLiteral("meeting-speaker-candidate-") + id);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(QStringLiteral("me")) != nullptr; }, 2000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.candidate.kind.toStdString());
        VexoCompactContactRow *person = row(c.candidate.speakerId);
        ASSERT_NE(person, nullptr);
        EXPECT_EQ(person->nameText()->text(), c.candidate.speakerName);
        ASSERT_NE(person->detailText(), nullptr);
        EXPECT_EQ(person->detailText()->text(), c.source);
        auto *avatar = qobject_cast<MeetingSpeakerAvatar *>(person->avatar());
        ASSERT_NE(avatar, nullptr);
        // A reference avatar with the same name, size and tone supplies the expected fill, so no
        // colour is written down here. It lives on the stack and is destroyed at the end of each
        // round, before its parent window.
        const VexoAvatar expected({c.candidate.speakerName, VexoAvatarSize::sm, c.tone}, window.get());
        EXPECT_EQ(avatar->letterAvatar()->fillColor(), expected.fillColor());
        EXPECT_EQ(avatar->letterAvatar()->initialsText()->text(), c.initial);
        EXPECT_EQ(person->isHighlighted(), c.selected);
        EXPECT_TRUE(person->isInteractive());
    }

    VexoCompactContactRow *picked = row(QStringLiteral("spk-9"));
    QTest::mouseClick(picked, Qt::LeftButton, {}, picked->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updated.isEmpty(); }, 2000));
    EXPECT_EQ(updated.first().speakerId, QStringLiteral("spk-9"));
    // The save is held at the gate here, so the rows must refuse taps. A row that is no longer
    // found counts as refusing too, which allows for a list that is taken down while saving.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(std::begin(cases), std::end(cases), [&](const auto &c) {
                const VexoCompactContactRow *person = row(c.candidate.speakerId);
                return !person || person->isInteractive();
            });
        },
        2000))
        << "a row takes taps while saving";
    next = MeetingActionResult::success();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 2000));
    EXPECT_EQ(saved->selected.speakerId, QStringLiteral("spk-9"));
    // The whole run must have sent exactly one update.
    EXPECT_EQ(updated.size(), 1);
}

TEST_F(MeetingDetailDialogsTest, TheSpeakerDialogsApplyButtonLooksOffUntilANameIsTypedAndThenApplies)
{
    MeetingTranscriptSegment segment;
    segment.segmentId = QStringLiteral("seg-1");
    segment.speakerId = QStringLiteral("spk-1");
    segment.speakerName = QStringLiteral("发言人 1");
    QStringList added;
    MeetingSpeakerDialog::Services services;
    services.load = [](QString) -> QCoro::Task<MeetingSpeakerListResult> { co_return MeetingSpeakerListResult{}; };
    // Records the name and returns a default result; the test looks only at whether and with what
    // the add was called.
    services.add = [&](QString, QString name) -> QCoro::Task<MeetingSpeakerCandidateResult> {
        added.append(name);
        co_return MeetingSpeakerCandidateResult{};
    };
    services.update = [](QString, QString, MeetingSpeakerCandidate, bool) -> QCoro::Task<MeetingActionResult> {
        co_return MeetingActionResult::success();
    };
    auto *dialog = new MeetingSpeakerDialog(QStringLiteral("m-1"), segment, services, [](const MeetingSpeakerEditResult &) {},
                                            window.get());
    window->layout()->addWidget(dialog);
    VexoButton *apply = dialog->applyButton();
    // The name cases start once loading has ended, so the button's state depends on the typed name
    // alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->loading(); }, 2000));
    struct Case { QString typed; bool on; };
    // The order matters: the button has to go off, on, off and on again, so a state that sticks
    // after the first change is caught. The last case leaves "Bob" in the field for the click that
    // follows.
    const Case cases[] = {{QString(), false}, {QStringLiteral("   "), false}, {QStringLiteral("Alice"), true},
                          {QString(), false}, {QStringLiteral("Bob"), true}};
    auto *line = qobject_cast<QLineEdit *>(dialog->nameField()->editor());
    ASSERT_NE(line, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Selecting all and pressing Backspace clears the previous case through key events, as a
        // user would; an empty case then types nothing more.
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, c.typed);
        EXPECT_EQ(apply->isInteractive(), c.on);
        EXPECT_EQ(apply->drawOpacity(), c.on ? 1.0 : kVexoOpacityInactive) << "a button that cannot act looks so";
    }
    QTest::mouseClick(apply, Qt::LeftButton, {}, apply->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.isEmpty(); }, 2000)) << "switched back on, the button applies";
    EXPECT_EQ(added.first(), QStringLiteral("Bob"));
}

TEST_F(MeetingDetailDialogsTest, TheLanguageDialogNeverStartsOnOrPicksTheDisabledLanguage)
{
    // The outer optional tells whether the callback ran, the inner one whether a language was
    // chosen. A cancelled dialog therefore gives a set outer value holding an empty one.
    std::optional<std::optional<T>> closed;
    // The starting language and the disabled one are both zhCN, so the dialog has to move its
    // start elsewhere, here to enUS.
    auto *dialog = new MeetingTranslationLanguageDialog(T::zhCN, T::zhCN, [&](std::optional<T> t) { closed = t; }, window.get());
    window->layout()->addWidget(dialog);
    EXPECT_EQ(dialog->selection(), T::enUS);
    const QList<VexoSingleSelectRow *> rows = dialog->list()->rows();
    ASSERT_EQ(rows.size(), 10);
    // The disabled language is still listed, in its usual first place; it just cannot be chosen.
    EXPECT_EQ(rows.first()->labelText()->text(), meetingTranslationTargetLabel(windowTexts(dialog), T::zhCN));
    // Choosing the disabled language is ignored and the earlier selection stays.
    dialog->choose(T::zhCN);
    EXPECT_EQ(dialog->selection(), T::enUS);
    dialog->choose(T::koKR);
    EXPECT_EQ(dialog->list()->selectedIndex(), 3);
    dialog->confirm();
    // Asserted without a wait: confirm() reports before it returns.
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, T::koKR);
}

TEST_F(MeetingDetailDialogsTest, TheLanguageDialogGivesNoneWhenCancelledAndTheStartWhenConfirmedUnchanged)
{
    std::optional<std::optional<T>> result;
    VexoDialogRoute *route = showMeetingTranslationLanguageDialog(window.get(), T::jaJP, std::nullopt,
                                                                  [&](std::optional<T> t) { result = t; });
    route->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_FALSE(result->has_value());

    // Cleared so that the wait after the second opening cannot be met by the first result.
    result.reset();
    route = showMeetingTranslationLanguageDialog(window.get(), T::jaJP, std::nullopt, [&](std::optional<T> t) { result = t; });
    auto *confirm = route->findChild<VexoButton *>(QStringLiteral("meeting-translation-language-confirm"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_EQ(*result, T::jaJP);
}

TEST(MeetingTranslationLabels, DirectionsFailuresAndResolvedTargets)
{
    const MessageFacility texts;
    const S s = S::of(texts);
    // When the wanted target equals the source language, the target changes: zhCN falls back to
    // enUS, and enUS itself falls back to zhCN. With no known source there is no clash and the
    // target is kept.
    EXPECT_EQ(meetingTranslationResolvedTarget(T::zhCN, T::zhCN), T::enUS);
    EXPECT_EQ(meetingTranslationResolvedTarget(T::enUS, T::enUS), T::zhCN);
    EXPECT_EQ(meetingTranslationResolvedTarget(std::nullopt, T::arAE), T::arAE);
    EXPECT_EQ(meetingTranslationDirectionLabel(s, T::enUS, std::nullopt),
              s.meetingTranslationSourceAuto() + QStringLiteral(" → ") + s.meetingTranslationLangEn());
    // The target comes first in the arguments but last in the label, so jaJP with a detected zhCN
    // reads from Chinese to Japanese.
    EXPECT_EQ(meetingTranslationDirectionLabel(s, T::jaJP, T::zhCN),
              s.meetingTranslationDetectedPrefix() + s.meetingTranslationLangZh() + QStringLiteral(" → ") + s.meetingTranslationLangJa());
    // A blank detail, or one that only repeats the general failure text, gives the plain title.
    // Another detail is trimmed and then put into the title.
    EXPECT_EQ(meetingTranslationErrorBannerTitle(s, QStringLiteral("  ")), s.meetingTranslationFailed());
    EXPECT_EQ(meetingTranslationErrorBannerTitle(s, s.meetingTranslationFailed()), s.meetingTranslationFailed());
    EXPECT_EQ(meetingTranslationErrorBannerTitle(s, QStringLiteral(" 超时 ")), s.meetingTranslationFailedWithDetail(QStringLiteral("超时")));
    EXPECT_EQ(meetingTranslationLabeled(s, std::nullopt), s.meetingTranslationLabel());
    EXPECT_EQ(meetingTranslationLabeled(s, T::enUS), s.meetingTranslationLabeledEn());
}

} // namespace
} // namespace vexo
