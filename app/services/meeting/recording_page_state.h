#pragma once

#include "models/meeting_list_item.h"
#include "models/meeting_service_records.h"
#include "models/meeting_snapshots.h"
#include "services/core/connectivity_monitor.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class ClockTimer;
class MeetingListFirstPageNotifier;
class SilentPushBus;
struct SilentPushEvent;

enum class RecordingListFilter { allRecordings, transcribed, processing, meeting, device };

// The name of a filter as element keys spell it ("allRecordings", ...).
[[nodiscard]] QString recordingListFilterName(RecordingListFilter filter);
// Filters whose main list is the transcribed list.
[[nodiscard]] bool isTranscribedTypeFilter(RecordingListFilter filter);

// The processing list as it was last seen, kept across page instances of one signed-in session so a
// rebuilt page shows it at once.
struct RecordingProcessingCache
{
    QList<MeetingListItem> items;
    int pageId = 0;
    bool hasMore = false;
    qint64 totalCount = 0;
    std::optional<QList<MeetingListItem>> fingerprint;
};

struct RecordingProcessingSlot
{
    std::optional<QString> owner;
    std::optional<RecordingProcessingCache> cache;
};

// What the recordings page's state loads from and listens to.
struct RecordingPageSources
{
    // One page of the list: page number, summary status (1 transcribed, 0 processing), device type or
    // empty. Empty while nobody is signed in.
    std::function<QCoro::Task<MeetingPage>(int pageId, int summaryStatus, QString deviceType)> fetchMeetings;
    std::function<QCoro::Task<MeetingActionResult>(QString meetingId)> deleteMeeting;
    std::function<QCoro::Task<MeetingActionResult>(QString meetingId)> retryPipeline;
    // The cached first page of the unfiltered list; may be null (then page 1 is fetched directly).
    std::shared_ptr<MeetingListFirstPageNotifier> firstPage;
    SilentPushBus *bus = nullptr;
    Clock *clock = nullptr; // required: drives the processing poll
    std::function<QString()> userId;
    std::shared_ptr<RecordingProcessingSlot> processingSlot;
    QString initialMeetingId;
    // The answer without a signed-in user.
    QString sessionExpiredText;
};

// The recordings page's lists: the transcribed list of the current filter, the processing list with its
// poll, paging, per-filter caches, selection, and the live updates from pushes, saved recordings and
// regained connectivity. Every step that waits ends quietly when the state is gone. UI thread only.
class RecordingPageState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 20;
    static constexpr qint64 kProcessingPollMs = 8000;
    // A queue of failed meetings only is asked again ever more slowly, and no longer after this many
    // unchanged answers; a push, a retry or a reload starts over.
    static constexpr int kFailedPollBound = 6;
    static constexpr qint64 kFailedPollMaxMs = 64000;
    static constexpr int kLoadMoreDistance = 240;

    explicit RecordingPageState(RecordingPageSources sources, QObject *parent = nullptr);
    ~RecordingPageState() override;

    // Restores the processing cache and listens to the bus, then shows the provider's snapshot and
    // loads the first page.
    QCoro::Task<> start();

    [[nodiscard]] RecordingListFilter filter() const { return m_filter; }
    [[nodiscard]] const QList<MeetingListItem> &meetings() const { return m_meetings; }
    [[nodiscard]] const QList<MeetingListItem> &processingMeetings() const { return m_processing; }
    [[nodiscard]] QList<MeetingListItem> visibleMeetings() const;
    [[nodiscard]] qint64 processingTotal() const { return m_processingTotal; }
    [[nodiscard]] int pageId() const { return m_pageId; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] int processingPageId() const { return m_processingPageId; }
    [[nodiscard]] bool processingHasMore() const { return m_processingHasMore; }
    [[nodiscard]] bool processingProbed() const { return m_processingProbed; }
    [[nodiscard]] bool allTranscribedEmpty() const { return m_allTranscribedEmpty; }
    [[nodiscard]] bool initialLoading() const { return m_initialLoading; }
    [[nodiscard]] bool filterLoading() const { return m_filterLoading; }
    [[nodiscard]] bool loadingMore() const { return m_loadingMore; }
    [[nodiscard]] const std::optional<QString> &listError() const { return m_listError; }
    [[nodiscard]] const std::optional<QString> &loadMoreError() const { return m_loadMoreError; }
    [[nodiscard]] const std::optional<MeetingListItem> &activeMeeting() const { return m_activeMeeting; }
    [[nodiscard]] bool selectionMode() const { return m_selectionMode; }
    [[nodiscard]] const QStringList &selectedMeetingIds() const { return m_selected; }
    [[nodiscard]] bool deleting() const { return m_deleting; }
    [[nodiscard]] const std::optional<QString> &retryingMeetingId() const { return m_retryingMeetingId; }
    [[nodiscard]] bool hasService() const { return bool(m_sources.fetchMeetings); }
    [[nodiscard]] bool hasAnyListSnapshot() const;
    [[nodiscard]] bool awaitingProcessingProbe() const;
    [[nodiscard]] bool showsProcessingSection() const;
    [[nodiscard]] bool isProcessingListItem(const QString &meetingId) const;
    [[nodiscard]] bool opensDetailFor(const MeetingListItem &item) const;
    [[nodiscard]] bool allVisibleSelected() const;
    // Whether the first-page provider is loading without usable data (unfiltered list only).
    [[nodiscard]] bool providerLoadingWithoutData() const;
    // The poll's current period; none while it is stopped.
    [[nodiscard]] std::optional<qint64> processingPollIntervalMs() const;

    QCoro::Task<> loadFirstPage(bool refreshProcessing = true);
    QCoro::Task<> refreshMeetingList() { return loadFirstPage(false); }
    QCoro::Task<> loadPage(int pageId);
    QCoro::Task<> loadProcessingPage(int pageId);
    QCoro::Task<> refreshUnfinishedProcessing();
    QCoro::Task<> selectFilter(RecordingListFilter filter);
    // The list was scrolled: remaining is the distance to its end.
    void handleScroll(double remaining);
    // The footer's retry: the next page of the current list.
    void loadNextPage();

    // By value: a redraw may replace the row the caller took it from.
    void selectMeeting(MeetingListItem item);
    void clearActiveMeeting();
    void toggleSelectionMode();
    void toggleSelectAll();
    // confirm answers whether the user agreed; failures keep their ids selected. Answers the failed ids,
    // none when nothing was deleted (refused, or nothing to do).
    QCoro::Task<std::optional<QStringList>> deleteSelectedMeetings(std::function<QCoro::Task<bool>(int count)> confirm);
    // Answers the server's error text when the retry failed.
    QCoro::Task<std::optional<QString>> retryProcessingItem(QString meetingId);

    // A push named a meeting to open. Kept while the list has not loaded a first page, then opened
    // on the next turn of the event loop (a placeholder row when the list lacks it).
    void setInitialMeetingId(const QString &meetingId);

    // Outside events.
    void onSilentPushBus();
    QCoro::Task<> onRecordingSaved();
    void onConnectivityStatusChanged(NetworkConnectivityStatus previous, NetworkConnectivityStatus next);
    // What a regained connection runs besides the reload (the offline audio backfill).
    void setOnBackOnline(std::function<void()> onBackOnline) { m_onBackOnline = std::move(onBackOnline); }

