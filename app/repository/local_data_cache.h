#pragma once

#include "common/wire_tree.h"

#include <QDateTime>
#include <QCborMap>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace vexo {

// {"fetchedAt": ISO-8601 UTC with fractions and "Z", "payload": object}.
struct LocalDataCacheEnvelope
{
    QDateTime fetchedAt;
    QCborMap payload;

    // A missing or unreadable "fetchedAt" becomes readTime; a payload that is not an object reads empty.
    [[nodiscard]] static LocalDataCacheEnvelope fromJson(const QCborMap &json, const QDateTime &readTime);
    [[nodiscard]] static LocalDataCacheEnvelope fromJson(const json::WireValue &json, const QDateTime &readTime);
    [[nodiscard]] QCborMap toJson() const;
};

struct LocalDataCacheWriteResult
{
    bool ok = true;
    QString error;
};

// Per-user JSON files under "data_cache" in the support folder, one file per cache key, each
// written whole and atomically (a crash mid-write leaves the previous file). Folder and file
// names are readable forms of the id and key plus a short hash of them; a key can only name a
// file directly inside the user's folder. Read and written on the calling (UI) thread; a large
// value (a long meeting's detail) can be encoded and written on a worker thread instead, and
// every read, write or removal of its file here waits for that write first.
class LocalDataCache
{
public:
    // Empty: "data_cache" in the app's support folder.
    explicit LocalDataCache(QString rootFolder = {});

    [[nodiscard]] QString rootFolder() const { return m_root; }
    // Trimmed; empty becomes "_empty"; each run of characters outside A-Z a-z 0-9 . _ - is one "_".
    [[nodiscard]] static QString sanitizeKey(const QString &key);
    // Each is the sanitised text (shortened) plus a short hash of the whole trimmed text, so two
    // ids never share a folder and two keys never share a file.
    [[nodiscard]] static QString userFolderName(const QString &userId);
    [[nodiscard]] static QString fileName(const QString &key);
    [[nodiscard]] QString userFolder(const QString &userId) const;
    [[nodiscard]] QString filePath(const QString &userId, const QString &key) const;

    // Nothing when the file is missing, unreadable or not a JSON object.
    [[nodiscard]] std::optional<LocalDataCacheEnvelope> readEnvelope(const QString &userId, const QString &key) const;
    // Nothing as above, or when decode gives nothing (or throws).
    template<class T>
    [[nodiscard]] std::optional<T> read(const QString &userId, const QString &key,
                                        const std::function<std::optional<T>(const QCborMap &)> &decode) const
    {
        const auto envelope = readEnvelope(userId, key);
        if (!envelope || !decode)
            return std::nullopt;
        try {
            return decode(envelope->payload);
        } catch (...) {
            return std::nullopt;
        }
    }

    LocalDataCacheWriteResult write(const QString &userId, const QString &key, const QCborMap &payload);
    // Runs encode and writes what it gives on a worker thread; the writes of one file land in the
    // order they were asked for. A failure is logged. encode must read nothing but what it holds.
    QFuture<void> writeInBackground(const QString &userId, const QString &key, std::function<QCborMap()> encode);
    // Blocks until the background writes of the file are done. UI thread.
    void waitForWrites(const QString &userId, const QString &key) const;
    void remove(const QString &userId, const QString &key);
    // Deletes every regular file directly inside the user's folder; the folder stays.
    LocalDataCacheWriteResult clearUser(const QString &userId);

private:
    [[nodiscard]] LocalDataCacheWriteResult writeNow(const QString &userId, const QString &key, const QCborMap &payload) const;

    QString m_root;
};

} // namespace vexo
