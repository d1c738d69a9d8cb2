#include "services/meeting/recording_page_state.h"

#include "common/clock.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/recording_list_merge.h"
#include "services/push/silent_push_bus.h"
#include "utils/list_fingerprint.h"

#include <QDebug>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

QString recordingDeviceTypeOf(RecordingListFilter filter)
{
    switch (filter) {
    case RecordingListFilter::meeting:
        return QStringLiteral("meeting");
    case RecordingListFilter::device:
        return QStringLiteral("device");
    default:
        return {};
    }
}

bool recordingOnlyFailedRows(const QList<MeetingListItem> &rows)
{
    return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](const MeetingListItem &row) {
        return isMeetingProcessingFailed(row.status);
    });
}

} // namespace

QString recordingListFilterName(RecordingListFilter filter)
{
    switch (filter) {
    case RecordingListFilter::allRecordings:
        return QStringLiteral("allRecordings");
    case RecordingListFilter::transcribed:
        return QStringLiteral("transcribed");
    case RecordingListFilter::processing:
        return QStringLiteral("processing");
    case RecordingListFilter::meeting:
        return QStringLiteral("meeting");
    case RecordingListFilter::device:
        return QStringLiteral("device");
    }
    return {};
}

bool isTranscribedTypeFilter(RecordingListFilter filter)
{
    return filter != RecordingListFilter::processing;
}

RecordingPageState::RecordingPageState(RecordingPageSources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
    Q_ASSERT(m_sources.clock);
}

RecordingPageState::~RecordingPageState()
{
    // The session slot outlives the page, so the next page shows the processing list at once.
    stashProcessingFilter();
}

QCoro::Task<> RecordingPageState::start()
{
    QPointer<RecordingPageState> alive(this);
    restoreProcessingCache();
    if (m_sources.bus) {
        m_silentPushSeen = m_sources.bus->sequence();
        connect(m_sources.bus, &SilentPushBus::published, this, [this] { onSilentPushBus(); });
    }
    if (m_sources.firstPage)
        connect(m_sources.firstPage.get(), &CachedStateHolder::changed, this, [this] { onProviderChanged(); });
    if (!hasAnyListSnapshot())
        m_initialLoading = true;
    if (m_sources.firstPage) {
        const auto &value = m_sources.firstPage->state().value;
        if (value && !value->errorMessage)
            applyFirstPageFromProvider(*value, m_meetings.isEmpty(), false);
    }
    redraw();
    co_await loadFirstPage();
    if (!alive)
        co_return;
}

QList<MeetingListItem> RecordingPageState::visibleMeetings() const
{
    return m_filter == RecordingListFilter::processing ? m_processing : m_meetings;
}

bool RecordingPageState::hasRestorableProcessingCache() const
{
    if (m_processingCache)
        return true;
    const auto &slot = m_sources.processingSlot;
    return slot && slot->cache && slot->owner && m_sources.userId && *slot->owner == m_sources.userId();
}

bool RecordingPageState::hasAnyListSnapshot() const
{
    return !m_meetings.isEmpty() || !m_processing.isEmpty() || hasRestorableProcessingCache()
           || !m_transcribedCaches.empty();
}

bool RecordingPageState::awaitingProcessingProbe() const
{
    return !m_processingProbed && m_processing.isEmpty() && m_processingTotal <= 0 && !hasRestorableProcessingCache()
           && hasService();
}

bool RecordingPageState::showsProcessingSection() const
{
    return m_filter == RecordingListFilter::allRecordings || m_filter == RecordingListFilter::processing;
}

bool RecordingPageState::isProcessingListItem(const QString &meetingId) const
{
    return indexOfMeeting(m_processing, meetingId) >= 0;
}

bool RecordingPageState::opensDetailFor(const MeetingListItem &item) const
{
    if (m_selectionMode)
        return true;
    if (m_filter == RecordingListFilter::processing)
        return false;
    if (m_filter == RecordingListFilter::allRecordings && isProcessingListItem(item.meetingId))
        return false;
    return true;
}

bool RecordingPageState::providerLoadingWithoutData() const
{
    if (m_filter != RecordingListFilter::allRecordings || !m_sources.firstPage)
        return false;
    const auto &state = m_sources.firstPage->state();
    return (state.status == AsyncState<MeetingFirstPageSnapshot>::Status::loading && !state.value)
           || (state.value && state.value->errorMessage);
}

std::optional<qint64> RecordingPageState::processingPollIntervalMs() const
{
    if (!m_pollTimer || !m_pollTimer->isActive())
        return std::nullopt;
    return m_pollInterval;
}

