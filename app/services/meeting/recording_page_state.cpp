/*
 * Loads and pages the transcribed lists and switches between filters, keeping a cached list for
 * each so that a revisited filter shows rows at once. Data arrives through the first-page provider
 * for the unfiltered list, or through direct fetches. Both paths merge or replace m_meetings, sort
 * it, sync the open meeting, set the paging, stash the result and redraw, in an order that later
 * steps rely on. Because the filter can change and the object can vanish during a wait, code after
 * a co_await checks for both before it touches the shared list.
 */
#include "services/meeting/recording_page_state.h"

#include "common/clock.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/recording_list_merge.h"
#include "services/push/silent_push_bus.h"

#include <algorithm>

namespace vexo {

namespace {

// The empty text for the other filters requests the list without a device restriction, which is
// why allRecordings and transcribed can share rows.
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
    // The assert is absent from release builds, and syncProcessingPoll uses the clock without a
    // null check, so the caller has to supply one.
    Q_ASSERT(m_sources.clock);
}

RecordingPageState::~RecordingPageState()
{
    // The session slot outlives the page, so the next page shows the processing list at once.
    stashProcessingFilter();
}

// Call once, since each call connects the signals again. The processing cache is restored first so
// that its rows count as a snapshot and suppress the initial loading look.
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
        // Shows what the provider already holds before the fetch. It runs after m_initialLoading
        // is set, as applying the snapshot clears that flag.
        if (value && !value->errorMessage)
            applyFirstPageFromProvider(*value, m_meetings.isEmpty(), false);
    }
    redraw();
    co_await loadFirstPage();
    if (!alive)
        co_return;
}

// Under allRecordings this leaves out the processing rows; callers that need them read
// processingMeetings as well.
QList<MeetingListItem> RecordingPageState::visibleMeetings() const
{
    return m_filter == RecordingListFilter::processing ? m_processing : m_meetings;
}

bool RecordingPageState::hasAnyListSnapshot() const
{
    return !m_meetings.isEmpty() || !m_processing.isEmpty() || hasRestorableProcessingCache()
           || !m_transcribedCaches.empty();
}

// True only until the first answer about the queue, and not if there are rows, a total or a cache
// to show, or no service to ask.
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

// In selection mode a tap ticks the row, so each row is accepted. Otherwise rows still in the
// queue do not open, whether they are shown under processing or in the unfiltered view.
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
    // A snapshot that carries an error counts as no usable data, whatever the provider's status.
    return (state.status == AsyncState<MeetingFirstPageSnapshot>::Status::loading && !state.value)
           || (state.value && state.value->errorMessage);
}

// Without a service it answers an error page, so callers need one error path and the empty
// function is not invoked, which would throw.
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

// The unfiltered list goes through the provider when there is one; the rest is fetched directly.
// In both cases the processing refresh comes last, after the transcribed rows are on show.
QCoro::Task<> RecordingPageState::loadFirstPage(bool refreshProcessing)
{
    QPointer<RecordingPageState> alive(this);
    if (m_filter == RecordingListFilter::allRecordings && m_sources.firstPage) {
        // The spinner is for a page with nothing to show. It also decides below whether a provider
        // error is reported or passed over quietly.
        const bool showSpinner = m_meetings.isEmpty() && m_allTranscribedEmpty && m_processing.isEmpty()
                                 && !hasRestorableProcessingCache();
        if (showSpinner) {
            m_initialLoading = true;
            m_listError.reset();
            m_loadMoreError.reset();
            redraw();
        }
        // This copy keeps the provider alive through the wait even if the page and its sources are
        // destroyed.
        const std::shared_ptr<MeetingListFirstPageNotifier> provider = m_sources.firstPage;
        co_await provider->refreshSilently();
        if (!alive)
            co_return;
        const auto &value = provider->state().value;
        if (value) {
            applyFirstPageFromProvider(*value, showSpinner, true);
        } else if (provider->state().status == AsyncState<MeetingFirstPageSnapshot>::Status::error) {
            // An error without a value is wrapped in a snapshot, so that
            // applyFirstPageFromProvider handles both kinds of failure.
            MeetingFirstPageSnapshot failed;
            failed.errorMessage = provider->state().error;
            applyFirstPageFromProvider(failed, showSpinner, true);
        } else if (showSpinner) {
            // Neither data nor an error came back, so nothing else here would end the spinner
            // started above.
            m_initialLoading = false;
            redraw();
        }
        if (refreshProcessing)
            co_await refreshUnfinishedProcessing();
        co_return;
    }
    // Without a service, the unfiltered list goes on to receive the session-expired error page;
    // other filters keep what they show.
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
        // With page 3 loaded, a refreshed page 1 must not move the paging back: the next request
        // is still page 4.
        if (m_pageId <= 1) {
            m_pageId = int(page.pageId);
            m_hasMore = page.pageId * page.pageSize < page.totalCount;
        }
        // The cache copies the rows together with page and hasMore, so it has to follow the paging
        // update.
        stashCurrentTranscribedFilter();
        redraw();
        consumeInitialMeetingId();
        if (refreshProcessing)
            co_await refreshUnfinishedProcessing();
    } else {
        m_initialLoading = false;
        // An error replaces only an empty list; rows already loaded stay without a message.
        if (m_meetings.isEmpty())
            m_listError = *page.errorMessage;
        redraw();
    }
}

