/*
 * Checks what the recording top bar and the blocking panel show for a given state, and what their
 * buttons do. The tests hand a whole state struct to setState() and then read texts, visibility,
 * geometry or counters, because the widgets are driven by replacing the state and not by single
 * setters. Button callbacks on the fixtures only count taps, so an inert button shows as a counter
 * that stands still. A paint counter further down makes sure that handing over the same state
 * again costs no repaint.
 */
#include "tests/ui/record/record_dialog_support.h"
#include "theme/vexo_theme_scope.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_blocking_panel.h"
#include "widgets/record/meeting_record_desktop_top_bar.h"

#include <QHash>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::RecordDialogWindow;

// The usual running state. Tests take a copy and change the one or two fields they are about, so a
// difference in the bar can be traced to those fields.
MeetingRecordTopBarState topBarRecording()
{
    MeetingRecordTopBarState state;
    state.isRecording = true;
    state.showSystemAudioIndicator = true;
    state.durationText = QStringLiteral("00:12:05");
    state.startedAtText = QStringLiteral("14:05");
    state.selectedInputDevice = AudioInputDevice{QStringLiteral("usb"), QStringLiteral("USB Mic")};
    return state;
}

class RecordTopBarTest : public ::testing::Test
{
protected:
    // The bar belongs to the fixture's window, which deletes it; the returned pointer is only for
    // looking at it. No title (nullopt) means a recording without a schedule entry. The state is
    // still the default one, so a test calls setState() itself.
    MeetingRecordDesktopTopBar *makeBar(std::optional<QString> title)
    {
        MeetingRecordDesktopTopBar::Options options;
        options.title = std::move(title);
        options.levels = levels.get();
        options.onSelectMicInput = [this] { ++micTaps; };
        options.onPauseOrResume = [this] { ++pauseTaps; };
        options.onStop = [this] { ++stopTaps; };
        auto *bar = new MeetingRecordDesktopTopBar(nullptr, std::move(options), ui.window.get());
        // Roomy enough for the bar's contents; a test that measures vertical positions resizes it
        // to its own size hint.
        bar->setGeometry(0, 0, 1000, 160);
        bar->show();
        return bar;
    }

    RecordDialogWindow ui;
    std::unique_ptr<VoiceprintLevels> levels = createVoiceprintLevelsNotifier();
    int micTaps = 0;
    int pauseTaps = 0;
    int stopTaps = 0;
};

