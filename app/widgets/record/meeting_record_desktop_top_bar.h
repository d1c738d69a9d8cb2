#pragma once

#include "generated/l10n.h"
#include "services/media/audio_input_device.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace vexo {

class AudioInputDeviceMonitor;
class MeetingRecordMicSelect;
class MeetingRecordSession;
class RecordingListDateFormatter;
class VexoBadge;
class VexoButton;
class VexoIcon;
class VexoText;
class VexoVoiceprintWaveform;
class VoiceprintLevels;

// What the bar shows, read from the record page on every change.
struct MeetingRecordTopBarState
{
    QString durationText = QStringLiteral("00:00:00");
    bool isRecording = false;
    bool isPaused = false;
    // A stop or save runs.
    bool busy = false;
    std::optional<QString> statusText;
    std::optional<QString> startedAtText;
    bool showSystemAudioIndicator = false;
    bool systemAudioAvailable = true;
    std::optional<AudioInputDevice> selectedInputDevice;
    bool micSwitching = false;
    friend bool operator==(const MeetingRecordTopBarState &, const MeetingRecordTopBarState &) = default;
};

// "HH:MM:SS" of an elapsed recording time; negative counts as zero.
[[nodiscard]] QString meetingRecordElapsedText(qint64 elapsedMs);
// The start time's pattern in the locale: "M月d日 HH:mm" for Chinese and Japanese, else "MMM d, HH:mm".
[[nodiscard]] QString meetingRecordStartedAtPattern(const QString &localeName);
// The microphone select's label: the selected device as the current list names it.
[[nodiscard]] QString meetingMicInputSelectLabel(const S &s, const AudioInputDeviceList &devices,
                                                 const std::optional<AudioInputDevice> &selected);

// The bar across the top of the recording window: the title and its meta row (linked badge, start
// time, system-audio chip, microphone select), pause or resume, end, the recording dot with the
// elapsed time, the live voice-level strip and the status line. Keeps no state of its own: it
// shows what the record session and the page say. UI thread.
class MeetingRecordDesktopTopBar : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // The schedule title the window was opened with.
        std::optional<QString> title;
        // The voice levels of the waveform; the page feeds them from the frames.
        VoiceprintLevels *levels = nullptr;
        // The page's microphone list.
        AudioInputDeviceMonitor *devices = nullptr;
        // Opens the microphone picker; none hides the select.
        std::function<void()> onSelectMicInput;
        // Override the session's own actions (tests, or a page of its own).
        std::function<void()> onPauseOrResume;
        std::function<void()> onStop;
        // The page's shown microphone, whether a switch runs, whether system audio works.
        std::function<std::optional<AudioInputDevice>()> selectedInputDevice;
        std::function<bool()> micSwitching;
        std::function<bool()> systemAudioAvailable;
        // The window's time zone for the start time.
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    // session may be null: the bar then shows what setState gives it.
    MeetingRecordDesktopTopBar(MeetingRecordSession *session, Options options, QWidget *parent = nullptr);
    ~MeetingRecordDesktopTopBar() override;

    void setState(const MeetingRecordTopBarState &state);
    [[nodiscard]] const MeetingRecordTopBarState &state() const { return m_state; }
    // Reads the session and the page's inputs again (the page calls it after a microphone change).
    void refresh();

    [[nodiscard]] VexoButton *pauseButton() const { return m_pause; }
    [[nodiscard]] VexoButton *stopButton() const { return m_stop; }
    [[nodiscard]] QWidget *micSelect() const;
    [[nodiscard]] QString micSelectLabel() const;
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] bool linkedBadgeShown() const;
    [[nodiscard]] bool systemAudioChipShown() const;
    [[nodiscard]] QString systemAudioChipText() const;
    [[nodiscard]] VexoVoiceprintWaveform *waveform() const { return m_waveform; }

private:
    void build();
    void applyTexts();
    void applyState();
    [[nodiscard]] MeetingRecordTopBarState stateFromSession();

    QPointer<MeetingRecordSession> m_session;
    Options m_options;
    MeetingRecordTopBarState m_state;
    std::unique_ptr<RecordingListDateFormatter> m_dates;

    VexoText *m_title = nullptr;
    VexoBadge *m_linked = nullptr;
    VexoText *m_startedAtText = nullptr;
    QWidget *m_systemAudio = nullptr;
    VexoIcon *m_systemAudioIcon = nullptr;
    VexoIcon *m_systemAudioMutedIcon = nullptr;
    VexoText *m_systemAudioText = nullptr;
    MeetingRecordMicSelect *m_mic = nullptr;
    VexoButton *m_pause = nullptr;
    QString m_pauseIconAsset;
    VexoButton *m_stop = nullptr;
    QWidget *m_dot = nullptr;
    VexoText *m_time = nullptr;
    VexoVoiceprintWaveform *m_waveform = nullptr;
    VexoText *m_status = nullptr;
};

} // namespace vexo
