#pragma once

// Complete types for the QPointer accessors below.
#include "widgets/record/meeting_desktop_interpret_column.h"
#include "widgets/record/meeting_desktop_transcript_column.h"
#include "widgets/record/meeting_live_translation_column.h"
#include "widgets/record/meeting_record_desktop_shell.h"
#include "widgets/record/meeting_transcript_list_view.h"
#include "widgets/record/meeting_word_interpret_floating_host.h"
#include "widgets/record/meeting_word_interpret_panel.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class MeetingDesktopInterpretColumn;
class MeetingDesktopSelectionToolbarController;
class MeetingDesktopTranscriptColumn;
class MeetingLiveTranslationColumn;
class MeetingLiveTranslationController;
class MeetingMarkFab;
class MeetingRecordSession;
class MeetingRecordTranscriptSelection;
class MeetingTranscriptListView;
class MeetingUiRefreshCoalescer;
class MeetingWordInterpretFloatingHost;
class MeetingWordInterpretPanel;
class MeetingWsClient;
class RealtimeInterpretController;
class VexoBanner;
class VexoButton;
class VexoText;
class WordInterpretController;
struct BackMeetingMarkAckData;

// The record page of the recording window over its live meeting: the shell with the status
// banners, the transcript or translation column, the interpretation column or the word panel
// beside it, the mark button, and the selection toolbar. Every change of the session or of the
// controllers reaches the screen through one 80 ms coalesced rebuild. UI thread.
class MeetingRecordPage : public QWidget
{
    Q_OBJECT

public:
    struct Environment
    {
        MeetingRecordSession *session = nullptr;
        MeetingWsClient *ws = nullptr;
        Clock *clock = nullptr;
        WordInterpretController *word = nullptr;
        MeetingLiveTranslationController *translation = nullptr;
        RealtimeInterpretController *interpret = nullptr;
        QString scheduleTitle;
        std::function<void(const QString &)> setWindowTitle;
        std::function<bool()> systemAudioUnavailable;
        std::function<void()> openSystemAudioSettings;
        // The first show starts the recording (entry gate, stream and capture).
        bool startOnShow = true;
    };

    static constexpr qint64 kMarkAckTimeoutMs = 5'000;
    static constexpr qint64 kMarkMinIntervalMs = 1'000;

    MeetingRecordPage(Environment environment, QWidget *parent = nullptr);
    ~MeetingRecordPage() override;

    void selectTab(MeetingArtifactTab tab);
    [[nodiscard]] MeetingArtifactTab tab() const { return m_tab; }
    // Rebuilds now (the coalescer calls it at most every 80 ms).
    void rebuild(bool scrollTranscript = false, bool scrollInterpret = false);
    void onMarkAck(const BackMeetingMarkAckData &ack);

    [[nodiscard]] MeetingRecordDesktopShell *shell() const { return m_shell; }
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
    void buildControls();
    void buildBlockingPlaceholder();
    void syncControls();
    void syncColumns();
    void onWordInterpretTap();
    void closeWordInterpretPanel();
    void onMarkTap();
    void onBannerAction(MeetingRecordBannerActionKind kind);
    [[nodiscard]] QList<MeetingSegment> segmentsWithMarks() const;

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
    QPointer<MeetingDesktopInterpretColumn> m_interpretColumn;
    QPointer<MeetingWordInterpretPanel> m_dockedPanel;
    QPointer<MeetingWordInterpretFloatingHost> m_floatingHost;
    MeetingMarkFab *m_markFab;
    VexoText *m_title = nullptr;
    VexoText *m_duration = nullptr;
    VexoButton *m_pauseButton = nullptr;
    VexoButton *m_stopButton = nullptr;
    VexoText *m_blockingText = nullptr;
    VexoButton *m_blockingPrimary = nullptr;
    VexoButton *m_blockingSecondary = nullptr;
    MeetingArtifactTab m_tab = MeetingArtifactTab::transcript;
    QString m_lastWindowTitle;
    bool m_started = false;
    bool m_markInFlight = false;
    std::optional<qint64> m_lastMarkTapMs;
    QSet<QString> m_markedSegments;
    QTimer m_markTimeout;
};

} // namespace vexo
