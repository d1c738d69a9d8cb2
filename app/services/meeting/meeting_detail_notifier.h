#pragma once

#include "models/meeting_snapshots.h"
#include "providers/cache/cached_async_notifier.h"
#include "providers/provider.h"

#include <QHash>

#include <functional>
#include <memory>

namespace vexo {

class MeetingService;
class MessageFacility;

// A replacement for the server in tests and demos: gives the snapshot of a (trimmed) meeting id.
struct MeetingDetailSnapshotLoader
{
    std::function<QCoro::Task<MeetingDetailSnapshot>(QString meetingId)> load;
};

// One meeting's detail: the cached snapshot at once, then the server's. A failure answer never
// replaces a detail that is shown: its text is kept beside it (fetchFailure()) and nothing is
// written to the cache; without a detail the failure snapshot itself is shown. A transport failure
// is an error of the fetch (the cached detail stays). UI thread.
class MeetingDetailNotifier : public CachedAsyncNotifier<MeetingDetailSnapshot>
{
    Q_OBJECT

public:
    static inline const QString kCacheKeyPrefix = QStringLiteral("meeting/detail/");

    struct Sources
    {
        QString meetingId;
        std::shared_ptr<MeetingService> service;
        std::shared_ptr<MeetingDetailSnapshotLoader> loader; // overrides the service when set
        const MessageFacility *texts = nullptr;
        std::unique_ptr<LocalDataCache> cache;
        std::function<QString()> userId;
        std::function<bool()> isOffline;
    };

    explicit MeetingDetailNotifier(Sources sources, QObject *parent = nullptr);
    ~MeetingDetailNotifier() override;

    [[nodiscard]] QString meetingId() const { return m_meetingId; }
    // The failure snapshot of the last fetch when it failed while a detail stayed shown.
    [[nodiscard]] const std::optional<MeetingDetailSnapshot> &fetchFailure() const { return m_fetchFailure; }

protected:
    [[nodiscard]] QString cacheKey() const override { return kCacheKeyPrefix + m_meetingId; }
    [[nodiscard]] std::optional<MeetingDetailSnapshot> decodePayload(const QCborMap &payload) const override;
    [[nodiscard]] QCborMap encodePayload(const MeetingDetailSnapshot &value) const override;
    [[nodiscard]] CachedDataController<MeetingDetailSnapshot>::Encode backgroundEncode() const override;
    [[nodiscard]] bool dataEquals(const std::optional<MeetingDetailSnapshot> &shown,
                                  const MeetingDetailSnapshot &fresh) const override;
    QCoro::Task<CacheFetchResult<MeetingDetailSnapshot>> fetchRemote() override;

private:
    QCoro::Task<CacheFetchResult<MeetingDetailSnapshot>> fetchSnapshot();
    void setFetchFailure(std::optional<MeetingDetailSnapshot> failure);

    QString m_meetingId;
    std::shared_ptr<MeetingService> m_service;
    std::shared_ptr<MeetingDetailSnapshotLoader> m_loader;
    const MessageFacility *m_texts = nullptr;
    std::unique_ptr<LocalDataCache> m_cache;
    std::optional<MeetingDetailSnapshot> m_fetchFailure;
};

// The detail holders of one container, one per trimmed meeting id, made on first use and kept.
class MeetingDetailHolders
{
public:
    using Factory = std::function<std::shared_ptr<MeetingDetailNotifier>(const QString &meetingId)>;
    explicit MeetingDetailHolders(Factory factory) : m_factory(std::move(factory)) {}

    [[nodiscard]] std::shared_ptr<MeetingDetailNotifier> holder(const QString &meetingId);

private:
    Factory m_factory;
    QHash<QString, std::shared_ptr<MeetingDetailNotifier>> m_holders;
};

// None by default; a container override replaces the server.
extern const Provider<MeetingDetailSnapshotLoader> meetingDetailSnapshotLoaderProvider;
// Rebuilt for every user; list-data invalidation drops it too.
extern const Provider<MeetingDetailHolders> meetingDetailProvider;

} // namespace vexo
