#pragma once

#include "models/meeting_detail.h"
#include "models/meeting_detail_tabs.h"
#include "models/meeting_service_records.h"
#include "services/meeting/meeting_detail_rules.h"
#include "services/meeting/meeting_share_picker.h"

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
class MeetingService;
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
    };

    explicit MeetingDetailPageState(Sources sources, QObject *parent = nullptr);
    ~MeetingDetailPageState() override;

    [[nodiscard]] const QString &meetingId() const { return m_meetingId; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool unavailable() const { return m_unavailable; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    [[nodiscard]] const std::optional<MeetingDetail> &detail() const { return m_detail; }
    // An error answer of a silent reload while a detail stays shown.
    [[nodiscard]] const std::optional<QString> &inlineError() const { return m_inlineError; }
    [[nodiscard]] const MeetingDetailFlags &flags() const { return m_flags; }
    [[nodiscard]] bool polling() const { return m_polling; }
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

    // The first step once the page is shown: the cached snapshot at once, then the server's.
    void start();
    QCoro::Task<> loadDetail(bool silent = false);

    QCoro::Task<> regenerateModule(MeetingDetailTab tab);
    QCoro::Task<> retryPipeline();
    // The failure view's button: the whole pipeline when the meeting failed, else the module.
    QCoro::Task<> retryArtifact(MeetingDetailTab tab);
    QCoro::Task<> toggleTodo(MeetingTodoItem item);
    QCoro::Task<> share(MeetingShareSelection selection);
    QCoro::Task<> submitFeedback(MeetingFeedbackTab tab, MeetingFeedbackStatus pressed);
    // After the identity dialog saved a new description.
    QCoro::Task<> identityChanged();
    // After the speaker dialog saved an assignment.
    void applySpeakerEdit(const MeetingTranscriptSegment &segment, const MeetingSpeakerCandidate &candidate,
                          bool replaceAll);

signals:
    void changed();
    void toastRequested(const QString &text, bool danger);
    void shareLinkReady(const QString &link);

private:
    void applySnapshot(bool silent);
    void maybeStartGeneratingPoll();
    QCoro::Task<> pollWhileGenerating();
    QCoro::Task<> followUpAfterRegenerate(MeetingDetailTab tab);
    QCoro::Task<> followUpAfterPipelineRetry();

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
    std::optional<MeetingDetail> m_detail;
    std::optional<QString> m_inlineError;
    MeetingDetailFlags m_flags;
    bool m_polling = false;
    bool m_shareInFlight = false;
    QMap<MeetingFeedbackTab, MeetingFeedbackStatus> m_feedback;
    QSet<MeetingFeedbackTab> m_feedbackInFlight;
    QHash<QString, MeetingTodoItem> m_todoOverrides;
    QSet<QString> m_todosInFlight;
    QHash<QString, MeetingSpeakerCandidate> m_speakerOverrides;
};

} // namespace vexo
