/*
 * Holds what the meeting detail page shows and runs the user's actions on it. Snapshots from the
 * holder enter through applySnapshot(), which rebuilds the detail, drops to-do and feedback
 * changes made locally, feeds the translation and starts polling while parts are still being
 * generated. Actions set a flag, call the service and, where the server has work to do, follow up
 * with silent reloads until it is done or the cycles run out. Coroutines check a copy of m_alive
 * after each wait before they touch the page again.
 */
#include "services/meeting/meeting_detail_page_state.h"

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/meeting/meeting_detail_clock.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/meeting/meeting_service.h"
#include "services/meeting/meeting_translation_labels.h"
#include "services/minutes/meeting_minutes_editable_document.h"

namespace vexo {

MeetingDetailPageState::MeetingDetailPageState(Sources sources, QObject *parent)
    : QObject(parent)
    , m_meetingId(sources.meetingId.trimmed())
    , m_holder(std::move(sources.holder))
    , m_service(std::move(sources.service))
    , m_texts(sources.texts)
    , m_clock(sources.clock ? std::move(sources.clock) : std::make_shared<MeetingDetailTimerClock>())
    , m_sessionUser(std::move(sources.sessionUser))
{
    // Without a translate source m_translation stays null, and the translation methods do nothing.
    if (sources.translate) {
        m_translation = std::make_unique<MeetingDetailTranslationController>(std::move(sources.translate));
        connect(m_translation.get(), &MeetingDetailTranslationController::changed, this,
                &MeetingDetailPageState::translationChanged);
    }
    if (m_holder) {
        // Every snapshot the holder publishes while the page is shown is applied silently.
        connect(m_holder.get(), &CachedStateHolder::changed, this, [this] {
            // The holder also emits changed() when only its fetch failure changes, so a value is
            // not certain here, and applySnapshot() needs one.
            if (m_holder->state().value)
                applySnapshot(true);
        });
    }
}

MeetingDetailPageState::~MeetingDetailPageState()
{
    *m_alive = false;
    if (m_translation) {
        // Disconnected before dispose(), so nothing emitted during disposal reaches a page that is
        // being destroyed.
        disconnect(m_translation.get(), nullptr, this, nullptr);
        m_translation->dispose();
    }
}

QList<MeetingTodoItem> MeetingDetailPageState::todos() const
{
    QList<MeetingTodoItem> items;
    if (!m_detail)
        return items;
    // A to-do ticked on this page shows its override; the others show the snapshot's own item.
    for (const MeetingTodoItem &todo : m_detail->minutes.todos)
        items.append(m_todoOverrides.value(todo.id, todo));
    return items;
}

QList<MeetingDetailPageTab> MeetingDetailPageState::pageTabs() const
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return m_detail ? vexo::pageTabs(*m_detail) : QList<MeetingDetailPageTab>();
}

MeetingArtifactState MeetingDetailPageState::artifactState(MeetingDetailTab tab) const
{
    return m_detail ? vexo::artifactState(*m_detail, tab, m_flags) : MeetingArtifactState::processing;
}

bool MeetingDetailPageState::canEditMinutes() const
{
    return m_detail && vexo::canEditMinutes(*m_detail, m_flags, hasService());
}

void MeetingDetailPageState::start()
{
    if (!m_holder)
        return;
    const bool cached = m_holder->state().value.has_value();
    if (cached) {
        applySnapshot(true);
        // A cached snapshot can be a failure without a detail; the page then goes on loading
        // instead of showing an old error.
        m_loading = !m_detail;
        emit changed();
    }
    // A QCoro task starts at once and runs on when its Task object is dropped, so start() returns
    // while the load continues.
    QCoro::Task<> loading = loadDetail(false);
    Q_UNUSED(loading);
}

