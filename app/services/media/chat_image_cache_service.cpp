/*
 * Answers requests for chat pictures with paths in one cache folder. A request goes through
 * lookup, which drops aged files and marks a hit as used. On a miss makeRoom evicts old files,
 * then ensureCached downloads or storeLocalCopy copies the picture, and its times and size enter
 * the index. These steps share that index in memory, and saveMeta writes its times to disk. Other
 * calls may change index and folder while a coroutine waits, so the result is checked on disk
 * after each transfer.
 */
#include "services/media/chat_image_cache_service.h"

#include "app/app_context.h"
#include "common/app_folders.h"
#include "common/clock.h"
#include "network/http_manager.h"
#include "utils/media_url_cache_keys.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace vexo {

// Eviction goes by access and expiry by cachedAt. A file may lack either time, and its
// modification time then stands in. Only these two maps are saved; files is rebuilt from the
// folder listing.
struct ChatImageCacheService::Meta
{
    QHash<QString, qint64> access;
    QHash<QString, qint64> cachedAt;
    // The cache files known to be in the folder: name -> size and modification time.
    QHash<QString, std::pair<qint64, qint64>> files;
    // Tells lookup and the failure paths whether a save is due. A change in files alone does not
    // set it, since files is not saved.
    bool dirty = false;

    void remove(const QString &name)
    {
        // In the next two lines the removal stands left of the || so that it runs in any case; the
        // other way round, a meta already dirty would keep the stale entry.
        files.remove(name);
        dirty = access.remove(name) > 0 || dirty;
        dirty = cachedAt.remove(name) > 0 || dirty;
    }
    void noteFile(const QFileInfo &info)
    {
        // Size first, modification time second: purgeExpired and makeRoom read the pair in this
        // order.
        files.insert(info.fileName(), {info.size(), info.lastModified().toMSecsSinceEpoch()});
    }
};

