// The processing list: its paging, the poll that follows the server's queue, and the session slot
// that keeps it across page instances.

#include "services/meeting/recording_page_state.h"

#include "common/clock.h"
#include "services/meeting/recording_list_merge.h"
#include "utils/list_fingerprint.h"

#include <QPointer>

#include <algorithm>

namespace vexo {

namespace {

// An empty list answers false, because all_of alone is true for no rows and an empty queue would
// then count as settled failures.
bool recordingOnlyFailedRows(const QList<MeetingListItem> &rows)
{
    return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](const MeetingListItem &row) {
        return isMeetingProcessingFailed(row.status);
    });
}

} // namespace

// Tests the same two places, in the same order, as restoreProcessingCache, so a true answer means
// a restore would find something. The session slot counts only when its owner is the current user.
bool RecordingPageState::hasRestorableProcessingCache() const
{
    if (m_processingCache)
        return true;
    const auto &slot = m_sources.processingSlot;
    return slot && slot->cache && slot->owner && m_sources.userId && *slot->owner == m_sources.userId();
}

std::optional<qint64> RecordingPageState::processingPollIntervalMs() const
{
    if (!m_pollTimer || !m_pollTimer->isActive())
        return std::nullopt;
    return m_pollInterval;
}

// Appends one further page to the queue. m_loadingMore is shared with loadPage, so only one of the
// two lists pages at a time. On an error the rows and m_processingPageId stay as they are, so the
// next attempt asks for the same page again.
QCoro::Task<> RecordingPageState::loadProcessingPage(int pageId)
{
    if (!hasService() || m_loadingMore || !m_processingHasMore)
        co_return;
    QPointer<RecordingPageState> alive(this);
    m_loadingMore = true;
    m_loadMoreError.reset();
    redraw();
    const MeetingPage page = co_await m_sources.fetchMeetings(pageId, 0, QString());
    if (!alive)
        co_return;
    m_loadingMore = false;
    if (page.errorMessage) {
        m_loadMoreError = *page.errorMessage;
        redraw();
        co_return;
    }
    m_processing = appendNewProcessingRows(m_processing, page.items);
    m_processingPageId = int(page.pageId);
    // Page 2 of 20 rows covers 40: with a total of 41 there is more, with 40 there is not.
    m_processingHasMore = page.pageId * page.pageSize < page.totalCount;
    redraw();
}

// Asks for the first page of the queue and compares it with the previous answer. That comparison
// decides whether the list is replaced or patched, how soon the next poll runs and whether the
// transcribed list is fetched again.
QCoro::Task<> RecordingPageState::refreshUnfinishedProcessing()
{
    QPointer<RecordingPageState> alive(this);
    if (!hasService()) {
        // Redraws only if something differs from the empty, probed state, so repeated calls
        // without a service stay silent.
        if (!(m_processingTotal == 0 && m_processing.isEmpty() && m_processingProbed)) {
            m_processingTotal = 0;
            m_processing.clear();
            m_processingFingerprint = QList<MeetingListItem>();
            m_processingPageId = 0;
            m_processingHasMore = false;
            m_processingProbed = true;
            redraw();
        }
        m_processingProbed = true;
        syncProcessingPoll();
        co_return;
    }
    const MeetingPage page = co_await m_sources.fetchMeetings(1, 0, QString());
    if (!alive)
        co_return;
    // The old rows, total and fingerprint survive a failed request. Only the first probe redraws,
    // because it ends the waiting look.
    if (page.errorMessage) {
        if (!m_processingProbed) {
            m_processingProbed = true;
            redraw();
        }
        co_return;
    }
    const bool changed = processingQueueFingerprintChanged(m_processingFingerprint, page.items);
    // Without a fingerprint there is no earlier answer to compare with, so a first total is not a
    // change.
    const bool countChanged = m_processingFingerprint && m_processingTotal != page.totalCount;
    // With pages 1 to 3 loaded and an unchanged queue, the rows are updated in place and the
    // further pages stay. A changed queue starts again from page 1, since later pages may have
    // shifted.
    const bool reset = m_processingPageId < 2 || changed || countChanged;
    // Must be read before the fingerprint is overwritten below, or a first answer would look like
    // a repeated one.
    const bool seenBefore = m_processingFingerprint.has_value();
    m_processingTotal = page.totalCount;
    m_processingProbed = true;
    if (reset) {
        m_processing = page.items;
        m_processingPageId = int(page.pageId);
        m_processingHasMore = page.pageId * page.pageSize < page.totalCount;
    } else {
        for (const MeetingListItem &row : page.items) {
            const qsizetype at = indexOfMeeting(m_processing, row.meetingId);
            if (at >= 0)
                m_processing[at] = row;
        }
    }
    m_processingFingerprint = page.items;
    // Failed meetings stay failed until someone retries them: ask ever more rarely, then stop.
    const bool settledFailures = seenBefore && !changed && !countChanged && page.totalCount <= page.items.size()
                                 && recordingOnlyFailedRows(page.items);
    // The total must fit in this page for the streak to grow, as rows beyond it might still be
    // running. Any other answer returns the poll to its shortest period.
    m_failedPollStreak = settledFailures ? m_failedPollStreak + 1 : 0;
    // Runs after the fingerprint is stored, so that a restored cache compares against this answer.
    stashProcessingFilter();
    redraw();
    emit processingRefreshed();
    if (!alive)
        co_return;
    syncProcessingPoll();
    // A meeting that left the queue may now be transcribed. Inside silentRefresh this call is
    // dropped by the in-flight flag, which is fine there because the list was fetched just before.
    if (changed || countChanged)
        co_await silentRefreshMeetingListFromProcessingChange();
}