// Blocks the page with a loading state only when nothing is shown and the caller did not ask for
// silence. A silent load that brings no value leaves the page as it is.
QCoro::Task<> MeetingDetailPageState::loadDetail(bool silent, bool awaitRunning)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool blocking = !silent && !m_detail;
    if (blocking) {
        m_loading = true;
        m_errorMessage.reset();
        m_unavailable = false;
        m_failure = MeetingDetailFailure::none;
        emit changed();
    }
    if (!m_holder)
        co_return;
    QCoro::Task<> refreshing = m_holder->refreshSilently(awaitRunning);
    co_await refreshing;
    if (!*alive)
        co_return;
    if (m_holder->state().value) {
        // The holder's signal may have applied this snapshot already, but silently; this call
        // brings the caller's own mode, which in the loud case also clears the regenerating flags
        // and settles the error fields.
        applySnapshot(silent);
        if (blocking)
            m_loading = false;
        emit changed();
    } else if (blocking) {
        m_loading = false;
        // The holder keeps why the fetch failed; with nothing kept, no answer came.
        const std::optional<MeetingDetailSnapshot> &why = m_holder->fetchFailure();
        m_failure = why ? why->failure : MeetingDetailFailure::offline;
        m_unavailable = m_failure == MeetingDetailFailure::notFound;
        // A missing meeting has its own state, so the error text is emptied and the two are not
        // shown together.
        if (m_unavailable)
            m_errorMessage.reset();
        else
            m_errorMessage = why && why->errorMessage ? *why->errorMessage : S::of(*m_texts).meetingDetailNetworkError();
        emit changed();
    }
}

// The holder must have a value; the callers check that. A silent call leaves the regenerating
// flags alone, as the follow-up loops read them between their own reloads.
void MeetingDetailPageState::applySnapshot(bool silent)
{
    const MeetingDetailResult result = m_holder->state().value->toResult();
    if (!silent) {
        m_loading = false;
        m_flags.regenerating.clear();
        m_flags.identityRegenerating = false;
    } else if (m_loading) {
        m_loading = false;
    }
    m_detail = withOptimisticNotes(result.detail);
    // An error answer never replaces the detail on screen: the holder keeps it and the text stands beside it.
    const std::optional<MeetingDetailSnapshot> &failure = m_holder->fetchFailure();
    // The text stands inline only beside a detail; without one, the failure goes to the page's
    // error fields below.
    m_inlineError = m_detail && failure
        ? std::optional(failure->errorMessage.value_or(S::of(*m_texts).meetingDetailLoadFailed()))
        : std::nullopt;
    // The new snapshot is now the source for to-dos and feedback, so local overrides go. Speaker
    // overrides are not touched here.
    m_todoOverrides.clear();
    m_todosInFlight.clear();
    m_feedback = m_detail ? m_detail->feedback : QMap<MeetingFeedbackTab, MeetingFeedbackStatus>();
    m_feedbackInFlight.clear();
    // A silent answer that takes the detail away (the meeting was deleted) says why all the same.
    if (!silent || !m_detail) {
        m_unavailable = !m_detail && result.isMissing;
        m_failure = m_detail ? MeetingDetailFailure::none
                             : (result.isMissing ? MeetingDetailFailure::notFound : m_holder->state().value->failure);
        if (m_detail || result.isMissing)
            m_errorMessage.reset();
        else
            m_errorMessage = result.errorMessage.value_or(S::of(*m_texts).meetingDetailLoadFailed());
    }
    emit changed();
    if (m_detail)
        hydrateTranslation();
    // Runs for each snapshot, including those the poll itself loads; m_polling keeps a second poll
    // from starting.
    maybeStartGeneratingPoll();
}

// Needs m_detail. The segments are handed over each time, but a request goes out only when the
// signature differs from the last one, so repeated polls with the same content do not ask again.
void MeetingDetailPageState::hydrateTranslation()
{
    if (!m_translation)
        return;
    const QString id = m_detail->meetingId.trimmed().isEmpty() ? m_meetingId : m_detail->meetingId.trimmed();
    m_translation->hydrateFromDetail(id, m_detail->segments, m_detail->transcriptLanguage, m_detail->translateLanguage);
    const QString signature = translationHydrateSignature(*m_detail, m_meetingId);
    if (signature == m_translationSignature)
        return;
    m_translationSignature = signature;
    // The full load is for a reader on the translation tab; on other tabs only the completion
    // status is probed.
    QCoro::Task<> loading = m_currentStandardTab == MeetingDetailTab::translation ? m_translation->onTabSelected()
                                                                                 : m_translation->probeCompletionStatus();
    Q_UNUSED(loading);
}