// One download of a cache file; every caller asking for the same file meanwhile waits for it.
struct ChatImageCacheService::PendingDownload
{
    bool done = false;
    std::optional<QString> result;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(std::optional<QString> path)
    {
        // The result must be in place before the waiters are queued, because await_resume hands it
        // out. Emptying the list by exchange queues each handle once.
        done = true;
        result = std::move(path);
        // Resumed from the event loop, never from inside the finishing download.
        for (const auto waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

// Lets a coroutine wait for a PendingDownload: a finished one answers at once, otherwise the
// handle joins the waiters until finish queues it. The shared pointer keeps the result alive after
// the entry has left m_downloads, since waiters resume later than that.
class ChatImageCacheService::PendingAwaiter
{
public:
    explicit PendingAwaiter(std::shared_ptr<PendingDownload> pending) : m_pending(std::move(pending)) {}
    bool await_ready() const noexcept { return m_pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_pending->waiters.push_back(waiter); }
    std::optional<QString> await_resume() const { return m_pending->result; }

private:
    std::shared_ptr<PendingDownload> m_pending;
};

namespace {

// Keeps the window's cache alive with the window's context.
class ChatImageCacheHolder : public QObject
{
public:
    ChatImageCacheHolder(AppContext &context, std::shared_ptr<ChatImageCacheService> service)
        : QObject(&context)
        , service(std::move(service))
    {
        // The service finds the holder again by this name, so the literal here and the one in of()
        // must stay equal.
        setObjectName(QStringLiteral("vexoChatImageCache"));
    }
    std::shared_ptr<ChatImageCacheService> service;
};

// A value that is no object gives an empty map and an entry that is no number is dropped, so
// damaged meta costs times, not pictures.
QHash<QString, qint64> readTimes(const QJsonValue &value)
{
    QHash<QString, qint64> times;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isDouble())
            times.insert(it.key(), qint64(it->toDouble()));
    }
    return times;
}

// A double holds whole milliseconds exactly up to 2^53, far beyond present clock values, so times
// survive the round trip through JSON.
QJsonObject writeTimes(const QHash<QString, qint64> &times)
{
    QJsonObject object;
    for (auto it = times.begin(); it != times.end(); ++it)
        object.insert(it.key(), double(it.value()));
    return object;
}

// A row of makeRoom's own list, which stays sorted and intact while entries leave meta.files.
struct CacheFile
{
    QString name;
    qint64 lastUse = 0;
    qint64 size = 0;
};

} // namespace

ChatImageCacheService::ChatImageCacheService(HttpManager &http, Options options)
    : m_http(http)
    , m_options(std::move(options))
{
    // Later code reads the time through m_options.clock alone, whichever clock it is.
    if (!m_options.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_options.clock = m_ownClock.get();
    }
    m_folder = m_options.folder.isEmpty() ? QDir(AppFolders::support()).filePath(kFolderName) : m_options.folder;
    ensureFolder();
}

ChatImageCacheService::~ChatImageCacheService() = default;

// One service per context matters: callers in a window then share one index and one m_downloads,
// without which the same file could be downloaded twice at once.
std::shared_ptr<ChatImageCacheService> ChatImageCacheService::of(AppContext &context)
{
    if (auto *holder = context.findChild<ChatImageCacheHolder *>(QStringLiteral("vexoChatImageCache"),
                                                                 Qt::FindDirectChildrenOnly))
        return holder->service;
    auto service = std::make_shared<ChatImageCacheService>(context.http(), Options{});
    new ChatImageCacheHolder(context, service); // owned by the context
    return service;
}

QString ChatImageCacheService::folder() const
{
    return m_folder;
}

// Before each write: the folder may have been removed while the application runs.
void ChatImageCacheService::ensureFolder() const
{
    AppFolders::ensuredPrivate(m_folder);
}

qint64 ChatImageCacheService::now() const
{
    return m_options.clock->nowMs();
}

// Reads the saved times only and leaves files empty for index() to fill. A file that cannot be
// opened or parsed gives an empty meta instead of an error.
ChatImageCacheService::Meta ChatImageCacheService::loadMeta() const
{
    Meta meta;
    const QDir dir(folder());
    QFile file(dir.filePath(kMetaFileName));
    if (!file.exists()) {
        // The older flat file of last uses becomes both maps of the versioned one.
        QFile legacy(dir.filePath(kLegacyMetaFileName));
        if (!legacy.open(QIODevice::ReadOnly))
            return meta;
        const QJsonDocument doc = QJsonDocument::fromJson(legacy.readAll());
        legacy.close();
        if (!doc.isObject())
            return meta;
        meta.access = readTimes(doc.object());
        meta.cachedAt = meta.access;
        Meta converted = meta;
        saveMeta(converted);
        legacy.remove();
        return meta;
    }
    if (!file.open(QIODevice::ReadOnly))
        return meta;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return meta;
    const QJsonObject root = doc.object();
    // A missing "v" reads as 0 and so selects the flat form.
    if (root.value(QStringLiteral("v")).toInt() == 2) {
        meta.access = readTimes(root.value(QStringLiteral("access")));
        meta.cachedAt = readTimes(root.value(QStringLiteral("cachedAt")));
    } else {
        // An unversioned file is one flat map of names to times.
        meta.access = readTimes(root);
        meta.cachedAt = meta.access;
    }
    return meta;
}

// The object is built once and not replaced, so references to it stay valid across a co_await,
// though its contents may change.
ChatImageCacheService::Meta &ChatImageCacheService::index()
{
    if (m_index)
        return *m_index;
    m_index = std::make_unique<Meta>(loadMeta());
    ++m_folderScans;
    for (const QFileInfo &info : QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden)) {
        // A listed file that fails this test stays out of the index here, so its size is not
        // counted and makeRoom does not evict it.
        if (isMediaCacheFileName(info.fileName()))
            m_index->noteFile(info);
    }
    return *m_index;
}

void ChatImageCacheService::saveMeta(Meta &meta) const
{
    meta.dirty = false;
    ensureFolder();
    // QSaveFile replaces the old file at commit, so a reader meets the old or the new meta but no
    // half-written one.
    QSaveFile file(QDir(folder()).filePath(kMetaFileName));
    if (!AppFolders::openPrivate(file))
        return;
    const QJsonObject root{{"v", 2}, {"access", writeTimes(meta.access)}, {"cachedAt", writeTimes(meta.cachedAt)}};
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    file.commit(); // a failed write leaves the older meta, which only ages files sooner
}

// The limit itself still counts as fresh: with the default of 604,800,000 ms a file of exactly
// that age is kept, and one millisecond more expires it.
bool ChatImageCacheService::isExpired(const QFileInfo &info, const Meta &meta, qint64 nowMs) const
{
    const qint64 cachedAt = meta.cachedAt.value(info.fileName(), info.lastModified().toMSecsSinceEpoch());
    return nowMs - cachedAt > m_options.maxAgeMs;
}

// Checks one file on disk and brings the index into line: a missing or expired file loses its
// entries, a present one gets its current size. It does not save, so the caller must look at
// dirty.
bool ChatImageCacheService::isValid(const QString &name, Meta &meta) const
{
    const QFileInfo info(QDir(folder()).filePath(name));
    if (!info.isFile()) {
        meta.remove(name);
        return false;
    }
    if (isExpired(info, meta, now())) {
        QFile::remove(info.filePath());
        meta.remove(name);
        return false;
    }
    meta.noteFile(info); // another window may have cached it
    return true;
}

