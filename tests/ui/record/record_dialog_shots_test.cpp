/*
 * Opens the recording dialogs, the top bar and the blocking panel with fixed sample data and saves
 * a picture of each in the light and the dark style. Without the folder variable every test is
 * skipped before anything is drawn. A picture is made by building a themed window with English
 * texts, opening or placing the widget in it, and passing it to save(), which waits for movement
 * to end before grabbing. The dialogs are never answered; they go away together with their window.
 */
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/ui/record/record_dialog_support.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_mic_input_device_dialog.h"
#include "widgets/record/meeting_points_insufficient_dialog.h"
#include "widgets/record/meeting_record_blocking_panel.h"
#include "widgets/record/meeting_record_desktop_top_bar.h"
#include "widgets/record/meeting_record_max_duration_dialog.h"
#include "widgets/record/meeting_record_stop_dialog.h"
#include "widgets/record/meeting_recording_compliance_dialog.h"
#include "widgets/record/meeting_resume_behind_server_dialog.h"
#include "widgets/record/meeting_translation_language_dialog.h"

#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::RecordDialogWindow;

// Pictures of every recording dialog, the top bar and the blocking panel in both styles, written
// only when VEXO_RECORD_SHOTS names a folder (for looking at them, not for comparing).
class RecordDialogShots : public ::testing::Test
{
protected:
    // Runs before each test. The skip leaves this function at once and keeps the test body from
    // running, so the folder is created and the texts are loaded only when pictures are wanted.
    void SetUp() override
    {
        folder = qEnvironmentVariable("VEXO_RECORD_SHOTS");
        if (folder.isEmpty())
            GTEST_SKIP() << "VEXO_RECORD_SHOTS not set";
        QDir().mkpath(folder);
        // The texts must be loaded before window() hands the facility to a window. A fixed locale
        // keeps the pictures in English whatever the machine's language is.
        S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    }

    // The tests keep the returned window in a local variable, so it is destroyed before the
    // fixture and the facility it was given.
    std::unique_ptr<RecordDialogWindow> window(VexoBrightness brightness)
    {
        auto ui = std::make_unique<RecordDialogWindow>(brightness);
        new WindowTextsScope(ui->window.get(), facility); // owned by the window
        return ui;
    }
    // The file name is made of the name and the style: "stop" in the light style becomes
    // stop_light.png in the folder. An existing picture of that name is replaced.
    void save(QWidget *widget, const QString &name, VexoBrightness brightness)
    {
        RecordDialogWindow::settle();
        // settle() only works off events already due, while a transition needs real time to pass.
        // Grabbing earlier would catch a dialog halfway through its entrance.
        QTest::qWait(400); // entrance transitions end
        const QString suffix = brightness == VexoBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        // An expectation and not an assertion, so one picture that cannot be written is reported
        // and the rest are still made.
        EXPECT_TRUE(widget->grab().save(QDir(folder).filePath(name + QLatin1Char('_') + suffix + QStringLiteral(".png"))));
    }

    // Set in SetUp() and not empty once a test body runs.
    QString folder;
    MessageFacility facility;
};

TEST_F(RecordDialogShots, EveryDialogInBothStyles)
{
    for (VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        // Stands in for the discard action that the stop and the maximum duration dialogs ask for.
        // No button is pressed here, so its answer plays no part.
        const auto discard = []() -> QCoro::Task<bool> { co_return false; };
        // Each picture gets a window of its own, which is destroyed when the lambda returns. The
        // dialog from one picture therefore cannot show up in the next.
        const auto shoot = [&](const QString &name, const std::function<void(QWidget *)> &open) {
            std::unique_ptr<RecordDialogWindow> ui = window(brightness);
            open(ui->window.get());
            save(ui->window.get(), name, brightness);
        };
        // The answer is dropped on purpose: the dialog stays open for the picture and nobody reads
        // what it would return.
        shoot(QStringLiteral("consent"), [](QWidget *w) { (void)test::recordDialogRun(MeetingRecordingComplianceDialog::show(w, {})); });
        shoot(QStringLiteral("stop"), [&](QWidget *w) { (void)test::recordDialogRun(MeetingRecordStopDialog::show(w, discard)); });
        shoot(QStringLiteral("max_duration"),
              [&](QWidget *w) { (void)test::recordDialogRun(MeetingRecordMaxDurationDialog::show(w, discard)); });
        // This dialog's task returns nothing, while recordDialogRun needs a value to store, so
        // recordDialogAsValue turns its end into one.
        shoot(QStringLiteral("resume_refused"), [](QWidget *w) {
            (void)test::recordDialogRun(test::recordDialogAsValue(
                MeetingResumeBehindServerDialog::show(w, QStringLiteral("The server already holds later audio."))));
        });
        shoot(QStringLiteral("credits"), [](QWidget *w) {
            (void)test::recordDialogRun(MeetingPointsInsufficientDialog::show(w, MeetingPointsInsufficientVariant::creditsInsufficient));
        });
        shoot(QStringLiteral("subscription"), [](QWidget *w) {
            (void)test::recordDialogRun(MeetingPointsInsufficientDialog::show(w, MeetingPointsInsufficientVariant::subscriptionRequired));
        });
        shoot(QStringLiteral("mic_picker"), [](QWidget *w) {
            (void)test::recordDialogRun(MeetingMicInputDeviceDialog::show(
                w, {{QStringLiteral("usb"), QStringLiteral("USB Mic")}, {QStringLiteral("builtin"), QStringLiteral("Built-in")}},
                AudioInputDevice{QStringLiteral("usb"), {}}, std::nullopt));
        });
        // The same language is asked for and disabled, so the picture shows a greyed row together
        // with the selection moved off it.
        shoot(QStringLiteral("translation"), [](QWidget *w) {
            (void)test::recordDialogRun(
                askMeetingTranslationLanguage(w, MeetingTranslationTarget::zhCN, MeetingTranslationTarget::zhCN));
        });
    }
}