void MeetingDetailPageState::tabChanged(const MeetingDetailPageTab &tab)
{
    const std::optional<MeetingDetailTab> previous = m_currentStandardTab;
    const MeetingDetailStandardTab *standard = tab.asStandard();
    // A tab that is not standard leaves this value as it was. Going from translation to such a tab
    // and then to another standard one therefore calls onTabLeft() both times.
    if (standard)
        m_currentStandardTab = standard->tab;
    if (!m_translation)
        return;
    if (standard && standard->tab == MeetingDetailTab::translation) {
        QCoro::Task<> loading = m_translation->onTabSelected();
        Q_UNUSED(loading);
    } else if (previous == MeetingDetailTab::translation) {
        m_translation->onTabLeft();
    }
}

std::optional<MeetingTranslationTarget>
MeetingDetailPageState::translationDialogInitialTarget() const
{
    if (!m_translation)
        return std::nullopt;
    const QString locale = m_texts ? m_texts->currentLocaleName() : QString();
    // The user's pick comes first, then the detected target, then the default for the app's
    // language; the result is then resolved against the source language.
    const MeetingTranslationTarget initial = m_translation->selectedTarget().value_or(
        m_translation->detectedTarget().value_or(MeetingTranslationLanguagePrefs::defaultsForLocale(locale)));
    return meetingTranslationResolvedTarget(m_translation->sourceTarget(), initial);
}

QCoro::Task<> MeetingDetailPageState::confirmTranslationTarget(MeetingTranslationTarget target)
{
    if (!m_translation)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<> confirming = m_translation->confirmTarget(target);
    co_await confirming;
    // The redraw after a pick is the translation's own: the whole page rebuilt with it, and with
    // it every turn of the tab the stream had just filled.
    if (*alive)
        emit translationChanged();
}

void MeetingDetailPageState::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    const bool cameBack = m_offline && !offline;
    m_offline = offline;
    emit changed();
    // Coming back online reloads only a page that has something to repair: an error, an
    // unavailable meeting, or no detail and no load running. A detail shown without an error stays
    // as it is.
    if (cameBack && (m_errorMessage || m_unavailable || (!m_detail && !m_loading))) {
        QCoro::Task<> loading = loadDetail(false);
        Q_UNUSED(loading);
    }
}

void MeetingDetailPageState::maybeStartGeneratingPoll()
{
    if (m_polling || !needsDetailGeneratingPoll(m_detail, m_flags))
        return;
    QCoro::Task<> polling = pollWhileGenerating();
    Q_UNUSED(polling);
}

QCoro::Task<> MeetingDetailPageState::pollWhileGenerating()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the first wait, so it already holds when maybeStartGeneratingPoll() returns and
    // for any snapshot applied meanwhile.
    m_polling = true;
    if (m_generatingStalled) {
        m_generatingStalled = false;
        emit changed();
    }
    // Each cycle waits first and loads afterwards, so the poll covers at least kPollCycles times
    // kPollInterval before it gives up.
    for (int cycle = 0; cycle < kPollCycles; ++cycle) {
        QCoro::Task<> waiting = m_clock->sleep(kPollInterval);
        co_await waiting;
        if (!*alive)
            co_return;
        QCoro::Task<> loading = loadDetail(true, true);
        co_await loading;
        if (!*alive)
            co_return;
        if (!generatingPollContinues(m_detail, m_flags, cycle == 0)) {
            // Ends what identityChanged() switched on. Flags of other modules stay, since
            // followUpAfterRegenerate() looks after those.
            m_flags.regenerating.remove(MeetingDetailTab::insight);
            m_flags.identityRegenerating = false;
            m_polling = false;
            emit changed();
            co_return;
        }
    }
    m_polling = false;
    // The cycles ran out with work still pending: the page says so, and checkGeneratingAgain() can
    // start over.
    m_generatingStalled = true;
    emit changed();
}