QCoro::Task<MeetingPage> RecordingPageState::fetchTranscribedPage(int pageId)
{
    if (!m_sources.fetchMeetings) {
        MeetingPage page;
        page.pageId = pageId;
        page.pageSize = kPageSize;
        page.totalCount = 0;
        page.errorMessage = m_sources.sessionExpiredText;
        co_return page;
    }
    co_return co_await m_sources.fetchMeetings(pageId, 1, recordingDeviceTypeOf(m_filter));
}

QCoro::Task<> RecordingPageState::loadFirstPage(bool refreshProcessing)
{
    QPointer<RecordingPageState> alive(this);
    if (m_filter == RecordingListFilter::allRecordings && m_sources.firstPage) {
        const bool showSpinner = m_meetings.isEmpty() && m_allTranscribedEmpty && m_processing.isEmpty()
                                 && !hasRestorableProcessingCache();
        if (showSpinner) {
            m_initialLoading = true;
            m_listError.reset();
            m_loadMoreError.reset();
            redraw();
        }
        const std::shared_ptr<MeetingListFirstPageNotifier> provider = m_sources.firstPage;
        co_await provider->refreshSilently();
        if (!alive)
            co_return;
        const auto &value = provider->state().value;
        if (value) {
            applyFirstPageFromProvider(*value, showSpinner, true);
        } else if (provider->state().status == AsyncState<MeetingFirstPageSnapshot>::Status::error) {
            MeetingFirstPageSnapshot failed;
            failed.errorMessage = provider->state().error;
            applyFirstPageFromProvider(failed, showSpinner, true);
        } else if (showSpinner) {
            m_initialLoading = false;
            redraw();
        }
        if (refreshProcessing)
            co_await refreshUnfinishedProcessing();
        co_return;
    }
    if (!hasService() && m_filter != RecordingListFilter::allRecordings)
        co_return;
    const RecordingListFilter filter = m_filter;
    m_listError.reset();
    m_loadMoreError.reset();
    redraw();
    const MeetingPage page = co_await fetchTranscribedPage(1);
    if (!alive)
        co_return;
    if (filter != m_filter) // a later switch owns the list now
        co_return;
    if (!page.errorMessage) {
        m_initialLoading = false;
        // A fresh first page over further pages merges, so what was scrolled to stays.
        m_meetings = m_pageId > 1 ? mergeFirstPageIntoLoaded(m_meetings, page.items) : page.items;
        if (m_filter == RecordingListFilter::allRecordings || m_filter == RecordingListFilter::transcribed)
            m_allTranscribedEmpty = page.totalCount < 1;
        sortRecordingMeetings(m_meetings, &m_sortKeys);
        syncActiveMeeting();
        if (m_pageId <= 1) {
            m_pageId = int(page.pageId);
            m_hasMore = page.pageId * page.pageSize < page.totalCount;
        }
        stashCurrentTranscribedFilter();
        redraw();
        consumeInitialMeetingId();
        if (refreshProcessing)
            co_await refreshUnfinishedProcessing();
    } else {
        m_initialLoading = false;
        if (m_meetings.isEmpty())
            m_listError = *page.errorMessage;
        redraw();
    }
}

void RecordingPageState::applyFirstPageFromProvider(const MeetingFirstPageSnapshot &snapshot, bool showError, bool merge)
{
    if (m_filter != RecordingListFilter::allRecordings)
        return;
    if (!snapshot.errorMessage) {
        m_initialLoading = false;
        m_listError.reset();
        m_loadMoreError.reset();
        m_allTranscribedEmpty = snapshot.totalCount < 1;
        // Keeps further pages and so the scroll position; only a list of page 1 is replaced outright.
        const bool keepPages = merge && m_pageId > 1;
        m_meetings = keepPages ? mergeFirstPageIntoLoaded(m_meetings, snapshot.items) : snapshot.items;
        sortRecordingMeetings(m_meetings, &m_sortKeys);
        syncActiveMeeting();
        if (!keepPages) {
            m_pageId = int(snapshot.pageId);
            m_hasMore = snapshot.hasMore();
        }
        stashCurrentTranscribedFilter();
        redraw();
        consumeInitialMeetingId();
        return;
    }
    if (showError) {
        m_initialLoading = false;
        if (m_meetings.isEmpty())
            m_listError = *snapshot.errorMessage;
    } else if (!m_meetings.isEmpty()) {
        m_initialLoading = false;
    }
    redraw();
}

void RecordingPageState::onProviderChanged()
{
    if (m_filter != RecordingListFilter::allRecordings || !m_sources.firstPage)
        return;
    const auto &value = m_sources.firstPage->state().value;
    if (value && !value->errorMessage)
        applyFirstPageFromProvider(*value, false, true);
    else
        redraw(); // the loading look may have changed
}

