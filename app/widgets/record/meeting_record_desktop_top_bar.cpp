/*
 * Draws the bar above a recording and keeps it in step with a record session, or with a state
 * handed in from outside. Session changes and page calls run refresh(), which gathers one
 * MeetingRecordTopBarState and passes it through setState() to applyState(), where the widgets
 * made once by build() are written from it. Elapsed-time ticks take a shorter way and touch only
 * the time label. Language and device-list changes rerun applyState() on the state already held.
 * The buttons call the handlers from the options or, where those are empty, the session.
 */
#include "widgets/record/meeting_record_desktop_top_bar.h"

#include "i18n/message_facility.h"
#include "services/media/audio_input_device_monitor.h"
#include "services/meeting/recording_list_time.h"
#include "services/recording/meeting_record_session.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_message_text.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace vexo {

namespace {

constexpr int kTopBarMicMaxWidth = 280;
// One size for the microphone icon, its spinner and the two speaker icons, so swapping one for its
// counterpart does not shift the text beside it.
constexpr double kTopBarChipIcon = 14;

// Pads to at least two digits but cuts nothing: 7 gives "07", 123 gives "123".
QString topBarTwoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The recording dot: warning while paused, danger otherwise.
class TopBarRecordingDot final : public QWidget
{
public:
    explicit TopBarRecordingDot(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setPaused(bool paused)
    {
        // Handed on every refresh; it sits on the bar, which repaints under it.
        if (std::exchange(m_paused, paused) != paused)
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up in the theme at paint time and not stored, so a repaint after a
        // theme change picks up the new one.
        p.setBrush((m_paused ? vexo(this).statusWarning : vexo(this).statusDanger).toQColor());
        p.drawEllipse(rect());
    }

private:
    bool m_paused = false;
};

// The running time: one size for every value (its digits are monospaced and it never passes
// 99 hours), so its ticking never lays the bar out again.
class TopBarTimeText final : public VexoMonoLabel
{
public:
    explicit TopBarTimeText(QWidget *parent)
        : VexoMonoLabel(QStringLiteral("00:00:00"), VexoTextTone::primary, VexoTextWeight::semibold, std::nullopt, parent)
    {
        fitSize();
    }

protected:
    // A new font changes the width of the digits, so the fixed size has to be measured again. The
    // base class handles the event first.
    void changeEvent(QEvent *event) override
    {
        VexoMonoLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fitSize();
    }

private:
    void fitSize()
    {
        // Lifts the bounds of the previous fixed size before asking for the hint, so that a larger
        // font is not measured against the old limits.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setFixedSize(sizeHint());
    }
};

// The locale the start time is formatted in: that of the window's text scope, or "zh_CN" when the
// widget sits in no such scope.
QString topBarLocaleName(const QWidget *widget)
{
    const WindowTextsScope *scope = WindowTextsScope::of(widget);
    return scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
}

} // namespace

// The microphone select of the meta row: icon (a spinner during a switch), label, chevron.
class MeetingRecordMicSelect final : public VexoPressable
{
public:
    explicit MeetingRecordMicSelect(QWidget *parent) : VexoPressable(parent)
    {
        auto *row = new QHBoxLayout(this); // owned by this
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_icon = new VexoIcon(QStringLiteral("assets/icons/vexo/mic.svg"), this);
        m_icon->setSize(kTopBarChipIcon);
        m_spinner = new VexoSpinner(this);
        m_spinner->setSize(kTopBarChipIcon);
        m_spinner->hide();
        m_label = new VexoText({}, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                    .maxLines = 1, .ellipsis = true},
                               this);
        m_chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-down.svg"), this);
        m_chevron->setSize(12);
        row->addWidget(m_icon);
        row->addWidget(m_spinner);
        // The label takes the spare width of the row. Under the maximum width set below, a long
        // device name ends in an ellipsis instead of pushing the chevron out.
        row->addWidget(m_label, 1);
        row->addWidget(m_chevron);
        setMaximumWidth(kTopBarMicMaxWidth);
        setCursor(Qt::PointingHandCursor);
    }