QCoro::Task<> MeetingDetailPageState::checkGeneratingAgain()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_polling)
        co_return;
    m_generatingStalled = false;
    emit changed();
    QCoro::Task<> loading = loadDetail(true);
    co_await loading;
    // The load may have started the poll already through applySnapshot(); this call then does
    // nothing.
    if (*alive)
        maybeStartGeneratingPoll();
}

QCoro::Task<> MeetingDetailPageState::regenerateModule(MeetingDetailTab tab)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> word = regenerateModuleWord(tab);
    if (!m_service || !word || m_flags.regenerating.contains(tab))
        co_return;
    // Set before the request goes out, so a second press for the same tab is refused while the
    // first is running.
    m_flags.regenerating.insert(tab);
    m_flags.artifactsStale = false;
    emit changed();
    QCoro::Task<MeetingActionResult> sending = m_service->regenerateMeetingModule(m_meetingId, *word);
    const MeetingActionResult result = co_await sending;
    if (!*alive)
        co_return;
    if (!result.isSuccess()) {
        m_flags.regenerating.remove(tab);
        emit changed();
        emit toastRequested(*result.resMessage, false);
        co_return;
    }
    // Left running on its own: the caller's task ends once the server has accepted the request,
    // not when the module is ready.
    QCoro::Task<> following = followUpAfterRegenerate(tab);
    Q_UNUSED(following);
}

QCoro::Task<> MeetingDetailPageState::followUpAfterRegenerate(MeetingDetailTab tab)
{
    const std::shared_ptr<bool> alive = m_alive;
    for (int cycle = 0; cycle < kFollowUpCycles; ++cycle) {
        QCoro::Task<> waiting = m_clock->sleep(kFollowUpInterval);
        co_await waiting;
        // The flag doubles as the stop signal: a loud snapshot or retryPipeline() clears it, and
        // this loop ends at its next waking.
        if (!*alive || !m_flags.regenerating.contains(tab))
            co_return;
        QCoro::Task<> loading = loadDetail(true);
        co_await loading;
        if (!*alive)
            co_return;
        if (!m_detail || !effectiveModuleStatus(*m_detail, tab)) {
            m_flags.regenerating.remove(tab);
            emit changed();
            co_return;
        }
    }
    // Out of cycles, the flag is dropped all the same, or the module could not be regenerated
    // again.
    m_flags.regenerating.remove(tab);
    emit changed();
}

QCoro::Task<> MeetingDetailPageState::retryPipeline()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_service || m_flags.pipelineRetryRunning)
        co_return;
    m_flags.pipelineRetryRunning = true;
    // Retrying the whole pipeline replaces single regenerations; emptying the set also ends their
    // follow-up loops.
    m_flags.regenerating.clear();
    m_flags.artifactsStale = false;
    emit changed();
    QCoro::Task<MeetingActionResult> sending = m_service->retryMeetingPipeline(m_meetingId);
    const MeetingActionResult result = co_await sending;
    if (!*alive)
        co_return;
    if (!result.isSuccess()) {
        m_flags.pipelineRetryRunning = false;
        emit changed();
        emit toastRequested(*result.resMessage, true);
        co_return;
    }
    QCoro::Task<> following = followUpAfterPipelineRetry();
    Q_UNUSED(following);
}