void RecordingPageState::handleScroll(double remaining)
{
    if (m_loadingMore)
        return;
    if (std::max(remaining, 0.0) >= kLoadMoreDistance)
        return;
    loadNextPage();
}

void RecordingPageState::loadNextPage()
{
    if (m_filter == RecordingListFilter::processing) {
        if (m_processingHasMore)
            (void)loadProcessingPage(m_processingPageId + 1);
    } else if (m_hasMore) {
        (void)loadPage(m_pageId + 1);
    }
}

QCoro::Task<> RecordingPageState::loadPage(int pageId)
{
    if (!hasService() || m_loadingMore)
        co_return;
    QPointer<RecordingPageState> alive(this);
    const RecordingListFilter filter = m_filter;
    m_loadingMore = true;
    m_loadMoreError.reset();
    redraw();
    const MeetingPage page = co_await fetchTranscribedPage(pageId);
    if (!alive)
        co_return;
    m_loadingMore = false;
    if (filter != m_filter) {
        redraw();
        co_return;
    }
    if (page.errorMessage) {
        m_loadMoreError = *page.errorMessage;
        redraw();
        co_return;
    }
    m_meetings = mergeRecordingPage(m_meetings, page.items);
    sortRecordingMeetings(m_meetings, &m_sortKeys);
    syncActiveMeeting();
    m_pageId = int(page.pageId);
    m_hasMore = page.pageId * page.pageSize < page.totalCount;
    stashCurrentTranscribedFilter();
    redraw();
}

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
    m_processingHasMore = page.pageId * page.pageSize < page.totalCount;
    redraw();
}

