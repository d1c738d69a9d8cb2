/*
 * Keeps a working copy of a document next to the baseline it started from. Each commit or markdown
 * sync compares the two again, so an edit that is taken back clears the change flag. Close and
 * save requests first need the editor's current markdown, which they fetch through a callback.
 */
#include "services/minutes/meeting_minutes_editor_session.h"

namespace vexo {

MeetingMinutesEditorSession::MeetingMinutesEditorSession(const MeetingMinutesEditableDocument &document)
    : m_baseline(document.throughEditor())
    , m_document(m_baseline)
{
}

void MeetingMinutesEditorSession::commit(const MeetingMinutesEditableDocument &document)
{
    m_document = document;
    m_hasChanges = !documentsEqual(m_document, m_baseline);
}

void MeetingMinutesEditorSession::syncMarkdown(const QString &overviewMarkdown, const QString &topicsMarkdown)
{
    m_document = m_document.copyWith({ overviewMarkdown, topicsMarkdown, std::nullopt });
    m_hasChanges = !documentsEqual(m_document, m_baseline);
}

MeetingMinutesEditorSession::CloseDecision MeetingMinutesEditorSession::requestClose(
    const std::function<std::pair<QString, QString>()> &currentMarkdown)
{
    // A known change leads straight to the discard question; only otherwise is the current
    // markdown fetched to look for edits not yet synced.
    if (!m_hasChanges) {
        const auto [overview, topics] = currentMarkdown();
        syncMarkdown(overview, topics);
        if (!m_hasChanges)
            return CloseDecision::close;
    }
    m_showDiscard = true;
    return CloseDecision::confirmDiscard;
}

bool MeetingMinutesEditorSession::beginSave(const std::function<std::pair<QString, QString>()> &currentMarkdown)
{
    // A second save is refused before the markdown is fetched or the document touched.
    if (m_saving)
        return false;
    const auto [overview, topics] = currentMarkdown();
    syncMarkdown(overview, topics);
    m_saving = true;
    return true;
}

bool MeetingMinutesEditorSession::documentsEqual(const MeetingMinutesEditableDocument &a, const MeetingMinutesEditableDocument &b)
{
    // Equal task counts keep the index below valid for both lists. Tasks are compared by position,
    // so a new order counts as a change.
    if (a.overviewMarkdown != b.overviewMarkdown || a.topicsMarkdown != b.topicsMarkdown || a.tasks.size() != b.tasks.size())
        return false;
    for (qsizetype i = 0; i < a.tasks.size(); ++i) {
        const MeetingMinutesEditableTask &x = a.tasks[i];
        const MeetingMinutesEditableTask &y = b.tasks[i];
        if (x.event != y.event || x.assignee != y.assignee || x.datetime != y.datetime)
            return false;
    }
    return true;
}

} // namespace vexo