QCoro::Task<> MeetingDetailPageState::followUpAfterPipelineRetry()
{
    const std::shared_ptr<bool> alive = m_alive;
    for (int cycle = 0; cycle < kFollowUpCycles; ++cycle) {
        QCoro::Task<> waiting = m_clock->sleep(kFollowUpInterval);
        co_await waiting;
        if (!*alive || !m_flags.pipelineRetryRunning)
            co_return;
        QCoro::Task<> loading = loadDetail(true);
        co_await loading;
        if (!*alive)
            co_return;
        // Any status other than failed means the retry has taken hold; from there the generating
        // poll takes over.
        if (m_detail && !isMeetingProcessingFailed(m_detail->status)) {
            m_flags.pipelineRetryRunning = false;
            emit changed();
            // Asked again because the retry flag has just changed: applySnapshot() made the same
            // check while it was still set.
            maybeStartGeneratingPoll();
            co_return;
        }
    }
    m_flags.pipelineRetryRunning = false;
    emit changed();
}

QCoro::Task<> MeetingDetailPageState::retryArtifact(MeetingDetailTab tab)
{
    // Not a coroutine itself: it passes on the task of whichever action fits the detail.
    if (m_detail && shouldUsePipelineRetry(*m_detail))
        return retryPipeline();
    return regenerateModule(tab);
}

QCoro::Task<> MeetingDetailPageState::toggleTodo(MeetingTodoItem item)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_service || item.id.isEmpty() || m_todosInFlight.contains(item.id))
        co_return;
    const bool completed = !item.completed;
    m_todosInFlight.insert(item.id);
    emit changed();
    QCoro::Task<MeetingActionResult> sending = m_service->completeMeetingTodo(m_meetingId, item.id, completed);
    const MeetingActionResult result = co_await sending;
    if (!*alive)
        co_return;
    m_todosInFlight.remove(item.id);
    // The tick appears only after the server agreed, so a failure has nothing to undo.
    if (result.isSuccess())
        m_todoOverrides.insert(item.id, item.copyWith(completed));
    emit changed();
    if (!result.isSuccess())
        emit toastRequested(*result.resMessage, false);
}

QCoro::Task<> MeetingDetailPageState::share(MeetingShareSelection selection)
{
    const std::shared_ptr<bool> alive = m_alive;
    // One link at a time, and not for an empty choice of modules.
    if (!m_service || m_shareInFlight || !m_detail || selection.modules.isEmpty())
        co_return;
    m_shareInFlight = true;
    emit changed();
    QCoro::Task<MeetingShareResult> sending
        = m_service->createShareLink(m_meetingId, selection.modules, selection.summaryTemplates);
    const MeetingShareResult result = co_await sending;
    if (!*alive)
        co_return;
    m_shareInFlight = false;
    emit changed();
    if (result.isSuccess())
        emit shareLinkReady(result.shareUrl->trimmed());
    else
        emit toastRequested(result.resMessage.value_or(S::of(*m_texts).meetingShareLinkFailed()), false);
}

QCoro::Task<> MeetingDetailPageState::submitFeedback(MeetingFeedbackTab tab, MeetingFeedbackStatus pressed)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_feedbackInFlight.contains(tab))
        co_return;
    const MeetingFeedbackStatus previous = feedbackStatus(tab);
    // Pressing the status that is already set takes it back: cancel is sent instead.
    const MeetingFeedbackStatus sent = pressed == previous ? MeetingFeedbackStatus::cancel : pressed;
    // Shown before the server answers; the previous status is kept to restore it on failure.
    m_feedback.insert(tab, sent);
    m_feedbackInFlight.insert(tab);
    emit changed();
    MeetingFeedbackResult result;
    if (!m_detail || !m_service) {
        result.resMessage = S::of(*m_texts).meetingFeedbackFailed();
    } else {
        QCoro::Task<MeetingFeedbackResult> sending = m_service->submitMeetingFeedback(m_detail->meetingId, tab, sent);
        result = co_await sending;
        if (!*alive)
            co_return;
    }
    m_feedbackInFlight.remove(tab);
    // The server's status wins. Without one, as when there is no detail or service, the button
    // returns to what it was before the press.
    m_feedback.insert(tab, result.status.value_or(previous));
    emit changed();
    if (!result.status || result.resMessage)
        emit toastRequested(result.resMessage.value_or(S::of(*m_texts).meetingFeedbackFailed()), true);
}

