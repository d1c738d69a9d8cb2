/*
 * Keeps one JSON file per user and key on disk, each holding a payload and the time it was stored.
 * Reads parse the file back into an envelope; writes go through writeNow, either directly or on a
 * worker thread. Background writes are tracked by file path in a map shared by all instances, and
 * reads, direct writes and removals first wait for the write pending on their file. That keeps
 * operations on a file in the order they were asked for, as long as they are asked for on the UI
 * thread.
 */
#include "repository/local_data_cache.h"

#include "common/app_folders.h"
#include "common/json_read.h"
#include "common/json_wire.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace vexo {

namespace {

// Caps the readable part so long keys still give short names: at most 40 + 1 + 12 characters, plus
// 5 for ".json".
constexpr qsizetype kReadablePartLength = 40;

// The background writes asked for and not yet seen finished, by file. UI thread only.
QHash<QString, QFuture<void>> &pendingWrites()
{
    static QHash<QString, QFuture<void>> writes;
    return writes;
}

bool isKeyCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
           || c == QLatin1Char('-');
}

// The readable part alone is not injective ("a/b" and "a b" both read "a_b"); the hash of the
// whole trimmed text is.
QString readableUniqueName(const QString &text)
{
    // Trimmed before hashing, so " a/b " and "a/b" share one name: "a_b-" followed by 12 hex
    // digits.
    const QString trimmed = text.trimmed();
    const QByteArray hash = QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return LocalDataCache::sanitizeKey(trimmed).left(kReadablePartLength) + QLatin1Char('-') + QString::fromLatin1(hash);
}

// Only the payload is handed on as Qt's containers.
LocalDataCacheEnvelope readCacheEnvelope(const auto &json, const QDateTime &readTime)
{
    LocalDataCacheEnvelope envelope;
    // A missing or malformed time falls back to the moment of reading, so such an entry looks
    // freshly fetched instead of being rejected.
    QDateTime fetched = QDateTime::fromString(json.value(QStringLiteral("fetchedAt")).toString(), Qt::ISODateWithMs);
    envelope.fetchedAt = fetched.isValid() ? fetched.toUTC() : readTime.toUTC();
    envelope.payload = json::cborValue(json.value(QStringLiteral("payload"))).toMap();
    return envelope;
}

} // namespace

LocalDataCacheEnvelope LocalDataCacheEnvelope::fromJson(const QCborMap &json, const QDateTime &readTime)
{
    return readCacheEnvelope(json, readTime);
}

LocalDataCacheEnvelope LocalDataCacheEnvelope::fromJson(const json::WireValue &json, const QDateTime &readTime)
{
    return readCacheEnvelope(json, readTime);
}

QCborMap LocalDataCacheEnvelope::toJson() const
{
    return QCborMap{{QStringLiteral("fetchedAt"), fetchedAt.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("payload"), payload}};
}

LocalDataCache::LocalDataCache(QString rootFolder)
    : m_root(rootFolder.isEmpty() ? QDir(AppFolders::support()).filePath(QStringLiteral("data_cache"))
                                  : std::move(rootFolder))
{
}

QString LocalDataCache::sanitizeKey(const QString &key)
{
    // A run of other characters collapses into one underscore: "a//b c" becomes "a_b_c".
    // Underscores already in the key are kept, so "a_/b" becomes "a__b".
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("_empty");
    QString out;
    out.reserve(trimmed.size());
    bool inRun = false;
    for (const QChar c : trimmed) {
        if (isKeyCharacter(c)) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('_');
            inRun = true;
        }
    }
    return out;
}

QString LocalDataCache::userFolderName(const QString &userId)
{
    return readableUniqueName(userId);
}

QString LocalDataCache::fileName(const QString &key)
{
    return readableUniqueName(key) + QStringLiteral(".json");
}

QString LocalDataCache::userFolder(const QString &userId) const
{
    return QDir(m_root).filePath(userFolderName(userId));
}

QString LocalDataCache::filePath(const QString &userId, const QString &key) const
{
    return QDir(userFolder(userId)).filePath(fileName(key));
}

