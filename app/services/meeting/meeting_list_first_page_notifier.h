#pragma once

#include "models/meeting_snapshots.h"
#include "providers/cache/cached_async_notifier.h"
#include "providers/provider.h"

#include <functional>
#include <memory>

namespace vexo {

class MeetingService;
class ProviderContainer;

// A replacement for the server in tests and demos: gives the first page.
struct MeetingFirstPageLoader
{
    std::function<QCoro::Task<MeetingPage>()> load;
};

// The recordings list's first page: the cached page at once, then the server's. A failed fetch
// never replaces a page the server gave: the failure text is kept beside it (fetchError()) and
// nothing is written to the cache; without such a page the failure itself is shown. UI thread.
class MeetingListFirstPageNotifier : public CachedAsyncNotifier<MeetingFirstPageSnapshot>
{
    Q_OBJECT

public:
    static inline const QString kCacheKey = QStringLiteral("meeting/list_p1");

    struct Sources
    {
        std::shared_ptr<MeetingService> service;
        std::shared_ptr<MeetingFirstPageLoader> loader; // overrides the service when set
        bool mock = false;
        std::unique_ptr<LocalDataCache> cache;
        std::function<QString()> userId;
        std::function<bool()> isOffline;
    };

    explicit MeetingListFirstPageNotifier(Sources sources, QObject *parent = nullptr);
    ~MeetingListFirstPageNotifier() override;

    // The failure text of the last fetch when it failed; none after a good one.
    [[nodiscard]] const std::optional<QString> &fetchError() const { return m_fetchError; }

protected:
    [[nodiscard]] QString cacheKey() const override { return kCacheKey; }
    [[nodiscard]] std::optional<MeetingFirstPageSnapshot> decodePayload(const QCborMap &payload) const override;
    [[nodiscard]] QCborMap encodePayload(const MeetingFirstPageSnapshot &value) const override;
    [[nodiscard]] CachedDataController<MeetingFirstPageSnapshot>::Encode backgroundEncode() const override;
    [[nodiscard]] bool dataEquals(const std::optional<MeetingFirstPageSnapshot> &shown,
                                  const MeetingFirstPageSnapshot &fresh) const override;
    QCoro::Task<CacheFetchResult<MeetingFirstPageSnapshot>> fetchRemote() override;

private:
    QCoro::Task<MeetingPage> loadPage();
    void setFetchError(std::optional<QString> error);

    std::shared_ptr<MeetingService> m_service;
    std::shared_ptr<MeetingFirstPageLoader> m_loader;
    bool m_mock = false;
    std::unique_ptr<LocalDataCache> m_cache;
    std::optional<QString> m_fetchError;
};

// The window's meeting calls over its HTTP client, session and catalogue; null without a context.
extern const Provider<MeetingService> meetingServiceProvider;
// None by default; a container override replaces the server.
extern const Provider<MeetingFirstPageLoader> meetingFirstPageLoaderProvider;
// Rebuilt for every user; list-data invalidation drops it too.
extern const Provider<MeetingListFirstPageNotifier> meetingListFirstPageProvider;

// The connectivity monitor's offline verdict of the container's window; false without one.
[[nodiscard]] std::function<bool()> meetingOfflineCheck(ProviderContainer &container);

} // namespace vexo