void RecordingPageState::resetFailedPollBackoff()
{
    m_failedPollStreak = 0;
}

void RecordingPageState::syncProcessingPoll()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    m_pollInterval.reset();
    if (m_processingTotal <= 0 || !hasService() || m_failedPollStreak >= kFailedPollBound)
        return;
    // Streaks 0, 1, 2 and 3 give 8, 16, 32 and 64 seconds; 4 and 5 would give more and are capped
    // at 64. At 6 the check above has already left the poll stopped.
    const qint64 interval = std::min(kProcessingPollMs << std::min(m_failedPollStreak, 8), kFailedPollMaxMs);
    if (!m_pollTimer)
        m_pollTimer = m_sources.clock->createTimer();
    m_pollInterval = interval;
    // Every answer and push restarts the period.
    m_pollTimer->start(interval, true, [this] { (void)refreshUnfinishedProcessing(); });
}

QCoro::Task<> RecordingPageState::silentRefresh(bool withProcessing)
{
    if (!hasService() || m_silentRefreshInFlight)
        co_return;
    QPointer<RecordingPageState> alive(this);
    m_silentRefreshInFlight = true;
    co_await refreshMeetingList();
    if (alive && withProcessing)
        co_await refreshUnfinishedProcessing();
    if (alive)
        m_silentRefreshInFlight = false;
}

QCoro::Task<> RecordingPageState::silentRefreshMeetingListFromProcessingChange()
{
    return silentRefresh(false);
}

// Saves a queue that has rows or a total; an empty one erases the saved copy, so finished meetings
// do not reappear. Without a user id the copy stays in this instance and is not written to the
// slot.
void RecordingPageState::stashProcessingFilter()
{
    const QString user = m_sources.userId ? m_sources.userId() : QString();
    const auto &slot = m_sources.processingSlot;
    if (!m_processing.isEmpty() || m_processingTotal > 0) {
        m_processingCache = RecordingProcessingCache{m_processing, m_processingPageId, m_processingHasMore,
                                                     m_processingTotal, m_processingFingerprint};
        if (slot && !user.isEmpty()) {
            slot->owner = user;
            slot->cache = m_processingCache;
        }
        return;
    }
    m_processingCache.reset();
    // Another user's saved queue is left alone unless nobody is signed in.
    if (slot && (user.isEmpty() || slot->owner == user)) {
        slot->owner.reset();
        slot->cache.reset();
    }
}

void RecordingPageState::restoreProcessingCache()
{
    if (!m_processing.isEmpty())
        return;
    if (m_processingCache) {
        applyProcessingCache(*m_processingCache);
        return;
    }
    const auto &slot = m_sources.processingSlot;
    if (slot && slot->cache && slot->owner && m_sources.userId && *slot->owner == m_sources.userId())
        applyProcessingCache(*slot->cache);
}

// Counts as a completed probe and starts the poll from the cached total, so restored rows are
// followed without waiting for a fetch.
void RecordingPageState::applyProcessingCache(const RecordingProcessingCache &cache)
{
    m_processing = cache.items;
    m_processingPageId = cache.pageId;
    m_processingHasMore = cache.hasMore;
    m_processingTotal = cache.totalCount;
    m_processingFingerprint = cache.fingerprint;
    m_processingCache = cache;
    m_processingProbed = true;
    syncProcessingPoll();
}

// One retry at a time: a call during another one answers nullopt, just as success does.
QCoro::Task<std::optional<QString>> RecordingPageState::retryProcessingItem(QString meetingId)
{
    if (!m_sources.retryPipeline || m_retryingMeetingId)
        co_return std::nullopt;
    QPointer<RecordingPageState> alive(this);
    m_retryingMeetingId = meetingId;
    redraw();
    const MeetingActionResult result = co_await m_sources.retryPipeline(meetingId);
    if (!alive)
        co_return std::nullopt;
    m_retryingMeetingId.reset();
    redraw();
    if (!result.isSuccess())
        co_return result.resMessage;
    // A streak of 6 has stopped the poll. Without the reset, an unchanged answer would raise it to
    // 7 and the retried meeting would not be followed.
    resetFailedPollBackoff();
    co_await refreshUnfinishedProcessing();
    if (alive)
        co_await silentRefreshMeetingListFromProcessingChange();
    co_return std::nullopt;
}

} // namespace vexo