QCoro::Task<> RecordingPageState::refreshUnfinishedProcessing()
{
    QPointer<RecordingPageState> alive(this);
    if (!hasService()) {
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
    if (page.errorMessage) {
        if (!m_processingProbed) {
            m_processingProbed = true;
            redraw();
        }
        co_return;
    }
    const bool changed = processingQueueFingerprintChanged(m_processingFingerprint, page.items);
    const bool countChanged = m_processingFingerprint && m_processingTotal != page.totalCount;
    const bool reset = m_processingPageId < 2 || changed || countChanged;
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
    m_failedPollStreak = settledFailures ? m_failedPollStreak + 1 : 0;
    stashProcessingFilter();
    redraw();
    syncProcessingPoll();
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
    const qint64 interval = std::min(kProcessingPollMs << std::min(m_failedPollStreak, 8), kFailedPollMaxMs);
    if (!m_pollTimer)
        m_pollTimer = m_sources.clock->createTimer();
    m_pollInterval = interval;
    // Every answer and push restarts the period.
    m_pollTimer->start(interval, true, [this] { (void)refreshUnfinishedProcessing(); });
}

QCoro::Task<> RecordingPageState::silentRefreshMeetingListFromProcessingChange()
{
    if (!hasService() || m_silentRefreshInFlight)
        co_return;
    QPointer<RecordingPageState> alive(this);
    m_silentRefreshInFlight = true;
    co_await refreshMeetingList();
    if (alive)
        m_silentRefreshInFlight = false;
}

void RecordingPageState::stashCurrentTranscribedFilter()
{
    if (isTranscribedTypeFilter(m_filter))
        m_transcribedCaches[m_filter] = {m_meetings, m_pageId, m_hasMore};
}

void RecordingPageState::stashTranscribedFilter(RecordingListFilter filter)
{
    if (!isTranscribedTypeFilter(filter))
        return;
    if (m_filterLoading && !m_transcribedCaches.count(filter))
        return;
    m_transcribedCaches[filter] = {m_meetings, m_pageId, m_hasMore};
}

std::optional<RecordingPageState::TranscribedCache> RecordingPageState::cachedTranscribedList(RecordingListFilter filter) const
{
    if (const auto it = m_transcribedCaches.find(filter); it != m_transcribedCaches.end())
        return it->second;
    if (filter == RecordingListFilter::allRecordings || filter == RecordingListFilter::transcribed) {
        for (const RecordingListFilter shared : {RecordingListFilter::transcribed, RecordingListFilter::allRecordings}) {
            if (const auto it = m_transcribedCaches.find(shared); it != m_transcribedCaches.end())
                return it->second;
        }
    }
    return std::nullopt;
}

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

QCoro::Task<> RecordingPageState::selectFilter(RecordingListFilter filter)
{
    if (filter == m_filter)
        co_return;
    QPointer<RecordingPageState> alive(this);
    const RecordingListFilter old = m_filter;
    stashTranscribedFilter(old);
    if (old == RecordingListFilter::processing || old == RecordingListFilter::allRecordings)
        stashProcessingFilter();
    m_selectionMode = false;
    m_selected.clear();
    m_filter = filter;
    if (showsProcessingSection() && m_processing.isEmpty())
        restoreProcessingCache();
    if (filter == RecordingListFilter::processing) {
        m_filterLoading = !m_processingProbed && m_processing.isEmpty();
    } else if (const auto cache = cachedTranscribedList(filter)) {
        m_meetings = cache->items;
        m_pageId = cache->pageId;
        m_hasMore = cache->hasMore;
        m_listError.reset();
        m_loadMoreError.reset();
        m_filterLoading = false;
    } else {
        m_meetings.clear();
        m_pageId = 0;
        m_hasMore = false;
        m_listError.reset();
        m_loadMoreError.reset();
        m_filterLoading = true;
    }
    syncActiveMeeting();
    redraw();
    if (filter == RecordingListFilter::processing) {
        co_await refreshUnfinishedProcessing();
    } else {
        co_await loadFirstPage(filter == RecordingListFilter::allRecordings);
    }
    if (!alive || m_filter != filter)
        co_return;
    m_filterLoading = false;
    if (filter != RecordingListFilter::processing && !(m_listError && !m_transcribedCaches.count(filter)))
        stashCurrentTranscribedFilter();
    redraw();
}

void RecordingPageState::syncActiveMeeting()
{
    if (m_filter == RecordingListFilter::processing)
        return;
    if (!m_meetings.isEmpty()) {
        if (m_activeMeeting && !m_activeMeeting->meetingId.isEmpty()) {
            const qsizetype at = indexOfMeeting(m_meetings, m_activeMeeting->meetingId);
            if (at >= 0)
                m_activeMeeting = m_meetings.at(at);
            pruneSelection();
        } else if (m_sources.initialMeetingId.trimmed().isEmpty() && m_autoSelectFirst) {
            m_activeMeeting = m_meetings.first();
        }
        return;
    }
    const QString initial = m_sources.initialMeetingId.trimmed();
    if (!(m_activeMeeting && !initial.isEmpty() && m_activeMeeting->meetingId == initial))
        m_activeMeeting.reset();
    if (m_selectionMode && showsProcessingSection()) {
        pruneSelection();
        if (m_selected.isEmpty())
            m_selectionMode = false;
    } else {
        m_selected.clear();
        m_selectionMode = false;
    }
}

void RecordingPageState::pruneSelection()
{
    m_selected.erase(std::remove_if(m_selected.begin(), m_selected.end(),
                                    [this](const QString &id) {
                                        return indexOfMeeting(m_meetings, id) < 0
                                               && !(showsProcessingSection() && isProcessingListItem(id));
                                    }),
                     m_selected.end());
}

void RecordingPageState::consumeInitialMeetingId()
{
    const QString id = m_sources.initialMeetingId.trimmed();
    if (id.isEmpty())
        return;
    qDebug().noquote() << "[recording] consume initialMeetingId=" + id;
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
    m_selectionMode = false;
    selectMeeting(row);
    m_selectionMode = wasSelection;
    emit initialMeetingIdConsumed();
}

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

void RecordingPageState::toggleSelectionMode()
{
    m_selectionMode = !m_selectionMode;
    m_selected.clear();
    if (m_selectionMode)
        m_activeMeeting.reset();
    redraw();
}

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
    return !ids.isEmpty() && std::all_of(ids.begin(), ids.end(), [this](const QString &id) { return m_selected.contains(id); });
}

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

QCoro::Task<std::optional<QStringList>> RecordingPageState::deleteSelectedMeetings(std::function<QCoro::Task<bool>(int count)> confirm)
{
    if (!m_sources.deleteMeeting || m_selected.isEmpty() || m_deleting)
        co_return std::nullopt;
    QPointer<RecordingPageState> alive(this);
    const QStringList ids = m_selected;
    const bool agreed = confirm ? co_await confirm(int(ids.size())) : true;
    if (!alive || !agreed)
        co_return std::nullopt;
    m_deleting = true;
    redraw();
    QStringList failed;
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
    if (m_filter == RecordingListFilter::allRecordings || m_filter == RecordingListFilter::transcribed)
        m_allTranscribedEmpty = m_meetings.isEmpty();
    syncActiveMeeting();
    stashCurrentTranscribedFilter();
    redraw();
    emit transcribedMeetingsChanged(m_allTranscribedEmpty);
    if (m_sources.firstPage)
        (void)m_sources.firstPage->refreshSilently();
    co_return failed;
}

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
    resetFailedPollBackoff();
    co_await refreshUnfinishedProcessing();
    if (alive)
        co_await silentRefreshMeetingListFromProcessingChange();
    co_return std::nullopt;
}

} // namespace vexo