    // Takes label, switch state and tap handler in one call from applyState(), so the three cannot
    // disagree. An empty onTap means a tap has nothing to run.
    void present(const QString &label, bool switching, std::function<void()> onTap)
    {
        m_label->setText(label);
        // Tinted like the label: the icons' own ink would vanish on a dark bar.
        const VexoColor tint = vexo(this).textSecondary;
        m_icon->setColor(tint);
        m_chevron->setColor(tint);
        // Exactly one of the two is shown, and a layout gives no room to a hidden widget, so the
        // spinner takes the icon's place in the row.
        m_icon->setVisible(!switching);
        m_spinner->setVisible(switching);
        // Its look follows hover and press (setOnTap passes a change on): the page's every refresh
        // hands the same state, which repaints nothing.
        setOnTap(std::move(onTap));
    }
    [[nodiscard]] QString label() const { return m_label->text(); }

protected:
    void onPressableStateChanged() override
    {
        // Pressed is tested before hovered because a pressed control is usually hovered too: both
        // at once give 0.68, hover alone 0.88, neither 1.0.
        setDrawOpacity(pressed() ? 0.68 : hovered() ? 0.88 : 1.0);
        update();
    }

private:
    VexoIcon *m_icon;
    VexoIcon *m_chevron;
    VexoSpinner *m_spinner;
    VexoText *m_label;
};

QString meetingRecordElapsedText(qint64 elapsedMs)
{
    // Whole seconds, rounded down. 3,725,900 ms gives 3725 s: 3725 / 3600 is 1 hour, 3725 / 60 %
    // 60 is 2 minutes and 3725 % 60 is 5 seconds, so "01:02:05". The hours are not wrapped at 24.
    const qint64 seconds = std::max<qint64>(0, elapsedMs) / 1000;
    return topBarTwoDigits(seconds / 3600) + QLatin1Char(':') + topBarTwoDigits(seconds / 60 % 60) + QLatin1Char(':')
        + topBarTwoDigits(seconds % 60);
}

// QLocale completes the name first and only the part before the underscore is compared: "ja"
// becomes "ja_JP" and then "ja", while "en_US" becomes "en" and takes the "MMM d" form. A name
// QLocale does not know turns into its "C" locale and takes that form too.
QString meetingRecordStartedAtPattern(const QString &localeName)
{
    // Deprecated language codes read as their current ones ("iw" is Hebrew, "in" Indonesian ...);
    // only Chinese and Japanese take the month-day form.
    const QString language = QLocale(localeName).name().section(QLatin1Char('_'), 0, 0);
    return language.startsWith(QLatin1String("zh")) || language == QLatin1String("ja") ? QStringLiteral("M月d日 HH:mm")
                                                                                      : QStringLiteral("MMM d, HH:mm");
}

// Matches by id, since the label stored with the selection may be out of date. With a selection of
// id "a" labelled "Mic" and a list that calls "a" "Desk mic", the text is built from "Desk mic".
QString meetingMicInputSelectLabel(const S &s, const AudioInputDeviceList &devices,
                                   const std::optional<AudioInputDevice> &selected)
{
    if (!selected)
        return s.meetingMicInputSelect();
    // Starts from the selection itself, so a device that is not in the list, say because it was
    // unplugged, still shows the name it was selected under.
    AudioInputDevice shown = *selected;
    for (const AudioInputDevice &device : devices) {
        if (device.id == selected->id) {
            shown = device;
            break;
        }
    }
    // A label of blanks only counts as no name and falls back to the same prompt as no selection.
    const QString label = shown.label.trimmed();
    return label.isEmpty() ? s.meetingMicInputSelect() : s.meetingMicInputLabeled(label);
}

// build() has to run first, as the handlers connected here and the closing refresh() write to the
// widgets it creates. The connections use this as their context, so they end with the bar. A null
// session skips its connections, and the bar then starts from the default state.
MeetingRecordDesktopTopBar::MeetingRecordDesktopTopBar(MeetingRecordSession *session, Options options, QWidget *parent)
    : QWidget(parent), m_session(session), m_options(std::move(options))
{
    build();
    if (m_session) {
        connect(m_session, &MeetingRecordSession::changed, this, &MeetingRecordDesktopTopBar::refresh);
        // The tick path: it updates the stored state as well as the label, so that a later
        // applyState() from a language or device change does not put an older time back. The other
        // widgets are left alone.
        connect(m_session, &MeetingRecordSession::elapsedChanged, this, [this] {
            m_state.durationText = meetingRecordElapsedText(m_session->elapsedMs());
            m_time->setText(m_state.durationText);
        });
    }
    // applyState() reads the device list afresh, so a renamed microphone shows up without asking
    // the session or the page again.
    if (m_options.devices)
        connect(m_options.devices, &AudioInputDeviceMonitor::devicesChanged, this, [this] { applyState(); });
    bindWindowTexts(this, [this](const S &) { applyTexts(); });
    refresh();
}

// Defined here because the header only forward-declares RecordingListDateFormatter, and the
// unique_ptr to it needs the complete type to delete it.
MeetingRecordDesktopTopBar::~MeetingRecordDesktopTopBar() = default;

