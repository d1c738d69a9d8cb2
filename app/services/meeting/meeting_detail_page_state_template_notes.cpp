// The template-note actions of the detail page's state: submit, retry, edit and delete, and the
// notes the server accepted that the shown detail does not carry yet.
#include "services/meeting/meeting_detail_page_state.h"

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/meeting/meeting_service.h"

#include <algorithm>

namespace vexo {

std::optional<MeetingDetail> MeetingDetailPageState::withOptimisticNotes(std::optional<MeetingDetail> detail)
{
    if (!detail)
        return detail;
    // A note the server now lists needs no stand-in any more.
    m_optimisticNotes.removeIf([&detail](const MeetingTemplateNote &note) {
        return std::any_of(detail->templateNotes.cbegin(), detail->templateNotes.cend(),
                           [&note](const MeetingTemplateNote &listed) { return listed.noteId == note.noteId; });
    });
    if (m_optimisticNotes.isEmpty())
        return detail;
    return detail->copyWithTemplateNotes(mergeMeetingTemplateNotes(m_optimisticNotes, detail->templateNotes));
}

void MeetingDetailPageState::applyOptimisticTemplateNote(const MeetingTemplateNoteSubmitResult &result,
                                                         const QString &templateId, const QString &templateName)
{
    // A name of only spaces falls back to the template id: "  " with id "t1" gives "t1".
    const QString name = templateName.trimmed().isEmpty() ? templateId : templateName.trimmed();
    const MeetingTemplateNote note = MeetingTemplateNote::fromSubmitResult(result, templateId, name);
    m_optimisticNotes.removeIf([&note](const MeetingTemplateNote &n) { return n.noteId == note.noteId; });
    m_optimisticNotes.append(note);
    if (!m_detail)
        return;
    m_detail = m_detail->copyWithTemplateNotes(mergeMeetingTemplateNotes(m_optimisticNotes, m_detail->templateNotes));
    // Set before changed() so that a tab rebuild run by that signal already finds the note to
    // select.
    m_pendingTemplateTab = note.noteId;
    emit changed();
}

QCoro::Task<MeetingTemplateCatalogResult> MeetingDetailPageState::loadTemplateCatalog() const
{
    if (!m_service)
        co_return MeetingTemplateCatalogResult {};
    // The local copy keeps the service alive during the wait, even if this state is destroyed
    // meanwhile.
    std::shared_ptr<MeetingService> service = m_service;
    QCoro::Task<MeetingTemplateCatalogResult> loading = service->fetchVisibleMeetingTemplates();
    co_return co_await loading;
}

// The strings are taken by value because they are used after the wait, when the caller's own may
// be gone. failureText is both sent to the service and returned when the answer carries no
// message.
QCoro::Task<std::optional<QString>> MeetingDetailPageState::submitTemplateNote(QString failureText, QString templateId,
                                                                               QString templateName)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_service || !m_detail)
        co_return failureText;
    QCoro::Task<MeetingTemplateNoteSubmitResult> sending = m_service->submitTemplateNoteTask(
        m_detail->counterparty, failureText, m_meetingId, m_detail->projectId, templateId);
    const MeetingTemplateNoteSubmitResult result = co_await sending;
    if (!*alive)
        co_return failureText;
    // A note id of 0 names no note: the server did not accept the task.
    if (result.errorMessage || result.noteId.value_or(0) <= 0)
        co_return result.errorMessage.value_or(failureText);
    applyOptimisticTemplateNote(result, templateId, templateName);
    maybeStartGeneratingPoll();
    // Not awaited, so the caller learns of the acceptance at once; a QCoro task keeps running
    // after its handle is dropped.
    QCoro::Task<> loading = reloadAfterChange();
    Q_UNUSED(loading);
    co_return std::nullopt;
}

// Sends the note's template again as a new submission; the old note id serves only to mark the
// retry as running and to ignore a second press.
QCoro::Task<> MeetingDetailPageState::retryTemplateNote(MeetingTemplateNote note)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_service || m_notesRetrying.contains(note.noteId))
        co_return;
    m_notesRetrying.insert(note.noteId);
    emit changed();
    const QString failure = S::of(*m_texts).meetingTemplateSubmitFailed();
    QCoro::Task<std::optional<QString>> submitting = submitTemplateNote(failure, note.templateId, note.templateName);
    const std::optional<QString> message = co_await submitting;
    if (!*alive)
        co_return;
    // Cleared on success and on failure alike, otherwise this note could not be retried again.
    m_notesRetrying.remove(note.noteId);
    emit changed();
    if (message)
        emit toastRequested(*message, false);
}

QCoro::Task<bool> MeetingDetailPageState::saveTemplateNote(qint64 noteId, QString markdown)
{
    if (!m_service)
        co_return false;
    QCoro::Task<bool> finishing = finishEdit(m_service->editTemplateNote(markdown, m_meetingId, noteId));
    co_return co_await finishing;
}

// Reads no member after the wait, so it needs no alive check. The page changes only when
// templateNoteDeleted is called.
QCoro::Task<std::optional<QString>> MeetingDetailPageState::deleteTemplateNote(qint64 noteId)
{
    if (!m_service)
        co_return S::of(*m_texts).meetingProcessingDeleteFailed();
    std::shared_ptr<MeetingService> service = m_service;
    QCoro::Task<MeetingActionResult> sending = service->deleteTemplateNote(m_meetingId, noteId);
    const MeetingActionResult result = co_await sending;
    co_return result.resMessage;
}

QCoro::Task<> MeetingDetailPageState::templateNoteDeleted(qint64 noteId)
{
    m_optimisticNotes.removeIf([noteId](const MeetingTemplateNote &n) { return n.noteId == noteId; });
    if (m_pendingTemplateTab == noteId)
        m_pendingTemplateTab.reset();
    QCoro::Task<> loading = reloadAfterChange();
    co_await loading;
}

} // namespace vexo