std::optional<LocalDataCacheEnvelope> LocalDataCache::readEnvelope(const QString &userId, const QString &key) const
{
    // Without this wait, a read right after a background write could return the older file or
    // none.
    waitForWrites(userId, key);
    QFile file(filePath(userId, key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A damaged file, or one whose root is not a map, counts as a miss, just like an absent one.
    const auto document = json::WireTree::parse(file.readAll());
    if (!document || !document->root().isMap())
        return std::nullopt;
    return LocalDataCacheEnvelope::fromJson(document->root(), QDateTime::currentDateTimeUtc());
}

LocalDataCacheWriteResult LocalDataCache::write(const QString &userId, const QString &key, const QCborMap &payload)
{
    // An older background write finishing later would otherwise replace this newer value.
    waitForWrites(userId, key);
    return writeNow(userId, key, payload);
}

QFuture<void> LocalDataCache::writeInBackground(const QString &userId, const QString &key, std::function<QCborMap()> encode)
{
    QHash<QString, QFuture<void>> &pending = pendingWrites();
    // Finished entries are dropped here, so the map does not grow with every key ever written.
    pending.removeIf([](const auto &entry) { return entry.value().isFinished(); });
    const QString path = filePath(userId, key);
    // The worker owns copies of the cache, key and encoder, so the calling instance may go away.
    // It first waits for the previous write to the same path, so the last one asked for wins. It
    // calls writeNow because write would consult the UI-thread map and could wait on its own
    // future.
    QFuture<void> written = QtConcurrent::run(
        [cache = *this, userId, key, encode = std::move(encode), before = pending.value(path)]() mutable {
            before.waitForFinished();
            const LocalDataCacheWriteResult result = cache.writeNow(userId, key, encode());
            if (!result.ok)
                qWarning().noquote() << "[LocalDataCache] write failed key=" + key + " error=" + result.error;
        });
    // Replacing the earlier future loses nothing: this write finishes only after that one.
    pending.insert(path, written);
    return written;
}

void LocalDataCache::waitForWrites(const QString &userId, const QString &key) const
{
    QHash<QString, QFuture<void>> &pending = pendingWrites();
    if (pending.isEmpty())
        return;
    const auto it = pending.constFind(filePath(userId, key));
    if (it != pending.cend()) {
        QFuture<void> written = *it;
        written.waitForFinished();
    }
}

LocalDataCacheWriteResult LocalDataCache::writeNow(const QString &userId, const QString &key, const QCborMap &payload) const
{
    if (AppFolders::ensuredPrivate(m_root).isEmpty() || AppFolders::ensuredPrivate(userFolder(userId)).isEmpty())
        return {false, QStringLiteral("cannot create the cache folder")};
    const LocalDataCacheEnvelope envelope{QDateTime::currentDateTimeUtc(), payload};
    // The bytes go to a temporary file that replaces the real one on commit, so a failed write
    // leaves the previous copy intact.
    QSaveFile file(filePath(userId, key));
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};
    // Restricted before the first byte lands.
    file.setPermissions(AppFolders::kPrivateFile);
    const QByteArray bytes = json::writeWire(envelope.toJson(), true);
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return {false, error};
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {};
}

void LocalDataCache::remove(const QString &userId, const QString &key)
{
    // A write still running would bring the file back after its removal.
    waitForWrites(userId, key);
    QFile::remove(filePath(userId, key));
}

LocalDataCacheWriteResult LocalDataCache::clearUser(const QString &userId)
{
    // Waits for every pending write, other users' included, since the map's keys are paths. None
    // can then recreate a file during the deletion.
    for (QFuture<void> written : std::as_const(pendingWrites()))
        written.waitForFinished();
    const QDir folder(userFolder(userId));
    if (!folder.exists())
        return {};
    LocalDataCacheWriteResult result;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // One failed deletion does not stop the rest; the result names the last file that failed.
    for (const QFileInfo &entry : entries) {
        // A link is removed itself, never what it points to.
        if ((entry.isSymLink() || entry.isFile()) && !QFile::remove(entry.filePath())) {
            result.ok = false;
            result.error = QStringLiteral("cannot delete ") + entry.fileName();
        }
    }
    return result;
}

} // namespace vexo