// Creates the widgets and layouts once, with empty texts. What they say and which of them are
// visible is decided in applyState(), so a widget added here needs its line there as well.
void MeetingRecordDesktopTopBar::build()
{
    const VexoSpaceMetrics space = vexoSpace(this);
    auto *column = new QVBoxLayout(this); // owned by this
    // The shell's side margins, so the title lines up with the tabs and the columns below.
    column->setContentsMargins(rounded(space.sectionDefault()), rounded(space.insetControl()), rounded(space.sectionDefault()),
                               rounded(space.insetControl()));
    column->setSpacing(rounded(space.inlineTight()));

    auto *main = new QHBoxLayout(); // owned by column
    main->setSpacing(rounded(space.insetControl()));
    auto *titleColumn = new QVBoxLayout(); // owned by main
    titleColumn->setSpacing(rounded(space.inlineTight()));
    m_title = new VexoText({}, {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold,
                                .maxLines = 2, .ellipsis = true},
                           this);
    m_title->setWordWrap(true);
    titleColumn->addWidget(m_title);

    auto *meta = new QHBoxLayout(); // owned by titleColumn
    meta->setSpacing(rounded(space.insetControl()));
    m_linked = new VexoBadge({}, VexoTone::accent, this);
    meta->addWidget(m_linked);
    m_startedAtText = new VexoText({}, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, this);
    meta->addWidget(m_startedAtText);
    m_systemAudio = new QWidget(this);
    auto *chip = new QHBoxLayout(m_systemAudio); // owned by the chip
    chip->setContentsMargins(0, 0, 0, 0);
    chip->setSpacing(4);
    // Both speaker icons sit in the chip from the start, and applyState() shows the one that fits
    // systemAudioAvailable.
    m_systemAudioIcon = new VexoIcon(QStringLiteral("assets/icons/vexo/speak.svg"), m_systemAudio);
    m_systemAudioIcon->setSize(kTopBarChipIcon);
    m_systemAudioMutedIcon = new VexoIcon(QStringLiteral("assets/icons/vexo/speak-mute.svg"), m_systemAudio);
    m_systemAudioMutedIcon->setSize(kTopBarChipIcon);
    chip->addWidget(m_systemAudioMutedIcon);
    m_systemAudioText = new VexoText({}, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary},
                                     m_systemAudio);
    chip->addWidget(m_systemAudioIcon);
    chip->addWidget(m_systemAudioText);
    meta->addWidget(m_systemAudio);
    m_mic = new MeetingRecordMicSelect(this);
    meta->addWidget(m_mic);
    // The stretch takes the spare width, which keeps the badge, start time, chip and select
    // together on the left.
    meta->addStretch(1);
    titleColumn->addLayout(meta);
    // The title column alone stretches, so the buttons keep their own width. They are aligned to
    // the top, so a title that wraps to a second line does not move them down.
    main->addLayout(titleColumn, 1);

    // Gets no icon here: m_pauseIconAsset is still empty, so the first applyState() finds a
    // difference and sets one.
    m_pause = new VexoButton({}, {}, {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::sm}, this);
    m_pause->setObjectName(QStringLiteral("meeting-record-top-bar-pause"));
    main->addWidget(m_pause, 0, Qt::AlignTop);
    m_stop = new VexoButton({}, {}, {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm}, this);
    m_stop->setObjectName(QStringLiteral("meeting-record-top-bar-stop"));
    m_stop->setLeading(new VexoIcon(QStringLiteral("assets/icons/vexo/stop.svg")));
    main->addWidget(m_stop, 0, Qt::AlignTop);
    column->addLayout(main);

    auto *level = new QHBoxLayout(); // owned by column
    level->setSpacing(rounded(space.insetControl()));
    m_dot = new TopBarRecordingDot(this);
    level->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_time = new TopBarTimeText(this);
    level->addWidget(m_time, 0, Qt::AlignVCenter);
    // The strip reads from the levels object of the options, which the bar neither creates nor
    // deletes.
    m_waveform = new VexoVoiceprintWaveform(VexoVoiceprintWaveformState::idle, VexoVoiceprintTone::standard,
                                            m_options.levels, VexoVoiceprintMotionMode::scrollLeft, this);
    m_waveform->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    level->addWidget(m_waveform, 0, Qt::AlignVCenter);
    level->addStretch(1);
    column->addLayout(level);

    m_status = new VexoText({}, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, this);
    m_status->setWordWrap(true);
    column->addWidget(m_status);
}

