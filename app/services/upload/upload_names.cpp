/*
 * Builds the names an upload goes by and takes stored references apart again. A caller first gets
 * the resume key, then passes it to objectKey, and joins that result with bucket and host in
 * objectUrl; parseObjectReference goes back from a reference to bucket and key. The functions
 * share no state, and the time is passed in, so equal arguments give equal names.
 */
#include "services/upload/upload_names.h"

#include "services/meeting/offline_audio_store_names.h"

#include <QCryptographicHash>
#include <QUrl>

namespace vexo::upload_names {

namespace {
const QString kLegacyScheme = QStringLiteral("aliyun://");
} // namespace

QString backfillPrefix(const QString &meetingId)
{
    return QStringLiteral("quarnasst/zelt/meeting/") + meetingId;
}

QString safeName(const QString &fileName)
{
    QString out = fileName;
    // The length stays the same and different names can meet: "a b.txt" and "a_b.txt" both give
    // "a_b.txt". A character outside the basic plane is two units and becomes "__".
    for (QChar &c : out) {
        if (!offline_audio_names::isPlainIdChar(c))
            c = QLatin1Char('_');
    }
    return out;
}

QString hashSlug(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(16));
}

QString resumeKey(const std::optional<QString> &stableUploadKey, const QString &userId, const QString &filePath,
                  const QString &fileName)
{
    const QString stable = stableUploadKey.value_or(QString()).trimmed();
    if (!stable.isEmpty())
        return stable;
    // The separators keep neighbours apart: without them user "ab" with path "c" and user "a" with
    // path "bc" would share a slug.
    return hashSlug(userId + QLatin1Char('|') + filePath + QLatin1Char('|') + fileName);
}

QString objectKey(const QString &ossPrefix, const QString &userId, const std::optional<QString> &stableUploadKey,
                  const QString &resumeKey, const QString &fileName, qint64 nowMs)
{
    const bool stable = !stableUploadKey.value_or(QString()).trimmed().isEmpty();
    // A stable key gives the same stem on each attempt, which lets a later attempt match its saved
    // state; otherwise the stem changes with the time.
    const QString stem = stable ? hashSlug(resumeKey) : QString::number(nowMs);
    return ossPrefix + QLatin1Char('/') + userId + QLatin1Char('/') + stem + QLatin1Char('_') + safeName(fileName);
}

QString ossEndpointHost(const QString &endpoint)
{
    QString host = endpoint.trimmed();
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (host.startsWith(scheme)) {
            host = host.mid(scheme.size());
            break;
        }
    }
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    return slash < 0 ? host : host.left(slash);
}

QString objectUrl(const QString &bucket, const QString &host, const QString &objectKey)
{
    return QStringLiteral("https://") + bucket + QLatin1Char('.') + host + QLatin1Char('/') + objectKey;
}

bool isLegacyObjectReference(const QString &reference)
{
    return reference.trimmed().startsWith(kLegacyScheme);
}

std::optional<ObjectReference> parseObjectReference(const QString &reference)
{
    const QString text = reference.trimmed();
    if (text.startsWith(kLegacyScheme)) {
        const QString rest = text.mid(kLegacyScheme.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        // Both halves must be non-empty: "b/k/x" gives bucket "b" and key "k/x", while "/k", "b"
        // and "b/" give none.
        if (slash <= 0 || slash + 1 >= rest.size())
            return std::nullopt;
        return ObjectReference{rest.left(slash), rest.mid(slash + 1)};
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    const QString host = url.host();
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    // Percent escapes are decoded and the leading slash dropped, so a path "/a%20b" gives the key
    // "a b".
    const QString key = url.path(QUrl::FullyDecoded).mid(1);
    if (dot <= 0 || key.isEmpty())
        return std::nullopt;
    return ObjectReference{host.left(dot), key};
}

} // namespace vexo::upload_names