QCoro::Task<> MeetingDetailPageState::identityChanged()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_flags.identityRegenerating = true;
    // Marks the insight as being rebuilt before the reload, so the poll check sees it; the poll
    // clears both flags when it finishes.
    m_flags.regenerating.insert(MeetingDetailTab::insight);
    m_flags.artifactsStale = false;
    emit changed();
    emit toastRequested(S::of(*m_texts).meetingIdentityUpdatedTitle(), false);
    QCoro::Task<> loading = reloadAfterChange();
    co_await loading;
    if (*alive)
        maybeStartGeneratingPoll();
}

QCoro::Task<MeetingActionResult> MeetingDetailPageState::submitIdentity(QString description)
{
    if (!m_service)
        co_return MeetingActionResult::failure(S::of(*m_texts).meetingIdentitySaveFailedRetry());
    QCoro::Task<MeetingActionResult> sending = m_service->updateIdentityJudgment(description.trimmed(), m_meetingId);
    // No liveness check is needed, since nothing of the page is used after the wait.
    co_return co_await sending;
}

QCoro::Task<bool> MeetingDetailPageState::saveMinutes(MeetingMinutesEditableDocument edited,
                                                      MeetingMinutesEditableDocument baseline, QString overviewTitle,
                                                      QString topicsTitle)
{
    if (!m_service)
        co_return false;
    const QString userId = m_sessionUser ? m_sessionUser().value_or(QString()).trimmed() : QString();
    const std::optional<QJsonObject> body = edited.buildEditApiBody(baseline, topicsTitle, m_meetingId, overviewTitle, userId);
    // No body means there is nothing to send, which counts as saved.
    if (!body)
        co_return true;
    QCoro::Task<bool> finishing = finishEdit(m_service->editMeetingSummary(*body));
    co_return co_await finishing;
}

// The request is already running when it arrives, and the task is held by value so it lives as
// long as this coroutine.
QCoro::Task<bool> MeetingDetailPageState::finishEdit(QCoro::Task<MeetingActionResult> sending)
{
    const std::shared_ptr<bool> alive = m_alive;
    const MeetingActionResult result = co_await sending;
    if (!*alive)
        co_return false;
    if (!result.isSuccess()) {
        const QString message = result.resMessage.value_or(QString()).trimmed();
        emit toastRequested(message.isEmpty() ? S::of(*m_texts).meetingRecordSaveFailed() : message, false);
        co_return false;
    }
    QCoro::Task<> loading = reloadAfterChange();
    co_await loading;
    // False when the page went away during the reload, even though the edit itself was accepted.
    co_return *alive;
}

QCoro::Task<> MeetingDetailPageState::reloadAfterChange()
{
    // Comes before the load: a fetch begun before the edit may still carry the old content.
    if (m_holder)
        m_holder->supersedeRunningFetch();
    QCoro::Task<> loading = loadDetail(true);
    co_await loading;
}

// Changes only this page's overrides; no request is sent from here. With replaceAll, a speaker who
// has three segments gets three entries, one per segment id; otherwise only the given segment
// does.
void MeetingDetailPageState::applySpeakerEdit(const MeetingTranscriptSegment &segment,
                                              const MeetingSpeakerCandidate &candidate, bool replaceAll)
{
    if (!m_detail)
        return;
    if (replaceAll) {
        for (const MeetingTranscriptSegment &other : m_detail->segments) {
            if (other.speakerId == segment.speakerId)
                m_speakerOverrides.insert(other.segmentId, candidate);
        }
    } else {
        m_speakerOverrides.insert(segment.segmentId, candidate);
    }
    // Stays set until a regeneration, a pipeline retry or an identity change clears it.
    m_flags.artifactsStale = true;
    emit changed();
    emit toastRequested(S::of(*m_texts).meetingContactUpdated(), false);
}

} // namespace vexo