// The bar and the panel are plain widgets and not dialogs, so they are placed in one window by
// hand and grabbed on their own, without the window around them.
TEST_F(RecordDialogShots, TopBarAndBlockingPanelInBothStyles)
{
    for (VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        std::unique_ptr<RecordDialogWindow> ui = window(brightness);
        auto levels = createVoiceprintLevelsNotifier();
        // Fills the waveform with uneven but repeatable levels from 0 to 89: the first ones are 0,
        // 37, 74, 21, 58 and 5. Random values would make two runs hard to compare by eye.
        for (int i = 0; i < 17; ++i)
            pushVoiceprintVolumeSample(*levels, (i * 37) % 90, VexoVoiceprintMotionMode::scrollLeft);
        MeetingRecordDesktopTopBar::Options options;
        options.title = QStringLiteral("Weekly product sync");
        options.levels = levels.get();
        options.onSelectMicInput = [] {};
        // The window is the parent and deletes the bar, as it does the panel further down.
        auto *bar = new MeetingRecordDesktopTopBar(nullptr, options, ui->window.get());
        MeetingRecordTopBarState state;
        state.isRecording = true;
        state.showSystemAudioIndicator = true;
        state.durationText = QStringLiteral("00:12:05");
        state.startedAtText = QStringLiteral("14:05");
        state.selectedInputDevice = AudioInputDevice{QStringLiteral("usb"), QStringLiteral("USB Mic")};
        state.statusText = QStringLiteral("Listening…");
        bar->setState(state);
        // The height is asked for after the state is set, so that it takes the texts just given
        // into account.
        bar->setGeometry(0, 0, 1000, bar->sizeHint().height());
        bar->show();
        save(bar, QStringLiteral("top_bar_recording"), brightness);
        // The paused picture reuses the state and changes only three fields, so the title, time
        // and microphone stay the same in both.
        state.isRecording = false;
        state.isPaused = true;
        state.systemAudioAvailable = false;
        bar->setState(state);
        save(bar, QStringLiteral("top_bar_paused"), brightness);
        // The panel is laid over the whole window next, so the bar is taken out of the way first.
        bar->hide();

        auto *panel = new MeetingRecordBlockingPanel(nullptr, {}, ui->window.get());
        panel->setGeometry(ui->window->rect());
        panel->show();
        // Pairs each kind with the name of its file; save() adds the style, as in
        // blocking_handoff_dark.png.
        for (auto [kind, name] : {std::pair{MeetingRecordBlockingKind::audioStartFailed, "blocking_audio_start_failed"},
                                  std::pair{MeetingRecordBlockingKind::finalizing, "blocking_finalizing"},
                                  std::pair{MeetingRecordBlockingKind::handoff, "blocking_handoff"},
                                  std::pair{MeetingRecordBlockingKind::localSavePaused, "blocking_local_save_paused"}}) {
            // Finalizing is shown as work in progress, so its two flags are the reverse of those
            // for the other kinds, which wait for the user.
            const bool finalizing = kind == MeetingRecordBlockingKind::finalizing;
            panel->setState({kind, finalizing, !finalizing, std::nullopt});
            save(panel, QString::fromLatin1(name), brightness);
        }
    }
}

} // namespace
} // namespace vexo
