// The open meeting, selection mode and the batch delete of the recordings page.

#include "services/meeting/recording_page_state.h"

#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/recording_list_merge.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vexo {

// Brings the open meeting and the selection in line after m_meetings was replaced, merged or
// trimmed. Under the processing filter it does nothing, because m_meetings is not the list on
// show.
void RecordingPageState::syncActiveMeeting()
{
    if (m_filter == RecordingListFilter::processing)
        return;
    if (!m_meetings.isEmpty()) {
        if (m_activeMeeting && !m_activeMeeting->meetingId.isEmpty()) {
            const qsizetype at = indexOfMeeting(m_meetings, m_activeMeeting->meetingId);
            // Takes the fresh copy of the open row. A meeting missing from the list keeps its old
            // copy, since it may sit on a page not loaded yet or be a placeholder.
            if (at >= 0)
                m_activeMeeting = m_meetings.at(at);
            pruneSelection();
        } else if (m_sources.initialMeetingId.trimmed().isEmpty() && m_autoSelectFirst) {
            // The first row opens by itself only if no initial meeting is pending;
            // consumeInitialMeetingId opens that one instead.
            m_activeMeeting = m_meetings.first();
        }
        return;
    }
    const QString initial = m_sources.initialMeetingId.trimmed();
    // With an empty list, the open meeting survives only if it is the one still waiting to be
    // consumed.
    if (!(m_activeMeeting && !initial.isEmpty() && m_activeMeeting->meetingId == initial))
        m_activeMeeting.reset();
    // Processing rows can remain selected while the transcribed list is empty, so the selection is
    // trimmed here and not dropped. The mode ends once nothing is left.
    if (m_selectionMode && showsProcessingSection()) {
        pruneSelection();
        if (m_selected.isEmpty())
            m_selectionMode = false;
    } else {
        m_selected.clear();
        m_selectionMode = false;
    }
}

// An id stays if it is in m_meetings, or in the queue while the filter shows the processing
// section.
void RecordingPageState::pruneSelection()
{
    m_selected.erase(std::remove_if(m_selected.begin(), m_selected.end(),
                                    [this](const QString &id) {
                                        return indexOfMeeting(m_meetings, id) < 0
                                               && !(showsProcessingSection() && isProcessingListItem(id));
                                    }),
                     m_selected.end());
}

// Opens the pending meeting once. Callers run it after the list and its paging are set, so the
// lookup sees the loaded rows.
void RecordingPageState::consumeInitialMeetingId()
{
    const QString id = m_sources.initialMeetingId.trimmed();
    if (id.isEmpty())
        return;
    qDebug().noquote() << "[recording] consume initialMeetingId=" + id;
    // Cleared before the signals below, so a handler that leads back here finds nothing pending.
    m_sources.initialMeetingId.clear();
    const qsizetype at = indexOfMeeting(m_meetings, id);
    MeetingListItem row;
    if (at >= 0) {
        row = m_meetings.at(at);
    } else {
        row.meetingId = id;
        row.userId = m_sources.userId ? m_sources.userId() : QString();
    }
    const bool wasSelection = m_selectionMode;
    // In selection mode selectMeeting would tick the row instead of opening it, so the mode is off
    // for this one call.
    m_selectionMode = false;
    selectMeeting(row);
    m_selectionMode = wasSelection;
    emit initialMeetingIdConsumed();
}

// Ignores blank ids and the id already pending. If two ids arrive before the event loop turns, the
// later one replaces the first, and the second timer finds nothing to do.
void RecordingPageState::setInitialMeetingId(const QString &meetingId)
{
    const QString id = meetingId.trimmed();
    if (id.isEmpty() || id == m_sources.initialMeetingId.trimmed())
        return;
    m_sources.initialMeetingId = id;
    // Before any first page the next one consumes it, so the row opens with its loaded data.
    if (m_pageId > 0)
        QTimer::singleShot(0, this, [this] { consumeInitialMeetingId(); });
}

// Toggles the row in selection mode and opens it otherwise. Opening the same meeting again
// refreshes the stored row but does not emit meetingDetailOpened.
void RecordingPageState::selectMeeting(MeetingListItem item)
{
    if (m_selectionMode) {
        if (m_selected.contains(item.meetingId))
            m_selected.removeAll(item.meetingId);
        else
            m_selected.append(item.meetingId);
        redraw();
        return;
    }
    if (!opensDetailFor(item))
        return;
    const QString previous = m_activeMeeting ? m_activeMeeting->meetingId : QString();
    m_activeMeeting = item;
    redraw();
    if (item.meetingId != previous)
        emit meetingDetailOpened(item.meetingId);
}

