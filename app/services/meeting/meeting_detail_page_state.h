#pragma once

#include "models/meeting_detail.h"
#include "models/meeting_detail_tabs.h"
#include "models/meeting_service_records.h"
#include "models/meeting_snapshots.h"
#include "models/meeting_template_catalog.h"
#include "services/meeting/meeting_detail_rules.h"
#include "services/meeting/meeting_service.h"
#include "services/meeting/meeting_share_picker.h"
#include "services/meeting/meeting_translation_target.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vexo {

class MeetingDetailClock;
class MeetingDetailNotifier;
class MeetingDetailTranslationController;
class MeetingMinutesEditableDocument;
class MeetingTranslateHttpService;
class MessageFacility;

// One meeting's detail page without its widgets: the detail shown, the loading states, the
// generating poll and the follow-up polls, and every action's request and its settling. Every
// step after a wait checks that the state is still alive and ends quietly otherwise. UI thread.
class MeetingDetailPageState : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollInterval { 8000 };
    static constexpr int kPollCycles = 45;
    static constexpr std::chrono::milliseconds kFollowUpInterval { 5000 };
    static constexpr int kFollowUpCycles = 12;

    struct Sources
    {
        QString meetingId;
        std::shared_ptr<MeetingDetailNotifier> holder;
        std::shared_ptr<MeetingService> service; // none: the actions that need it do nothing
        const MessageFacility *texts = nullptr;
        std::shared_ptr<MeetingDetailClock> clock;
        MeetingSessionUser sessionUser; // the minutes edit names the signed-in user
        std::shared_ptr<MeetingTranslateHttpService> translate; // none: the translation tab has no controller
    };

    // A meeting keeps at most this many template notes beside its minutes.
    static constexpr int kTemplateNoteLimit = 2;

    explicit MeetingDetailPageState(Sources sources, QObject *parent = nullptr);
    ~MeetingDetailPageState() override;

    [[nodiscard]] const QString &meetingId() const { return m_meetingId; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool unavailable() const { return m_unavailable; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // Why no detail is shown (none while one is, or while it loads).
    [[nodiscard]] MeetingDetailFailure failure() const { return m_failure; }
    [[nodiscard]] const std::optional<MeetingDetail> &detail() const { return m_detail; }
    // An error answer of a silent reload while a detail stays shown.
    [[nodiscard]] const std::optional<QString> &inlineError() const { return m_inlineError; }
    [[nodiscard]] const MeetingDetailFlags &flags() const { return m_flags; }
    [[nodiscard]] bool polling() const { return m_polling; }
    // The generating poll ran its whole bound and something is still generating: the page stops
    // waiting and offers to check again.
    [[nodiscard]] bool generatingStalled() const { return m_generatingStalled; }
    // Checks again after a stall and, while something still generates, waits another bound.
    QCoro::Task<> checkGeneratingAgain();
    [[nodiscard]] bool shareInFlight() const { return m_shareInFlight; }
    [[nodiscard]] bool hasService() const { return m_service != nullptr; }
    [[nodiscard]] MeetingFeedbackStatus feedbackStatus(MeetingFeedbackTab tab) const
    {
        return m_feedback.value(tab, MeetingFeedbackStatus::cancel);
    }
    [[nodiscard]] bool feedbackInFlight(MeetingFeedbackTab tab) const { return m_feedbackInFlight.contains(tab); }
    [[nodiscard]] bool hasFeedbackEntry(MeetingFeedbackTab tab) const { return m_detail && m_detail->feedback.contains(tab); }
    // The detail's to-dos with the completions changed on this page applied.
    [[nodiscard]] QList<MeetingTodoItem> todos() const;
    [[nodiscard]] bool todoInFlight(const QString &id) const { return m_todosInFlight.contains(id); }
    [[nodiscard]] const QHash<QString, MeetingSpeakerCandidate> &speakerOverrides() const { return m_speakerOverrides; }
    [[nodiscard]] QList<MeetingDetailPageTab> pageTabs() const;
    [[nodiscard]] MeetingArtifactState artifactState(MeetingDetailTab tab) const;
    [[nodiscard]] bool canEditMinutes() const;
    [[nodiscard]] MeetingDetailTranslationController *translation() const { return m_translation.get(); }
    [[nodiscard]] bool offline() const { return m_offline; }
    // The page's own offline notice: offline while a detail is shown and nothing blocks.
    [[nodiscard]] bool showsOfflineBanner() const { return m_offline && m_detail && !m_loading; }
    [[nodiscard]] bool templateNoteLimitReached() const
    {
        return m_detail && m_detail->templateNotes.size() >= kTemplateNoteLimit;
    }
    [[nodiscard]] bool templateNoteRetrying(qint64 noteId) const { return m_notesRetrying.contains(noteId); }
    // The note whose tab the page selects when its tabs are rebuilt; lives for one rebuild.
    [[nodiscard]] std::optional<qint64> pendingTemplateTab() const { return m_pendingTemplateTab; }
    void clearPendingTemplateTab() { m_pendingTemplateTab.reset(); }

    // The first step once the page is shown: the cached snapshot at once, then the server's.
    void start();
    // awaitRunning: a refresh already running is waited for and followed by a fetch of its own,
    // so a poll tick always looks at the server instead of passing while another load is out.
    QCoro::Task<> loadDetail(bool silent = false, bool awaitRunning = false);

    QCoro::Task<> regenerateModule(MeetingDetailTab tab);
    QCoro::Task<> retryPipeline();
    // The failure view's button: the whole pipeline when the meeting failed, else the module.
    QCoro::Task<> retryArtifact(MeetingDetailTab tab);
    QCoro::Task<> toggleTodo(MeetingTodoItem item);
    QCoro::Task<> share(MeetingShareSelection selection);
    QCoro::Task<> submitFeedback(MeetingFeedbackTab tab, MeetingFeedbackStatus pressed);
    // After the identity dialog saved a new description.
    QCoro::Task<> identityChanged();
    // The identity dialog's submit step: no message on success.
    QCoro::Task<MeetingActionResult> submitIdentity(QString description);
    // After the speaker dialog saved an assignment.
    void applySpeakerEdit(const MeetingTranscriptSegment &segment, const MeetingSpeakerCandidate &candidate,
                          bool replaceAll);
    // The minutes editor's save step: only the changed parts are sent, then the detail reloads.
    // True when the editor may close (also when nothing changed).
    QCoro::Task<bool> saveMinutes(MeetingMinutesEditableDocument edited, MeetingMinutesEditableDocument baseline,
                                  QString overviewTitle, QString topicsTitle);

    // Connectivity: coming back online reloads a page that shows no meeting.
    void setOffline(bool offline);

    // A settled tab change; template-note tabs keep the current standard tab.
    void tabChanged(const MeetingDetailPageTab &tab);
    // The translation language dialog's first choice: the chosen target, the meeting's, or the
    // window language's default; never the meeting's own language.
    [[nodiscard]] std::optional<MeetingTranslationTarget> translationDialogInitialTarget() const;
    QCoro::Task<> confirmTranslationTarget(MeetingTranslationTarget target);

    // Template notes. The chooser's select step: none when the note was accepted, else the text to show.
    QCoro::Task<std::optional<QString>> submitTemplateNote(QString failureText, QString templateId, QString templateName);
    QCoro::Task<> retryTemplateNote(MeetingTemplateNote note);
    // The note editor's save step: true when stored (the detail then reloads).
    QCoro::Task<bool> saveTemplateNote(qint64 noteId, QString markdown);
    // The delete dialog's confirm step: none on success, else the failure text.
    QCoro::Task<std::optional<QString>> deleteTemplateNote(qint64 noteId);
    // After a successful delete: the note leaves the page and the detail reloads.
    QCoro::Task<> templateNoteDeleted(qint64 noteId);
    [[nodiscard]] QCoro::Task<MeetingTemplateCatalogResult> loadTemplateCatalog() const;

signals:
    void changed();
    void toastRequested(const QString &text, bool danger);
    void shareLinkReady(const QString &link);
    // The translation controller announced a change; the translation tab redraws.
    void translationChanged();

private:
    void applySnapshot(bool silent);
    void hydrateTranslation();
    [[nodiscard]] std::optional<MeetingDetail> withOptimisticNotes(std::optional<MeetingDetail> detail);
    void applyOptimisticTemplateNote(const MeetingTemplateNoteSubmitResult &result, const QString &templateId,
                                     const QString &templateName);
    void maybeStartGeneratingPoll();
    QCoro::Task<> pollWhileGenerating();
    QCoro::Task<> followUpAfterRegenerate(MeetingDetailTab tab);
    QCoro::Task<> followUpAfterPipelineRetry();
    // A silent reload after this page changed the meeting: never the answer of a fetch begun before.
    QCoro::Task<> reloadAfterChange();
    // The tail of an edit: a refusal is toasted; an acceptance reloads. True once reloaded.
    QCoro::Task<bool> finishEdit(QCoro::Task<MeetingActionResult> sending);

    QString m_meetingId;
    std::shared_ptr<MeetingDetailNotifier> m_holder;
    std::shared_ptr<MeetingService> m_service;
    const MessageFacility *m_texts = nullptr;
    std::shared_ptr<MeetingDetailClock> m_clock;
    // Copied into every coroutine: false once the state is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    bool m_loading = true;
    bool m_unavailable = false;
    std::optional<QString> m_errorMessage;
    MeetingDetailFailure m_failure = MeetingDetailFailure::none;
    std::optional<MeetingDetail> m_detail;
    std::optional<QString> m_inlineError;
    MeetingDetailFlags m_flags;
    bool m_polling = false;
    bool m_generatingStalled = false;
    bool m_shareInFlight = false;
    QMap<MeetingFeedbackTab, MeetingFeedbackStatus> m_feedback;
    QSet<MeetingFeedbackTab> m_feedbackInFlight;
    QHash<QString, MeetingTodoItem> m_todoOverrides;
    QSet<QString> m_todosInFlight;
    QHash<QString, MeetingSpeakerCandidate> m_speakerOverrides;
    MeetingSessionUser m_sessionUser;
    std::unique_ptr<MeetingDetailTranslationController> m_translation;
    QString m_translationSignature;
    std::optional<MeetingDetailTab> m_currentStandardTab;
    bool m_offline = false;
    QList<MeetingTemplateNote> m_optimisticNotes; // in the order accepted
    std::optional<qint64> m_pendingTemplateTab;
    QSet<qint64> m_notesRetrying;
};

} // namespace vexo