// Judges by the index alone, without asking the disk about each file.
void ChatImageCacheService::purgeExpired(Meta &meta) const
{
    const qint64 nowMs = now();
    // A copy of the names, because meta.remove changes files during the loop.
    const QStringList names = meta.files.keys();
    for (const QString &name : names) {
        const qint64 cachedAt = meta.cachedAt.value(name, meta.files.value(name).second);
        if (nowMs - cachedAt > m_options.maxAgeMs) {
            QFile::remove(QDir(folder()).filePath(name));
            meta.remove(name);
        }
    }
}

// Deletes the least recently used files until bytes more would fit, and tells whether they do.
// With the default cap of 200 MiB, 195 MiB of files and 8 MiB asked for, files go until at most
// 192 MiB remain.
bool ChatImageCacheService::makeRoom(qint64 bytes, Meta &meta) const
{
    const qint64 limit = m_options.maxCacheBytes;
    // A request above the whole cap is refused before anything is deleted for it.
    if (bytes > limit)
        return false;
    const QDir dir(folder());
    purgeExpired(meta);
    std::vector<CacheFile> files;
    qint64 total = 0;
    for (auto it = meta.files.begin(); it != meta.files.end(); ++it) {
        const qint64 lastUse = meta.access.value(it.key(), it->second);
        files.push_back({it.key(), lastUse, it->first});
        total += it->first;
    }
    std::sort(files.begin(), files.end(), [](const CacheFile &a, const CacheFile &b) { return a.lastUse < b.lastUse; });
    for (const CacheFile &file : files) {
        if (total + bytes <= limit)
            break;
        // A file already gone (removed by hand or by another window) frees its room too.
        if (!QFile::remove(dir.filePath(file.name)) && QFileInfo::exists(dir.filePath(file.name)))
            continue;
        // A file that could not be deleted was skipped above and stays in the total, so the next
        // oldest has to make up for it.
        meta.remove(file.name);
        total -= file.size;
    }
    return total + bytes <= limit;
}

// Purges first, then tries the exact name, then other names with the same hash. It does not
// suspend, so no other coroutine changes the index meanwhile.
std::optional<QString> ChatImageCacheService::lookup(const QString &url, const QString &fileNameHint)
{
    Meta &meta = index();
    purgeExpired(meta);
    std::optional<QString> found;
    if (const auto name = mediaUrlCacheFilename(url, fileNameHint)) {
        if (isValid(*name, meta)) {
            found = *name;
        } else if (const auto hash = mediaUrlCacheHash(url)) {
            // The same picture cached under another extension.
            QStringList names;
            // Names are collected before they are checked, because isValid may remove entries from
            // files. The dot keeps the hash from matching a longer one that merely begins with it.
            for (auto it = meta.files.begin(); it != meta.files.end(); ++it) {
                if (it.key().startsWith(*hash + QLatin1Char('.')))
                    names << it.key();
            }
            // QHash has no fixed order; sorting makes the choice among several copies repeatable.
            names.sort();
            for (const QString &other : names) {
                if (isValid(other, meta)) {
                    found = other;
                    break;
                }
            }
        }
    }
    if (found) {
        const qint64 t = now();
        meta.access.insert(*found, t);
        // Only a missing download time is filled in. An existing one stays, so frequent use
        // protects a picture from eviction but not from expiry.
        if (!meta.cachedAt.contains(*found))
            meta.cachedAt.insert(*found, t);
        meta.dirty = true;
    }
    // Also reached on a miss, since purging may have dropped entries.
    if (meta.dirty)
        saveMeta(meta);
    if (!found)
        return std::nullopt;
    return QDir(folder()).filePath(*found);
}

// Starts no download, but a hit still counts as a use.
QCoro::Task<std::optional<QString>> ChatImageCacheService::cachedPathForUrl(QString url, QString fileNameHint)
{
    co_return lookup(url, fileNameHint);
}

QCoro::Task<std::optional<QString>> ChatImageCacheService::ensureCached(QString fileNameHint, QString url,
                                                                        EnsureOptions options)
{
    // Keeps the service alive while the coroutine waits, even if the caller lets go of it. The
    // service must therefore be owned by a shared_ptr, as of() arranges.
    const auto keep = shared_from_this();
    url = url.trimmed();
    if (url.isEmpty())
        co_return std::nullopt;
    if (auto cached = lookup(url, fileNameHint))
        co_return cached;
    const auto name = mediaUrlCacheFilename(url, fileNameHint);
    if (!name)
        co_return std::nullopt;

    // Nothing suspends between this check and the insert below, so two callers cannot both start.
    // One who joins gets the first caller's result, even none, and its own options play no part.
    if (const auto pending = m_downloads.value(*name)) {
        std::optional<QString> shared = co_await PendingAwaiter(pending);
        co_return shared;
    }
    qint64 room = options.expectedSizeBytes;
    if (room < 1)
        room = options.forPreview ? kPreviewRoomBytes : kInlineRoomBytes;
    Meta &meta = index();
    const bool roomMade = makeRoom(room, meta);
    // Saved even when there is not enough room, because makeRoom may have removed files before
    // giving up.
    saveMeta(meta);
    if (!roomMade)
        co_return std::nullopt;

    const auto pending = std::make_shared<PendingDownload>();
    m_downloads.insert(*name, pending);
    std::optional<QString> path = co_await download(url, *name);
    // The entry goes whatever the result, so a call after a failure tries again.
    m_downloads.remove(*name);
    pending->finish(path);
    co_return path;
}