void RecordingPageState::clearActiveMeeting()
{
    m_activeMeeting.reset();
    redraw();
}

// The selection is cleared in both directions, and entering the mode closes the open meeting.
void RecordingPageState::toggleSelectionMode()
{
    m_selectionMode = !m_selectionMode;
    m_selected.clear();
    if (m_selectionMode)
        m_activeMeeting.reset();
    redraw();
}

// The unfiltered view shows the queue along with the transcribed list, so both supply ids there;
// visibleMeetings alone would leave the queue out.
static QStringList recordingSelectableIds(const RecordingPageState &state)
{
    QList<MeetingListItem> rows;
    if (state.filter() == RecordingListFilter::processing)
        rows = state.processingMeetings();
    else if (state.filter() == RecordingListFilter::allRecordings)
        rows = state.processingMeetings() + state.meetings();
    else
        rows = state.visibleMeetings();
    QStringList ids;
    for (const MeetingListItem &row : rows)
        ids.append(row.meetingId);
    return ids;
}

bool RecordingPageState::allVisibleSelected() const
{
    const QStringList ids = recordingSelectableIds(*this);
    // No rows means not all selected; all_of alone would be true for an empty list.
    return !ids.isEmpty() && std::all_of(ids.begin(), ids.end(), [this](const QString &id) { return m_selected.contains(id); });
}

// Deselecting removes just the ids on show, while selecting replaces the whole selection with
// them.
void RecordingPageState::toggleSelectAll()
{
    const QStringList ids = recordingSelectableIds(*this);
    if (allVisibleSelected()) {
        for (const QString &id : ids)
            m_selected.removeAll(id);
    } else {
        m_selected = ids;
    }
    redraw();
}

// Deletes one by one and collects the failures. With a, b and c selected and b failing, the rows
// of a and c go, b stays selected and selection mode stays on.
QCoro::Task<std::optional<QStringList>> RecordingPageState::deleteSelectedMeetings(std::function<QCoro::Task<bool>(int count)> confirm)
{
    if (!m_sources.deleteMeeting || m_selected.isEmpty() || m_deleting)
        co_return std::nullopt;
    QPointer<RecordingPageState> alive(this);
    // Copied before the question, so the count the user confirms matches the ids deleted even if
    // the selection changes meanwhile.
    const QStringList ids = m_selected;
    const bool agreed = confirm ? co_await confirm(int(ids.size())) : true;
    if (!alive || !agreed)
        co_return std::nullopt;
    m_deleting = true;
    redraw();
    QStringList failed;
    // The copy lives in the coroutine, so the remaining deletions run to the end even if the page
    // closes in between; the members are touched only after the check below.
    const auto deleter = m_sources.deleteMeeting;
    for (const QString &id : ids) {
        const MeetingActionResult result = co_await deleter(id);
        if (!result.isSuccess())
            failed.append(id);
    }
    if (!alive)
        co_return failed;
    const auto gone = [&](const MeetingListItem &row) { return ids.contains(row.meetingId) && !failed.contains(row.meetingId); };
    m_meetings.erase(std::remove_if(m_meetings.begin(), m_meetings.end(), gone), m_meetings.end());
    m_processing.erase(std::remove_if(m_processing.begin(), m_processing.end(), gone), m_processing.end());
    m_selected = failed;
    m_deleting = false;
    if (failed.isEmpty())
        m_selectionMode = false;
    // An empty meeting or device list says nothing about the unfiltered one, so the flag is left
    // alone for those filters.
    if (m_filter == RecordingListFilter::allRecordings || m_filter == RecordingListFilter::transcribed)
        m_allTranscribedEmpty = m_meetings.isEmpty();
    syncActiveMeeting();
    stashCurrentTranscribedFilter();
    redraw();
    emit transcribedMeetingsChanged(m_allTranscribedEmpty);
    // The provider holds its own first page, which may still list the deleted rows. The refresh is
    // not awaited; its result comes back through onProviderChanged.
    if (m_sources.firstPage)
        (void)m_sources.firstPage->refreshSilently();
    co_return failed;
}

} // namespace vexo