// Elapsed time is given in milliseconds and cut down to whole seconds: 3,599,999 is 3,599 full
// seconds and reads 00:59:59, not 01:00:00. A negative value reads as zero. 21,600,000 is six
// hours.
TEST(RecordTopBarTexts, ElapsedTimeAndMicrophoneLabel)
{
    EXPECT_EQ(meetingRecordElapsedText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(meetingRecordElapsedText(-5), QStringLiteral("00:00:00"));
    EXPECT_EQ(meetingRecordElapsedText(3'599'999), QStringLiteral("00:59:59"));
    EXPECT_EQ(meetingRecordElapsedText(21'600'000), QStringLiteral("06:00:00"));

    // The texts can be had without a window too, which keeps this test free of widgets.
    const S s = windowTexts(nullptr);
    const AudioInputDevice usb{QStringLiteral("usb"), QStringLiteral("USB Mic")};
    EXPECT_EQ(meetingMicInputSelectLabel(s, {}, std::nullopt), s.meetingMicInputSelect());
    // A selected device that the list does not hold keeps the label it came with.
    EXPECT_EQ(meetingMicInputSelectLabel(s, {}, usb), s.meetingMicInputLabeled(QStringLiteral("USB Mic")));
    // The list's newer label wins; a blank one falls back to the prompt.
    EXPECT_EQ(meetingMicInputSelectLabel(s, {{QStringLiteral("usb"), QStringLiteral(" Desk USB ")}}, usb),
              s.meetingMicInputLabeled(QStringLiteral("Desk USB")));
    // The blank label from the list wins over the device's own "USB Mic"; it does not fall back to
    // it.
    EXPECT_EQ(meetingMicInputSelectLabel(s, {{QStringLiteral("usb"), QStringLiteral("  ")}}, usb),
              s.meetingMicInputSelect());
}

// The start time's pattern by the window's language: the month-day form for Chinese and Japanese only.
TEST(RecordTopBarTexts, TheStartTimePatternFollowsTheLanguage)
{
    for (const char *locale : {"zh_CN", "zh_HK", "ja_JP"})
        EXPECT_EQ(meetingRecordStartedAtPattern(QString::fromLatin1(locale)), QStringLiteral("M月d日 HH:mm")) << locale;
    for (const char *locale : {"en_US", "ar_AE", "ko_KR", "th_TH", "vi_VN", "es_MX", "id_ID", "fil_PH"})
        EXPECT_EQ(meetingRecordStartedAtPattern(QString::fromLatin1(locale)), QStringLiteral("MMM d, HH:mm")) << locale;
}

// The bar keeps the shell's side margins, so its title lines up with the tabs and the transcript
// below, and the control inset above and below.
TEST_F(RecordTopBarTest, TitleSitsAtTheShellMargins)
{
    MeetingRecordDesktopTopBar *bar = makeBar(QStringLiteral("Weekly sync"));
    bar->setState(topBarRecording());
    // makeBar() gives a fixed height. At its natural height the bar has no spare room that could
    // push the title away from the top inset.
    bar->resize(1000, bar->sizeHint().height());
    QCoreApplication::processEvents();
    const QLabel *title = nullptr;
    // The title's label is found by its text, since its position is needed and titleText() gives
    // only the words.
    for (const QLabel *label : bar->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Weekly sync"))
            title = label;
    ASSERT_NE(title, nullptr);
    const VexoSpaceMetrics space = vexoSpace(bar);
    const QPoint at = title->mapTo(bar, QPoint());
    EXPECT_EQ(at.x(), int(space.sectionDefault()));
    EXPECT_EQ(at.y(), int(space.insetControl()));
    // Positions are mapped into the bar because the button may sit inside nested widgets.
    // QRect::right() is the last pixel inside, so one is added: a button at x 880 with width 100
    // has right() 979, which leaves a margin of 20 in a bar of 1000.
    const QRect stop(bar->stopButton()->mapTo(bar, QPoint()), bar->stopButton()->size());
    EXPECT_EQ(bar->width() - (stop.right() + 1), int(space.sectionDefault()));
}

// In the dark style the microphone select's icons take the label's colour; their own dark ink
// would vanish on the bar.
TEST(RecordTopBarDarkTest, TheMicrophoneIconsAreTintedLikeTheirLabel)
{
    RecordDialogWindow dark(VexoBrightness::dark);
    std::unique_ptr<VoiceprintLevels> levels = createVoiceprintLevelsNotifier();
    MeetingRecordDesktopTopBar::Options options;
    options.levels = levels.get();
    options.onSelectMicInput = [] {};
    auto *bar = new MeetingRecordDesktopTopBar(nullptr, std::move(options), dark.window.get());
    bar->setGeometry(0, 0, 1000, 160);
    bar->show();
    bar->setState(topBarRecording());
    // Read through the bar, so the colour comes from the dark theme of the window it sits in.
    const QColor expected = vexo(bar).textSecondary.toQColor();
    // Counted so that the test cannot pass by finding no icons and checking nothing.
    int icons = 0;
    for (const VexoIcon *icon : bar->micSelect()->findChildren<VexoIcon *>()) {
        SCOPED_TRACE(icon->asset().toStdString());
        // An icon without a tint would be drawn in its own ink; this also guards the access on the
        // next line.
        ASSERT_TRUE(icon->effectiveTint().has_value());
        EXPECT_EQ(icon->effectiveTint()->toQColor(), expected);
        ++icons;
    }
    EXPECT_EQ(icons, 2); // the microphone and the chevron
}

// A title of spaces only counts as none: the bar shows the general recording title and no linked
// badge. A real title is trimmed, " Weekly sync " to "Weekly sync", and brings the badge. The
// heading, the pause button's label and the waveform then follow the state from recording to
// paused to not started.
TEST_F(RecordTopBarTest, TitleAndBadgeFollowTheScheduleTitle)
{
    const S s = windowTexts(ui.window.get());
    MeetingRecordDesktopTopBar *untitled = makeBar(QStringLiteral("   "));
    untitled->setState(topBarRecording());
    EXPECT_EQ(untitled->titleText(), s.meetingRecordingTitle());
    EXPECT_FALSE(untitled->linkedBadgeShown());
    // Paused is its own flag and not just the absence of recording, so both flags have to change
    // together.
    MeetingRecordTopBarState paused = topBarRecording();
    paused.isRecording = false;
    paused.isPaused = true;
    untitled->setState(paused);
    EXPECT_EQ(untitled->titleText(), s.meetingRecordingPausedTitle());
    EXPECT_EQ(untitled->pauseButton()->label(), s.meetingResume());

    MeetingRecordDesktopTopBar *titled = makeBar(QStringLiteral(" Weekly sync "));
    titled->setState(topBarRecording());
    EXPECT_EQ(titled->titleText(), QStringLiteral("Weekly sync"));
    EXPECT_TRUE(titled->linkedBadgeShown());
    EXPECT_EQ(titled->pauseButton()->label(), s.meetingPause());
    EXPECT_EQ(titled->timeText(), QStringLiteral("00:12:05"));
    EXPECT_EQ(titled->waveform()->state(), VexoVoiceprintWaveformState::recording);
    // A default state is a recording that has not begun: the pause button turns into the start
    // button and the waveform rests.
    titled->setState({});
    EXPECT_EQ(titled->pauseButton()->label(), s.meetingRecordStartAction());
    EXPECT_EQ(titled->waveform()->state(), VexoVoiceprintWaveformState::idle);
}

TEST_F(RecordTopBarTest, WhileSavingBothButtonsAreInertAndTheMicrophoneSelectHides)
{
    MeetingRecordDesktopTopBar *bar = makeBar(std::nullopt);
    bar->setState(topBarRecording());
    EXPECT_TRUE(bar->micSelect()->isVisible());
    // One tap on each control first, to prove that the callbacks are connected. Without this,
    // counters that stay still later on would say nothing.
    RecordDialogWindow::click(bar->pauseButton());
    RecordDialogWindow::click(bar->stopButton());
    RecordDialogWindow::click(bar->micSelect());
    EXPECT_EQ(pauseTaps, 1);
    EXPECT_EQ(stopTaps, 1);
    EXPECT_EQ(micTaps, 1);

    MeetingRecordTopBarState saving = topBarRecording();
    // The recording flag stays set, so the change in the bar comes from busy alone.
    saving.busy = true;
    bar->setState(saving);
    EXPECT_TRUE(bar->pauseButton()->isDisabled());
    EXPECT_TRUE(bar->stopButton()->isDisabled());
    EXPECT_FALSE(bar->micSelect()->isVisible());
    RecordDialogWindow::click(bar->pauseButton());
    RecordDialogWindow::click(bar->stopButton());
    // Still 1 from the taps before saving; the second round of clicks has added nothing.
    EXPECT_EQ(pauseTaps, 1);
    EXPECT_EQ(stopTaps, 1);
}

// shownLabel() is the text as drawn and label() the text as given, so they differ when a label is
// cut short. The labels change with the state, which is why recording, paused and not started are
// each tried.
TEST_F(RecordTopBarTest, TheButtonsShowTheirWholeLabelsInEveryState)
{
    MeetingRecordDesktopTopBar *bar = makeBar(QStringLiteral("Weekly product sync"));
    MeetingRecordTopBarState paused = topBarRecording();
    paused.isRecording = false;
    paused.isPaused = true;
    for (const MeetingRecordTopBarState &state : {topBarRecording(), paused, MeetingRecordTopBarState{}}) {
        bar->setState(state);
        RecordDialogWindow::settle();
        for (VexoButton *button : {bar->pauseButton(), bar->stopButton()})
            EXPECT_EQ(button->shownLabel(), button->label());
    }
}

// While the microphone is being switched the select stays visible with the device's name and a
// spinner, unlike during saving, when it is hidden. A tap then must not start a second switch.
TEST_F(RecordTopBarTest, DuringASwitchTheSelectSpinsAndIgnoresTaps)
{
    MeetingRecordDesktopTopBar *bar = makeBar(std::nullopt);
    MeetingRecordTopBarState switching = topBarRecording();
    switching.micSwitching = true;
    bar->setState(switching);
    ASSERT_TRUE(bar->micSelect()->isVisible());
    EXPECT_TRUE(bar->micSelect()->findChild<VexoSpinner *>()->isVisible());
    RecordDialogWindow::click(bar->micSelect());
    EXPECT_EQ(micTaps, 0);
    EXPECT_EQ(bar->micSelectLabel(), windowTexts(bar).meetingMicInputLabeled(QStringLiteral("USB Mic")));
}

// The chip depends on the state being live. When system audio is not available during a recording
// the chip changes its text, so the user learns that this sound is missing.
TEST_F(RecordTopBarTest, TheSystemAudioChipShowsOnlyWhileLive)
{
    const S s = windowTexts(ui.window.get());
    MeetingRecordDesktopTopBar *bar = makeBar(std::nullopt);
    bar->setState({});
    EXPECT_FALSE(bar->systemAudioChipShown());
    MeetingRecordTopBarState state = topBarRecording();
    bar->setState(state);
    EXPECT_TRUE(bar->systemAudioChipShown());
    EXPECT_EQ(bar->systemAudioChipText(), s.meetingSystemAudioLabel());
    state.systemAudioAvailable = false;
    bar->setState(state);
    EXPECT_EQ(bar->systemAudioChipText(), s.meetingSystemAudioUnavailableLabel());
}

// Counts the paints each widget of a tree receives.
class TreePaints : public QObject
{
public:
    // Watches the root and the descendants that exist at this moment. A widget added later is not
    // counted, so the counter is created after the bar has settled.
    explicit TreePaints(QWidget *root)
    {
        root->installEventFilter(this);
        for (QWidget *child : root->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        // The event is passed on, so watching does not change how the widgets paint.
        return false;
    }
    [[nodiscard]] int total() const
    {
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }
    // Names the painted widgets with their counts for the failure message, where a bare total
    // would not say what to look for.
    [[nodiscard]] QString names() const
    {
        QStringList shown;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            shown << QString::fromLatin1(it.key()->metaObject()->className()) + QLatin1Char('=') + QString::number(it.value());
        return shown.join(QLatin1Char(' '));
    }
    // Keyed by pointer, and names() reads the class through it, so the widgets must still be alive
    // when it is called.
    QHash<QObject *, int> counts;
};

// While recording the page hands the bar its state several times a second: what is unchanged
// repaints nothing, and the running time repaints its own text, not the microphone select or the
// buttons.
TEST_F(RecordTopBarTest, AStateHandedAgainRepaintsOnlyWhatChanged)
{
    MeetingRecordDesktopTopBar *bar = makeBar(std::nullopt);
    MeetingRecordTopBarState state = topBarRecording();
    bar->setState(state);
    // Paints caused by showing the bar and by its first state have to be over before counting
    // starts.
    RecordDialogWindow::settle();
    RecordDialogWindow::settle();
    VexoMonoLabel *time = nullptr;
    // The bar has several labels; the one that shows the running time is recognised by its text,
    // so this must happen before the time changes.
    for (VexoMonoLabel *label : bar->findChildren<VexoMonoLabel *>())
        if (label->text() == state.durationText)
            time = label;
    ASSERT_NE(time, nullptr);

    TreePaints same(bar);
    // Settling after each refresh makes every one of them visible to the counter. Several updates
    // in a row would be merged by Qt into one paint.
    for (int refresh = 0; refresh < 5; ++refresh) {
        bar->setState(state);
        RecordDialogWindow::settle();
    }
    EXPECT_EQ(same.total(), 0) << same.names().toStdString();

    // A fresh counter, so only the paints caused by the new time are seen.
    TreePaints ticked(bar);
    state.durationText = QStringLiteral("00:12:06");
    bar->setState(state);
    RecordDialogWindow::settle();
    // value() gives 0 for a widget that never painted, so a control missing from the table passes
    // the checks below as it should.
    EXPECT_GT(ticked.counts.value(time), 0);
    EXPECT_EQ(ticked.counts.value(bar->micSelect()), 0);
    EXPECT_EQ(ticked.counts.value(bar->pauseButton()), 0);
    EXPECT_EQ(ticked.counts.value(bar->stopButton()), 0);
}

class RecordBlockingPanelTest : public ::testing::Test
{
protected:
    MeetingRecordBlockingPanel *makePanel()
    {
        // onPrimary is left empty, while the other two callbacks count. A primary button that
        // opens the privacy settings therefore shows up in settingsOpened and nowhere else.
        auto *panel = new MeetingRecordBlockingPanel(nullptr,
                                                     {.openPrivacySettings = [this] { ++settingsOpened; },
                                                      .onPrimary = {}, .onSecondary = [this] { ++secondaryTaps; }},
                                                     ui.window.get());
        panel->setGeometry(ui.window->rect());
        panel->show();
        return panel;
    }

    RecordDialogWindow ui;
    int settingsOpened = 0;
    int secondaryTaps = 0;
};

// Finalizing and handoff offer no second button, as there is nothing for the user to call off; the
// other four kinds do. The primary button is there for every kind, but handoff gives it an object
// name of its own.
TEST_F(RecordBlockingPanelTest, EachKindHasItsCopyAndButtons)
{
    const S s = windowTexts(ui.window.get());
    struct Case
    {
        MeetingRecordBlockingKind kind;
        QString title;
        bool secondary;
    } cases[] = {
        {MeetingRecordBlockingKind::finalizing, s.meetingFinalizingTitle(), false},
        {MeetingRecordBlockingKind::handoff, s.meetingHandoffTitle(), false},
        {MeetingRecordBlockingKind::audioStartFailed, s.meetingAudioStartFailedTitle(), true},
        {MeetingRecordBlockingKind::permissionDenied, s.meetingPermissionDeniedTitle(), true},
        {MeetingRecordBlockingKind::localStartBlocked, s.meetingLocalStartBlockedTitle(), true},
        {MeetingRecordBlockingKind::localSavePaused, s.meetingLocalSavePausedTitle(), true},
    };
    MeetingRecordBlockingPanel *panel = makePanel();
    for (const Case &c : cases) {
        const bool finalizing = c.kind == MeetingRecordBlockingKind::finalizing;
        // One panel goes through all the kinds in turn, so a button or text left over from the
        // kind before would be noticed.
        panel->setState({c.kind, finalizing, !finalizing, std::nullopt});
        RecordDialogWindow::settle();
        // The copy is checked against the expected title first, and the panel against the copy
        // after that, which tells a wrong text from a text that is not shown.
        const MeetingRecordBlockingCopy copy = meetingRecordBlockingCopy(s, c.kind);
        EXPECT_EQ(copy.title, c.title);
        EXPECT_TRUE(panel->shownTexts().contains(c.title)) << c.title.toStdString();
        ASSERT_NE(panel->primaryButton(), nullptr);
        EXPECT_EQ(panel->primaryButton()->label(), copy.primaryLabel);
        EXPECT_EQ(panel->secondaryButton() != nullptr, c.secondary) << c.title.toStdString();
        EXPECT_EQ(panel->primaryButton()->objectName(), c.kind == MeetingRecordBlockingKind::handoff
                                                            ? QStringLiteral("meeting-record-handoff-close")
                                                            : QStringLiteral("meeting-record-blocking-primary"));
    }
}

TEST_F(RecordBlockingPanelTest, EveryLineOfALongMessageAndEveryButtonLabelShows)
{
    MeetingRecordBlockingPanel *panel = makePanel();
    // Narrow enough that every message needs more than one line.
    panel->setGeometry(0, 0, 320, 700);
    for (const MeetingRecordBlockingKind kind : {MeetingRecordBlockingKind::audioStartFailed,
                                                 MeetingRecordBlockingKind::localStartBlocked,
                                                 MeetingRecordBlockingKind::localSavePaused}) {
        panel->setState({kind, false, true, std::nullopt});
        RecordDialogWindow::settle();
        const QString message = meetingRecordBlockingCopy(windowTexts(panel), kind).message;
        VexoText *shown = nullptr;
        // Visibility is asked for as well, so that a hidden text with the same words is not the
        // one measured.
        for (VexoText *text : panel->findChildren<VexoText *>())
            if (text->text() == message && text->isVisible())
                shown = text;
        ASSERT_NE(shown, nullptr) << message.toStdString();
        // Makes sure that the message really wraps at this width; with a single line the height
        // check below would prove little.
        ASSERT_GT(shown->lineCountForWidth(shown->width()), 1) << message.toStdString();
        // The label must be at least as tall as its wrapped text needs, otherwise the last lines
        // would be cut off.
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << message.toStdString();
        for (VexoButton *button : {panel->primaryButton(), panel->secondaryButton()}) {
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->shownLabel(), button->label());
        }
    }
}

// The primary button stays in place as a progress sign: it shows the loading state and takes no
// clicks, so the user cannot interrupt the saving from here.
TEST_F(RecordBlockingPanelTest, FinalizingShowsOneInertLoadingButton)
{
    MeetingRecordBlockingPanel *panel = makePanel();
    panel->setState({MeetingRecordBlockingKind::finalizing, true, false, std::nullopt});
    RecordDialogWindow::settle();
    EXPECT_TRUE(panel->primaryButton()->options().loading);
    EXPECT_TRUE(panel->primaryButton()->isDisabled());
    EXPECT_EQ(panel->secondaryButton(), nullptr);
}

TEST_F(RecordBlockingPanelTest, AMessageOverrideReplacesOnlyTheMessage)
{
    const S s = windowTexts(ui.window.get());
    MeetingRecordBlockingPanel *panel = makePanel();
    // The last member replaces the kind's standard message. The title, the detail line and the
    // buttons still come from the kind, so a specific cause can be shown without losing the
    // general advice.
    panel->setState({MeetingRecordBlockingKind::audioStartFailed, false, true, QStringLiteral("The device is busy.")});
    RecordDialogWindow::settle();
    const QStringList texts = panel->shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("The device is busy.")));
    EXPECT_FALSE(texts.contains(s.meetingAudioStartFailedMessage()));
    EXPECT_TRUE(texts.contains(s.meetingAudioStartFailedTitle()));
    EXPECT_TRUE(texts.contains(s.meetingAudioStartFailedDetail()));
    EXPECT_EQ(panel->secondaryButton()->label(), s.meetingCancel());
}

// For a denied permission the primary button goes to openPrivacySettings and not to onPrimary,
// which this fixture leaves empty. The secondary button uses the ordinary callback.
TEST_F(RecordBlockingPanelTest, ThePermissionPanelOpensTheSettings)
{
    MeetingRecordBlockingPanel *panel = makePanel();
    panel->setState({MeetingRecordBlockingKind::permissionDenied, false, true, std::nullopt});
    RecordDialogWindow::settle();
    RecordDialogWindow::click(panel->primaryButton());
    RecordDialogWindow::click(panel->secondaryButton());
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(secondaryTaps, 1);
}

} // namespace
} // namespace vexo