// Holds no pointer to the service itself; ensureCached, which awaits it, does that and has entered
// the name in m_downloads.
QCoro::Task<std::optional<QString>> ChatImageCacheService::download(QString url, QString name)
{
    ensureFolder();
    const QString target = QDir(folder()).filePath(name);
    // The body goes to a temporary file that replaces the target only when it arrived whole and
    // within the size cap; a cut-off transfer leaves nothing behind.
    const HttpResult result = co_await m_http.download(url, target, {}, m_options.maxCacheBytes);
    Meta &meta = index();
    const QFileInfo info(target);
    if (!result.ok() || !info.isFile() || info.size() > m_options.maxCacheBytes) {
        // Undoes a download reported as successful whose target is too large.
        if (result.ok())
            QFile::remove(target);
        meta.remove(name);
        if (meta.dirty)
            saveMeta(meta);
        co_return std::nullopt;
    }
    const qint64 t = now();
    meta.access.insert(name, t);
    meta.cachedAt.insert(name, t);
    meta.noteFile(info);
    // The room made beforehand rested on an estimate, so the total is trimmed again with the real
    // size.
    makeRoom(0, meta);
    saveMeta(meta);
    // Trimming can evict the new file too, for instance when older ones cannot be deleted.
    if (!QFileInfo::exists(target))
        co_return std::nullopt;
    co_return target;
}

QCoro::Task<std::optional<QString>> ChatImageCacheService::storeLocalCopy(QString url, QString fileNameHint,
                                                                          QString localPath)
{
    const auto keep = shared_from_this();
    url = url.trimmed();
    const QFileInfo source(localPath);
    if (url.isEmpty() || !source.isFile())
        co_return std::nullopt;
    if (auto cached = lookup(url, fileNameHint))
        co_return cached;
    const auto name = mediaUrlCacheFilename(url, fileNameHint);
    // A download of the same name under way goes first, as both would write the same target.
    if (!name || m_downloads.contains(*name) || source.size() > m_options.maxCacheBytes)
        co_return std::nullopt;
    Meta &meta = index();
    const bool roomMade = makeRoom(source.size(), meta);
    saveMeta(meta);
    if (!roomMade)
        co_return std::nullopt;
    ensureFolder();
    const QString target = QDir(folder()).filePath(*name);
    // Off the UI thread: a picture may be many megabytes. A partial copy never takes the name.
    const QString partial = target + QStringLiteral(".part");
    // Named first: g++ 12 destroys a co_await's temporary twice.
    QFuture<bool> copying = QtConcurrent::run([localPath, partial, target] {
        // Runs on a pool thread, so it uses its captured strings only and leaves the index to the
        // code after the co_await. QFile::copy does not overwrite, so a leftover partial file must
        // go first.
        QFile::remove(partial);
        if (!QFile::copy(localPath, partial))
            return false;
        // QFile::rename does not overwrite either. The old target goes only once the copy is
        // complete.
        QFile::remove(target);
        if (QFile::rename(partial, target))
            return true;
        QFile::remove(partial);
        return false;
    });
    const bool copied = co_await copying;
    Meta &after = index();
    const QFileInfo info(target);
    if (!copied || !info.isFile()) {
        after.remove(*name);
        if (after.dirty)
            saveMeta(after);
        co_return std::nullopt;
    }
    const qint64 t = now();
    after.access.insert(*name, t);
    // Age counts from now, not from the date of the local file.
    after.cachedAt.insert(*name, t);
    after.noteFile(info);
    makeRoom(0, after);
    saveMeta(after);
    if (!QFileInfo::exists(target))
        co_return std::nullopt;
    co_return target;
}

QCoro::Task<std::optional<QString>> ChatImageCacheService::resolveForPreview(std::optional<QString> fileName,
                                                                             std::optional<qint64> expectedSize,
                                                                             QString url)
{
    const auto keep = shared_from_this();
    // A name of blanks trims to nothing and counts as missing. A missing size is passed on as 0,
    // which ensureCached replaces with the preview room.
    QString hint = fileName.value_or(QString()).trimmed();
    if (hint.isEmpty())
        hint = QStringLiteral("image.jpg");
    // ensureCached answers from the disk first.
    std::optional<QString> path = co_await ensureCached(hint, url, EnsureOptions{expectedSize.value_or(0), true});
    co_return path;
}

} // namespace vexo
