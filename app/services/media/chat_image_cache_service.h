#pragma once

#include "services/media/chat_image_cache.h"

#include <QHash>
#include <QString>

#include <coroutine>
#include <memory>
#include <vector>

class QFileInfo;

namespace vexo {

class AppContext;
class Clock;
class HttpManager;

// The chat picture cache in the "chat_image_cache" folder: files named by mediaUrlCacheFilename,
// a ".cache_meta.json" with download and last-use times, a 7-day age limit and least-recently-used
// eviction under a total size cap. Files are shared by every window; each window has its own
// service object, which downloads one URL's file at most once at a time. The folder is listed
// and the meta read once; afterwards the service answers from its index in memory and checks
// single files on disk only. UI thread only.
class ChatImageCacheService final : public ChatImageCache, public std::enable_shared_from_this<ChatImageCacheService>
{
public:
    static constexpr qint64 kMaxCacheBytes = 209'715'200;
    static constexpr qint64 kMaxAgeMs = 604'800'000;
    static constexpr qint64 kPreviewRoomBytes = 8'388'608;
    static constexpr qint64 kInlineRoomBytes = 524'288;
    static inline const QString kFolderName = QStringLiteral("chat_image_cache");
    static inline const QString kMetaFileName = QStringLiteral(".cache_meta.json");
    static inline const QString kLegacyMetaFileName = QStringLiteral(".lru_access.json");

    struct Options
    {
        QString folder;            // the support folder's "chat_image_cache" when empty
        Clock *clock = nullptr;    // the system clock when null; must outlive the service
        qint64 maxCacheBytes = kMaxCacheBytes; // the largest single picture and the folder's total
        qint64 maxAgeMs = kMaxAgeMs;
    };

    ChatImageCacheService(HttpManager &http, Options options);
    ~ChatImageCacheService() override;

    // The window's cache, created on first use and owned by the context.
    [[nodiscard]] static std::shared_ptr<ChatImageCacheService> of(AppContext &context);

    QCoro::Task<std::optional<QString>> cachedPathForUrl(QString url, QString fileNameHint) override;
    using ChatImageCache::ensureCached;
    QCoro::Task<std::optional<QString>> ensureCached(QString fileNameHint, QString url,
                                                     EnsureOptions options) override;
    QCoro::Task<std::optional<QString>> storeLocalCopy(QString url, QString fileNameHint, QString localPath) override;
    QCoro::Task<std::optional<QString>> resolveForPreview(std::optional<QString> fileName,
                                                          std::optional<qint64> expectedSize, QString url) override;

    [[nodiscard]] QString folder() const;
    // Downloads under way (one per cache file).
    [[nodiscard]] int downloadsInFlight() const { return int(m_downloads.size()); }
    // Times the folder was listed to build the index.
    [[nodiscard]] int folderScans() const { return m_folderScans; }

private:
    struct Meta;
    struct PendingDownload;
    class PendingAwaiter;

    [[nodiscard]] qint64 now() const;
    void ensureFolder() const;
    [[nodiscard]] Meta loadMeta() const;
    // The meta and the file index, read from disk on first use.
    Meta &index();
    void saveMeta(Meta &meta) const;
    [[nodiscard]] bool isExpired(const QFileInfo &info, const Meta &meta, qint64 nowMs) const;
    bool isValid(const QString &name, Meta &meta) const;
    void purgeExpired(Meta &meta) const;
    bool makeRoom(qint64 bytes, Meta &meta) const;
    std::optional<QString> lookup(const QString &url, const QString &fileNameHint);
    QCoro::Task<std::optional<QString>> download(QString url, QString name);

    HttpManager &m_http;
    Options m_options;
    QString m_folder;
    std::unique_ptr<Clock> m_ownClock;
    QHash<QString, std::shared_ptr<PendingDownload>> m_downloads;
    std::unique_ptr<Meta> m_index;
    int m_folderScans = 0;
};

} // namespace vexo