// Needs a session; refresh() checks for one before the call. It fills a fresh state, so the
// microphone and system-audio fields hold their defaults until refresh() asks the page for them.
// Not const, because it may replace the cached date formatter.
MeetingRecordTopBarState MeetingRecordDesktopTopBar::stateFromSession()
{
    MeetingRecordTopBarState state;
    const MeetingRecordPhase phase = m_session->phase();
    state.isRecording = phase == MeetingRecordPhase::recording;
    state.isPaused = phase == MeetingRecordPhase::paused;
    state.busy = m_session->saving();
    state.durationText = meetingRecordElapsedText(m_session->elapsedMs());
    // The message is put into words in the window's current language here, and the state carries
    // only the finished text. During connecting it is left out, which hides the status line.
    const QString status = meetingRecordTextOf(windowTexts(this), m_session->statusText());
    if (phase != MeetingRecordPhase::connecting && !status.isEmpty())
        state.statusText = status;
    // The recording's own start, kept by the session: a window shown or rebuilt later shows the same.
    if (const std::optional<qint64> startedAt = m_session->recordingStartedAtMs()) {
        const QString locale = topBarLocaleName(this);
        // The formatter is kept between refreshes and built anew only when the locale differs from
        // the one it was made for.
        if (!m_dates || m_dates->localeName() != locale)
            m_dates = std::make_unique<RecordingListDateFormatter>(locale, m_options.zone);
        state.startedAtText = m_dates->patternDate(QDateTime::fromMSecsSinceEpoch(*startedAt, QTimeZone::utc()),
                                                   meetingRecordStartedAtPattern(locale));
    }
    // The chip belongs to a running or paused recording; in the other phases it is hidden whether
    // or not system audio works.
    state.showSystemAudioIndicator = state.isRecording || state.isPaused;
    return state;
}

// With a session the state is built from scratch, so values given earlier through setState() are
// replaced. Without one it starts from the held state, and those values stay. In both cases the
// page's callbacks, where set, have the last word on their three fields.
void MeetingRecordDesktopTopBar::refresh()
{
    MeetingRecordTopBarState state = m_session ? stateFromSession() : m_state;
    if (m_options.systemAudioAvailable)
        state.systemAudioAvailable = m_options.systemAudioAvailable();
    if (m_options.selectedInputDevice)
        state.selectedInputDevice = m_options.selectedInputDevice();
    if (m_options.micSwitching)
        state.micSwitching = m_options.micSwitching();
    setState(state);
}

void MeetingRecordDesktopTopBar::setState(const MeetingRecordTopBarState &state)
{
    m_state = state;
    applyState();
}

void MeetingRecordDesktopTopBar::applyTexts() { applyState(); }