signals:
    void changed();
    // Redraws that change the processing list, the list or the selection.
    void transcribedMeetingsChanged(bool allTranscribedEmpty);
    // A row was opened that differs from the previous one.
    void meetingDetailOpened(const QString &meetingId);
    void initialMeetingIdConsumed();
    // A fetched first page of the processing list has been applied.
    void processingRefreshed();

private:
    struct TranscribedCache
    {
        QList<MeetingListItem> items;
        int pageId = 0;
        bool hasMore = false;
    };

    QCoro::Task<MeetingPage> fetchTranscribedPage(int pageId);
    void applyFirstPageFromProvider(const MeetingFirstPageSnapshot &snapshot, bool showError, bool merge);
    void onProviderChanged();
    void syncProcessingPoll();
    // One silent refresh at a time: the transcribed list's first page, then (withProcessing) the
    // processing list; a call while one runs is dropped.
    QCoro::Task<> silentRefresh(bool withProcessing);
    QCoro::Task<> silentRefreshMeetingListFromProcessingChange();
    QCoro::Task<> softRefreshFromSilentPush();
    void applyMeetingSilentPush(const SilentPushEvent &event);
    void onMeetingSilentCreated(const QJsonObject &params);
    void onMeetingSilentStatus(const QJsonObject &params);
    void onMeetingSilentDeleted(const QString &meetingId);
    void removeMeetingFromTranscribedCaches(const QString &meetingId);
    void patchTranscribedCachesForMeeting(const QString &meetingId, const QJsonObject &params);
    void consumeInitialMeetingId();
    void syncActiveMeeting();
    void pruneSelection();
    void stashCurrentTranscribedFilter();
    void stashTranscribedFilter(RecordingListFilter filter);
    [[nodiscard]] std::optional<TranscribedCache> cachedTranscribedList(RecordingListFilter filter) const;
    void stashProcessingFilter();
    bool hasRestorableProcessingCache() const;
    void restoreProcessingCache();
    void applyProcessingCache(const RecordingProcessingCache &cache);
    void resetFailedPollBackoff();
    void redraw() { emit changed(); }

    RecordingPageSources m_sources;
    RecordingListFilter m_filter = RecordingListFilter::allRecordings;
    QList<MeetingListItem> m_meetings;
    int m_pageId = 0;
    bool m_hasMore = false;
    QList<MeetingListItem> m_processing;
    qint64 m_processingTotal = 0;
    int m_processingPageId = 0;
    bool m_processingHasMore = false;
    std::optional<QList<MeetingListItem>> m_processingFingerprint;
    bool m_processingProbed = false;
    bool m_allTranscribedEmpty = true;
    bool m_initialLoading = false;
    bool m_filterLoading = false;
    bool m_loadingMore = false;
    std::optional<QString> m_listError;
    std::optional<QString> m_loadMoreError;
    std::optional<MeetingListItem> m_activeMeeting;
    bool m_selectionMode = false;
    QStringList m_selected;
    bool m_deleting = false;
    std::optional<QString> m_retryingMeetingId;
    bool m_autoSelectFirst = true;
    std::map<RecordingListFilter, TranscribedCache> m_transcribedCaches;
    std::optional<RecordingProcessingCache> m_processingCache;
    std::unique_ptr<ClockTimer> m_pollTimer;
    std::optional<qint64> m_pollInterval;
    int m_failedPollStreak = 0;
    quint64 m_silentPushSeen = 0;
    bool m_silentRefreshInFlight = false;
    std::function<void()> m_onBackOnline;
    QHash<QString, qint64> m_sortKeys; // parsed createdAt texts
};

} // namespace vexo
