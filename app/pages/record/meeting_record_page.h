#pragma once

// Complete types for the QPointer accessors below.
#include "widgets/record/meeting_desktop_interpret_column.h"
#include "widgets/record/meeting_desktop_transcript_column.h"
#include "widgets/record/meeting_live_translation_column.h"
#include "widgets/record/meeting_record_blocking_panel.h"
#include "widgets/record/meeting_record_desktop_shell.h"
#include "widgets/record/meeting_record_desktop_top_bar.h"
#include "widgets/record/meeting_speaker_confirmation_bar.h"
#include "widgets/record/meeting_transcript_list_view.h"
#include "widgets/record/meeting_word_interpret_floating_host.h"
#include "widgets/record/meeting_word_interpret_panel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class AudioInputDeviceMonitor;
class Clock;
class MeetingDesktopInterpretColumn;
class MeetingDesktopSelectionToolbarController;
class MeetingDesktopTranscriptColumn;
class MeetingLiveTranslationColumn;
class MeetingLiveTranslationController;
class MeetingMarkFab;
class MeetingMicInputFollower;
class MeetingRecordSession;
class MeetingRecordTranscriptSelection;
class MeetingTranscriptListView;
class MeetingUiRefreshCoalescer;
class MeetingWordInterpretFloatingHost;
class MeetingWordInterpretPanel;
class RealtimeInterpretController;
class VexoBanner;
class WordInterpretController;

// The record page of the recording window over its live meeting: the top bar, the status banners,
// the transcript or translation column, the interpretation column or the word panel beside it, the
// mark button, the speaker confirmation bar and the selection toolbar; or, while the session is
// blocked, only the blocking panel. Every change of the session or of the
// controllers reaches the screen through one 80 ms coalesced rebuild. UI thread.
class MeetingRecordPage : public QWidget
{
    Q_OBJECT

public:
    // The live columns' follow steps come at most this often.
    static constexpr int kLiveFollowStepMs = 33;

    struct Environment
    {
        MeetingRecordSession *session = nullptr;
        Clock *clock = nullptr;
        WordInterpretController *word = nullptr;
        MeetingLiveTranslationController *translation = nullptr;
        RealtimeInterpretController *interpret = nullptr;
        // The schedule title the window was opened with, none for a recording of its own.
        std::optional<QString> scheduleTitle;
        std::function<void(const QString &)> setWindowTitle;
        std::function<bool()> systemAudioUnavailable;
        std::function<void()> openSystemAudioSettings;
        // The system's microphone privacy settings.
        std::function<void()> openPrivacySettings;
        // The microphone list and the follower that keeps the recording on a working microphone;
        // without them the top bar shows no microphone select.
        AudioInputDeviceMonitor *devices = nullptr;
        MeetingMicInputFollower *follower = nullptr;
        // The first show starts the recording (entry gate, stream and capture).
        bool startOnShow = true;
    };

    MeetingRecordPage(Environment environment, QWidget *parent = nullptr);
    ~MeetingRecordPage() override;

    void selectTab(MeetingArtifactTab tab);
    [[nodiscard]] MeetingArtifactTab tab() const { return m_tab; }
    // Rebuilds now (the coalescer calls it at most every 80 ms).
    void rebuild(bool scrollTranscript = false, bool scrollInterpret = false);

    [[nodiscard]] MeetingRecordDesktopShell *shell() const { return m_shell; }
    [[nodiscard]] MeetingRecordDesktopTopBar *topBar() const { return m_topBar; }
    [[nodiscard]] MeetingRecordBlockingPanel *blockingPanel() const { return m_blockingPanel; }
    [[nodiscard]] MeetingSpeakerConfirmationBar *speakerBar() const { return m_speakerBar; }
    [[nodiscard]] MeetingTranscriptListView *transcriptList() const { return m_transcriptList; }
    [[nodiscard]] MeetingDesktopTranscriptColumn *transcriptColumn() const { return m_transcriptColumn; }
    [[nodiscard]] MeetingLiveTranslationColumn *translationColumn() const { return m_translationColumn; }
    [[nodiscard]] MeetingDesktopInterpretColumn *interpretColumn() const { return m_interpretColumn; }
    [[nodiscard]] MeetingWordInterpretPanel *dockedWordPanel() const { return m_dockedPanel; }
    [[nodiscard]] MeetingWordInterpretFloatingHost *floatingWordHost() const { return m_floatingHost; }
    [[nodiscard]] MeetingMarkFab *markFab() const { return m_markFab; }
    [[nodiscard]] const QString &lastWindowTitle() const { return m_lastWindowTitle; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildTopBar();
    void buildBlockingPanel();
    void syncMarkButton();
    void syncSpeakerBar();
    void syncTranslationBanner();
    // What the translation column lacks of the session's rows and the translations.
    [[nodiscard]] MeetingLiveTranslationUpdate translationUpdate(MeetingRecordSession *session,
                                                                 const std::optional<QString> &currentTurn,
                                                                 const QString &footerText, MeetingRecordPhase phase,
                                                                 const QString &statusText);
    void syncColumns();
    void onWordInterpretTap();
    void closeWordInterpretPanel();
    void onStop();
    void onOpenTranslationLanguageDialog();
    void onBannerAction(MeetingRecordBannerActionKind kind);

    Environment m_env;
    std::unique_ptr<MeetingUiRefreshCoalescer> m_coalescer;
    MeetingRecordDesktopShell *m_shell;
    std::unique_ptr<MeetingDesktopSelectionToolbarController> m_toolbar;
    std::unique_ptr<MeetingRecordTranscriptSelection> m_selection;
    MeetingTranscriptListView *m_transcriptList;
    MeetingDesktopTranscriptColumn *m_transcriptColumn;
    QWidget *m_translationArea;
    QPointer<VexoBanner> m_translationBanner;
    QString m_translationBannerText;
    MeetingLiveTranslationColumn *m_translationColumn;
    // The session the translation column was last fed from (null: none yet, or it went).
    QPointer<MeetingRecordSession> m_translationColumnSession;
    bool m_translationColumnFed = false;
    bool m_followNotice = false; // a notice of the session waits to be scrolled into view
    QPointer<MeetingDesktopInterpretColumn> m_interpretColumn;
    QPointer<MeetingWordInterpretPanel> m_dockedPanel;
    QPointer<MeetingWordInterpretFloatingHost> m_floatingHost;
    MeetingMarkFab *m_markFab;
    MeetingSpeakerConfirmationBar *m_speakerBar;
    MeetingRecordDesktopTopBar *m_topBar = nullptr;
    MeetingRecordBlockingPanel *m_blockingPanel = nullptr;
    MeetingArtifactTab m_tab = MeetingArtifactTab::transcript;
    QString m_lastWindowTitle;
    bool m_started = false;
    bool m_languageDialogOpen = false;
};

} // namespace vexo