// Writes the whole held state to the widgets and can run any number of times. It also reads the
// window's texts and the device list, which are not part of the state, so it has work to do even
// when the state is unchanged.
void MeetingRecordDesktopTopBar::applyState()
{
    const S s = windowTexts(this);
    const QString title = m_options.title.value_or(QString()).trimmed();
    // The schedule title wins in every phase. Only when it is missing or blank does the heading
    // change between the paused and the recording wording.
    m_title->setText(!title.isEmpty()      ? title
                     : m_state.isPaused ? s.meetingRecordingPausedTitle()
                                          : s.meetingRecordingTitle());
    m_title->setToolTip(m_title->text());
    m_linked->labelText()->setText(s.meetingLinkedStatus());
    // The linked badge goes with a schedule title: a window opened without one shows neither.
    m_linked->setVisible(!title.isEmpty());
    const QString startedAt = m_state.startedAtText.value_or(QString());
    m_startedAtText->setText(startedAt);
    m_startedAtText->setVisible(!startedAt.isEmpty());

    m_systemAudio->setVisible(m_state.showSystemAudioIndicator);
    const bool available = m_state.systemAudioAvailable;
    const QString chipText = available ? s.meetingSystemAudioLabel() : s.meetingSystemAudioUnavailableLabel();
    m_systemAudioText->setText(chipText);
    m_systemAudioText->setOptions({.variant = VexoTextVariant::caption,
                                   .tone = available ? VexoTextTone::tertiary : VexoTextTone::warning});
    m_systemAudioIcon->setVisible(available);
    m_systemAudioIcon->setColor(vexo(this).textTertiary);
    m_systemAudioMutedIcon->setVisible(!available);
    m_systemAudioMutedIcon->setColor(vexo(this).statusWarningText);
    m_systemAudio->setAccessibleName(chipText);

    // A tap needs a handler, no stop or save in progress and no switch already running.
    const bool micTappable = bool(m_options.onSelectMicInput) && !m_state.busy && !m_state.micSwitching;
    // During a switch the select stays visible to show its spinner, though it cannot be tapped.
    // While busy without a switch it is hidden.
    m_mic->setVisible(micTappable || m_state.micSwitching);
    const AudioInputDeviceList devices = m_options.devices ? m_options.devices->devices() : AudioInputDeviceList{};
    m_mic->present(meetingMicInputSelectLabel(s, devices, m_state.selectedInputDevice), m_state.micSwitching,
                micTappable ? m_options.onSelectMicInput : std::function<void()>());
    m_mic->setSemanticLabel(s.meetingMicInputPickerTitle());

    // Three cases: recording offers pause, paused offers resume, and the remaining phases offer
    // start. The icon below has only two, as resume and start share the play icon.
    const QString pauseLabel = m_state.isRecording ? s.meetingPause()
        : m_state.isPaused                         ? s.meetingResume()
                                                   : s.meetingRecordStartAction();
    m_pause->setLabel(pauseLabel);
    const QString pauseIcon = m_state.isRecording ? QStringLiteral("assets/icons/vexo/pause.svg")
                                                  : QStringLiteral("assets/icons/vexo/play.svg");
    // Sets a new icon only when the asset changes; otherwise each refresh would create another
    // VexoIcon for the same picture.
    if (pauseIcon != m_pauseIconAsset) {
        m_pauseIconAsset = pauseIcon;
        m_pause->setLeading(new VexoIcon(pauseIcon)); // owned by the button
    }
    std::function<void()> pauseOrResume = m_options.onPauseOrResume;
    // The page's handler takes precedence. The fallback captures a copy of the QPointer, so a
    // press after the session is deleted does nothing.
    if (!pauseOrResume && m_session) {
        pauseOrResume = [session = m_session] {
            if (!session)
                return;
            // The phase is read at the moment of the press and not when the handler was made, so
            // the action fits what the session is doing then. The coroutine starts with the call
            // and, as usual in QCoro, runs on after its Task object is dropped.
            QCoro::Task<> running = session->phase() == MeetingRecordPhase::recording ? session->pauseRecording()
                : session->phase() == MeetingRecordPhase::paused                     ? session->resumeRecording()
                                                                                      : session->runEntryGateAndStart();
            Q_UNUSED(running);
        };
    }
    std::function<void()> stop = m_options.onStop;
    if (!stop && m_session) {
        stop = [session = m_session] {
            if (!session)
                return;
            // The stop runs on by itself in the same way; the bar hears of its progress through
            // the session's changed signal.
            QCoro::Task<> stopping = session->confirmStop();
            Q_UNUSED(stopping);
        };
    }
    // While a stop or save runs, both buttons get an empty handler, so a second press cannot start
    // another action.
    m_pause->setOnPressed(m_state.busy ? std::function<void()>() : pauseOrResume);
    m_stop->setLabel(s.meetingStopRecording());
    m_stop->setOnPressed(m_state.busy ? std::function<void()>() : stop);

    // The header knows the dot only as a QWidget because its class is local to this file. The cast
    // holds as long as build() stores a TopBarRecordingDot in m_dot.
    static_cast<TopBarRecordingDot *>(m_dot)->setPaused(m_state.isPaused);
    m_time->setText(m_state.durationText);
    // Only recording sets the strip in motion; paused counts as idle.
    m_waveform->setState(m_state.isRecording ? VexoVoiceprintWaveformState::recording
                                             : VexoVoiceprintWaveformState::idle);
    const QString status = m_state.statusText.value_or(QString()).trimmed();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}

// Defined here because turning a MeetingRecordMicSelect into a QWidget pointer needs the complete
// class, which the header only forward-declares.
QWidget *MeetingRecordDesktopTopBar::micSelect() const { return m_mic; }
QString MeetingRecordDesktopTopBar::micSelectLabel() const { return m_mic->label(); }
QString MeetingRecordDesktopTopBar::titleText() const { return m_title->text(); }
QString MeetingRecordDesktopTopBar::timeText() const { return m_time->text(); }
// Asks isHidden() and not isVisible(), so the answer is the bar's own decision and holds even
// while the window itself is not on screen.
bool MeetingRecordDesktopTopBar::linkedBadgeShown() const { return !m_linked->isHidden(); }
bool MeetingRecordDesktopTopBar::systemAudioChipShown() const { return !m_systemAudio->isHidden(); }
QString MeetingRecordDesktopTopBar::systemAudioChipText() const { return m_systemAudioText->text(); }

} // namespace vexo