// Applies a provider snapshot, or its error, to the unfiltered list. The filter is checked here
// because callers may arrive after a switch, when m_meetings belongs to another filter.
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
    // If errors are not to be shown and the list is empty, m_initialLoading stays set, leaving it
    // to the running load to report the outcome.
    if (showError) {
        m_initialLoading = false;
        if (m_meetings.isEmpty())
            m_listError = *snapshot.errorMessage;
    } else if (!m_meetings.isEmpty()) {
        m_initialLoading = false;
    }
    redraw();
}

// Merges good snapshots so that scrolled pages survive. Errors only cause a redraw here;
// loadFirstPage reports them.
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
    // Overscroll can make the distance negative and counts as 0. At 239 the next page loads, at
    // 240 it does not yet.
    if (std::max(remaining, 0.0) >= kLoadMoreDistance)
        return;
    loadNextPage();
}

// The page number advances only after a successful load, so calling this after a failure repeats
// the failed page.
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
    // Cleared before the filter check; an early return with the flag still set would block paging
    // in both lists.
    m_loadingMore = false;
    // The rows belong to the filter that was left, so they are dropped, and the redraw only
    // removes the loading footer.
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

void RecordingPageState::stashCurrentTranscribedFilter()
{
    if (isTranscribedTypeFilter(m_filter))
        m_transcribedCaches[m_filter] = {m_meetings, m_pageId, m_hasMore};
}

void RecordingPageState::stashTranscribedFilter(RecordingListFilter filter)
{
    if (!isTranscribedTypeFilter(filter))
        return;
    // A filter left during its first load holds just the cleared list. Caching that would make a
    // later visit show an empty list as if it had been loaded.
    if (m_filterLoading && !m_transcribedCaches.count(filter))
        return;
    m_transcribedCaches[filter] = {m_meetings, m_pageId, m_hasMore};
}

std::optional<RecordingPageState::TranscribedCache> RecordingPageState::cachedTranscribedList(RecordingListFilter filter) const
{
    if (const auto it = m_transcribedCaches.find(filter); it != m_transcribedCaches.end())
        return it->second;
    // Both filters request the same list, so the first visit to transcribed can show the rows
    // cached for allRecordings, and the other way round.
    if (filter == RecordingListFilter::allRecordings || filter == RecordingListFilter::transcribed) {
        for (const RecordingListFilter shared : {RecordingListFilter::transcribed, RecordingListFilter::allRecordings}) {
            if (const auto it = m_transcribedCaches.find(shared); it != m_transcribedCaches.end())
                return it->second;
        }
    }
    return std::nullopt;
}

// Leaves the old filter, shows what is cached for the new one and then fetches. A cached list
// appears without the loading look while its refresh runs.
QCoro::Task<> RecordingPageState::selectFilter(RecordingListFilter filter)
{
    if (filter == m_filter)
        co_return;
    QPointer<RecordingPageState> alive(this);
    const RecordingListFilter old = m_filter;
    // Must come before m_meetings is replaced below, or the new filter's rows would be saved under
    // the old one.
    stashTranscribedFilter(old);
    if (old == RecordingListFilter::processing || old == RecordingListFilter::allRecordings)
        stashProcessingFilter();
    m_selectionMode = false;
    m_selected.clear();
    m_filter = filter;
    if (showsProcessingSection() && m_processing.isEmpty())
        restoreProcessingCache();
    if (filter == RecordingListFilter::processing) {
        // Once the queue has been probed, an empty list is a real answer and needs no loading
        // look.
        m_filterLoading = !m_processingProbed && m_processing.isEmpty();
    } else if (const auto cache = cachedTranscribedList(filter)) {
        m_meetings = cache->items;
        m_pageId = cache->pageId;
        m_hasMore = cache->hasMore;
        m_listError.reset();
        m_loadMoreError.reset();
        m_filterLoading = false;
    } else {
        // Rows of the old filter must not appear under the new one. Page 0 also makes
        // loadFirstPage replace the list instead of merging into it.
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
        // Only the unfiltered view shows the queue beside this list, so the other filters skip its
        // refresh.
        co_await loadFirstPage(filter == RecordingListFilter::allRecordings);
    }
    // If the user has switched again, the loading flag and the cache belong to the later call.
    if (!alive || m_filter != filter)
        co_return;
    m_filterLoading = false;
    // A failed load with nothing cached is not stored, so the next visit loads again instead of
    // showing an empty list.
    if (filter != RecordingListFilter::processing && !(m_listError && !m_transcribedCaches.count(filter)))
        stashCurrentTranscribedFilter();
    redraw();
}

} // namespace vexo
