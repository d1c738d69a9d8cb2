// The recordings page state's live updates: silent pushes, saved recordings and regained connectivity.
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/recording_list_merge.h"
#include "services/meeting/recording_page_state.h"
#include "services/push/silent_push_bus.h"

namespace vexo {

void RecordingPageState::onSilentPushBus()
{
    if (!m_sources.bus || m_sources.bus->sequence() == m_silentPushSeen)
        return;
    // Noted before the event is examined, so a push that turns out irrelevant is not looked at
    // again.
    m_silentPushSeen = m_sources.bus->sequence();
    const auto &event = m_sources.bus->last();
    if (!event || !isMeetingRelatedSilentPush(*event))
        return;
    if (event->kind == QLatin1String("meeting"))
        applyMeetingSilentPush(*event);
    else
        (void)softRefreshFromSilentPush();
}

// Hands on silentRefresh's task without being a coroutine itself. Callers here discard it: a QCoro
// task starts when it is called and runs on without its handle.
QCoro::Task<> RecordingPageState::softRefreshFromSilentPush()
{
    return silentRefresh(true);
}

void RecordingPageState::applyMeetingSilentPush(const SilentPushEvent &event)
{
    const QString meetingId = event.params.value(QStringLiteral("meetingId")).toString().trimmed();
    // Comes before the empty-id test because onMeetingSilentCreated makes its own.
    if (event.action == QLatin1String("created")) {
        onMeetingSilentCreated(event.params);
        return;
    }
    if (meetingId.isEmpty())
        return;
    if (event.action == QLatin1String("status"))
        onMeetingSilentStatus(event.params);
    else if (event.action == QLatin1String("deleted"))
        onMeetingSilentDeleted(meetingId);
    else
        (void)softRefreshFromSilentPush();
}

// Puts the meeting at the front of the processing list. A repeated push for a listed meeting moves
// its row there and leaves the total alone, so repeats do not inflate the count.
void RecordingPageState::onMeetingSilentCreated(const QJsonObject &params)
{
    const MeetingListItem item = meetingListItemFromSilentParams(params);
    if (item.meetingId.trimmed().isEmpty())
        return;
    m_processingProbed = true;
    const qsizetype at = indexOfMeeting(m_processing, item.meetingId);
    if (at < 0) {
        m_processing.prepend(item);
        m_processingTotal += 1;
    } else {
        // Merged over the old row, to keep fields the push lacks, and before removeAt, after which
        // the index would no longer name this row.
        const MeetingListItem merged = meetingListItemFromSilentParams(params, m_processing.at(at));
        m_processing.removeAt(at);
        m_processing.prepend(merged);
    }
    if (const qsizetype row = indexOfMeeting(m_meetings, item.meetingId); row >= 0)
        m_meetings[row] = meetingListItemFromSilentParams(params, m_meetings.at(row));
    patchTranscribedCachesForMeeting(item.meetingId, params);
    resetFailedPollBackoff();
    redraw();
    syncProcessingPoll();
}

// Unfinished meetings are updated in the processing list or added at its front; finished ones
// leave it. Copies in m_meetings, the active meeting and the caches are patched in both cases, but
// a finished meeting is not inserted there: that is left to the refresh at the end.
void RecordingPageState::onMeetingSilentStatus(const QJsonObject &params)
{
    const QString meetingId = params.value(QStringLiteral("meetingId")).toString().trimmed();
    const QString pipeline = params.value(QStringLiteral("pipelineStatus")).toString().trimmed();
    const std::optional<qint64> summary = silentParamWhole(params, "summaryStatus");
    const bool completed = isMeetingSilentPipelineCompleted(pipeline, summary ? std::optional<int>(int(*summary)) : std::nullopt);
    const qsizetype at = indexOfMeeting(m_processing, meetingId);
    if (!completed) {
        if (at >= 0) {
            m_processing[at] = meetingListItemFromSilentParams(params, m_processing.at(at));
        } else {
            m_processing.prepend(meetingListItemFromSilentParams(params));
            m_processingTotal += 1;
            m_processingProbed = true;
        }
    } else if (at >= 0) {
        m_processing.removeAt(at);
        m_processingTotal = std::max<qint64>(m_processingTotal - 1, 0);
        stashProcessingFilter();
    }
    if (const qsizetype row = indexOfMeeting(m_meetings, meetingId); row >= 0)
        m_meetings[row] = meetingListItemFromSilentParams(params, m_meetings.at(row));
    if (m_activeMeeting && m_activeMeeting->meetingId == meetingId)
        m_activeMeeting = meetingListItemFromSilentParams(params, m_activeMeeting);
    patchTranscribedCachesForMeeting(meetingId, params);
    resetFailedPollBackoff();
    redraw();
    syncProcessingPoll();
    if (!completed)
        return;
    if (m_filter == RecordingListFilter::processing) {
        // Patching changed just the rows the caches already held, so a meeting that has now
        // finished may be missing from them; they are dropped rather than kept out of date.
        m_transcribedCaches.clear();
        if (m_sources.firstPage)
            (void)m_sources.firstPage->refreshSilently();
    } else {
        (void)silentRefreshMeetingListFromProcessingChange();
    }
}

void RecordingPageState::onMeetingSilentDeleted(const QString &meetingId)
{
    // The flags are taken before anything is erased, because the total and the stashes depend on
    // where the row was.
    const bool inProcessing = isProcessingListItem(meetingId);
    const bool inMeetings = indexOfMeeting(m_meetings, meetingId) >= 0;
    const bool isActive = m_activeMeeting && m_activeMeeting->meetingId == meetingId;
    // In neither list: the caches, the selection and the active meeting may still hold the id, so
    // the total stays as it is and a redraw follows just when one of the last two changed.
    if (!inProcessing && !inMeetings) {
        removeMeetingFromTranscribedCaches(meetingId);
        const bool wasSelected = m_selected.removeAll(meetingId) > 0;
        if (wasSelected || isActive) {
            if (isActive)
                m_activeMeeting.reset();
            redraw();
        }
        return;
    }
    const auto same = [&meetingId](const MeetingListItem &row) { return row.meetingId == meetingId; };
    m_processing.erase(std::remove_if(m_processing.begin(), m_processing.end(), same), m_processing.end());
    m_meetings.erase(std::remove_if(m_meetings.begin(), m_meetings.end(), same), m_meetings.end());
    m_selected.removeAll(meetingId);
    if (inProcessing)
        m_processingTotal = std::max<qint64>(m_processingTotal - 1, 0);
    if (isActive)
        m_activeMeeting.reset();
    removeMeetingFromTranscribedCaches(meetingId);
    // An emptied m_meetings is taken to mean that nothing transcribed is left under these two
    // filters alone. The flag is set before the signal below, which carries it.
    if ((m_filter == RecordingListFilter::allRecordings || m_filter == RecordingListFilter::transcribed)
        && m_meetings.isEmpty())
        m_allTranscribedEmpty = true;
    // Runs after the erasures, so that what gets stashed lacks the deleted row.
    if (inProcessing)
        stashProcessingFilter();
    if (inMeetings)
        stashCurrentTranscribedFilter();
    redraw();
    syncProcessingPoll();
    emit transcribedMeetingsChanged(m_allTranscribedEmpty);
}

void RecordingPageState::removeMeetingFromTranscribedCaches(const QString &meetingId)
{
    for (auto &[filter, cache] : m_transcribedCaches) {
        cache.items.erase(std::remove_if(cache.items.begin(), cache.items.end(),
                                         [&meetingId](const MeetingListItem &row) { return row.meetingId == meetingId; }),
                          cache.items.end());
    }
}

void RecordingPageState::patchTranscribedCachesForMeeting(const QString &meetingId, const QJsonObject &params)
{
    for (auto &[filter, cache] : m_transcribedCaches) {
        if (const qsizetype at = indexOfMeeting(cache.items, meetingId); at >= 0)
            cache.items[at] = meetingListItemFromSilentParams(params, cache.items.at(at));
    }
}

QCoro::Task<> RecordingPageState::onRecordingSaved()
{
    // The page state may be destroyed while a co_await is suspended; the QPointer then reads null,
    // and it is tested after each wait before members are touched.
    QPointer<RecordingPageState> alive(this);
    // Kept off across both loads and then set to true, whatever it was before.
    m_autoSelectFirst = false;
    co_await loadFirstPage(false);
    if (alive)
        co_await refreshUnfinishedProcessing();
    if (alive)
        m_autoSelectFirst = true;
}

// Acts on the change from offline straight to online and ignores others. The callback needs a
// non-empty user id, while the first page is loaded again just when m_listError is set.
void RecordingPageState::onConnectivityStatusChanged(NetworkConnectivityStatus previous, NetworkConnectivityStatus next)
{
    if (previous != NetworkConnectivityStatus::offline || next != NetworkConnectivityStatus::online)
        return;
    if (m_onBackOnline && m_sources.userId && !m_sources.userId().isEmpty())
        m_onBackOnline();
    if (m_listError)
        (void)loadFirstPage();
}

} // namespace vexo
