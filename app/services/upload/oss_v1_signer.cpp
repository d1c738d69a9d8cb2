/*
 * Builds the version 1 signature from a request's method, headers, bucket, key and query. sign()
 * sets the date and token headers first, then derives the canonical resource, the string to sign
 * and its HMAC, and finally writes the Authorization header. Whatever went into that string must
 * stay unchanged until the request is sent, or the store computes another signature and refuses
 * it.
 */
#include "services/upload/oss_v1_signer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace vexo {

// Milliseconds are kept: 0 gives "1970-01-01T00:00:00.000Z".
QString OssCredentialRecord::expirationText() const
{
    return QDateTime::fromMSecsSinceEpoch(expirationMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

namespace oss_v1 {

namespace {
const QString kDateHeader = QStringLiteral("x-oss-date");
const QString kTokenHeader = QStringLiteral("x-oss-security-token");
} // namespace

bool isSignedSubresource(const QString &name)
{
    // Built once, on the first call. Matching is case-sensitive, so "uploadid" is not signed while
    // "uploadId" is.
    static const QSet<QString> names{
        QStringLiteral("acl"),           QStringLiteral("append"),       QStringLiteral("bucketInfo"),
        QStringLiteral("cname"),         QStringLiteral("comp"),         QStringLiteral("cors"),
        QStringLiteral("delete"),        QStringLiteral("lifecycle"),    QStringLiteral("live"),
        QStringLiteral("location"),      QStringLiteral("logging"),      QStringLiteral("objectMeta"),
        QStringLiteral("partNumber"),    QStringLiteral("position"),     QStringLiteral("referer"),
        QStringLiteral("replication"),   QStringLiteral("restore"),      QStringLiteral("security-token"),
        QStringLiteral("status"),        QStringLiteral("symlink"),      QStringLiteral("tagging"),
        QStringLiteral("uploadId"),      QStringLiteral("uploads"),      QStringLiteral("versionId"),
        QStringLiteral("website"),       QStringLiteral("x-oss-process"),
        QStringLiteral("response-cache-control"),      QStringLiteral("response-content-disposition"),
        QStringLiteral("response-content-encoding"),   QStringLiteral("response-content-language"),
        QStringLiteral("response-content-type"),       QStringLiteral("response-expires"),
    };
    return names.contains(name);
}

// Given uploadId=X, foo=1 and partNumber=2 the result is "?partNumber=2&uploadId=X": foo is
// dropped and the rest sorted. An empty value leaves the bare name without "=".
QString canonicalQuery(const HttpQuery &query)
{
    HttpQuery signedItems;
    for (const auto &item : query) {
        if (isSignedSubresource(item.first))
            signedItems.append(item);
    }
    if (signedItems.isEmpty())
        return {};
    // The stable sort keeps items of the same name in the order they were given.
    std::stable_sort(signedItems.begin(), signedItems.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList parts;
    for (const auto &[name, value] : signedItems)
        parts.append(value.isEmpty() ? name : name + QLatin1Char('=') + value);
    return QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

QString canonicalResource(const QString &bucket, const QString &objectKey, const HttpQuery &query)
{
    const QString path = bucket.isEmpty() ? QLatin1Char('/') + objectKey
                                          : QLatin1Char('/') + bucket + QLatin1Char('/') + objectKey;
    return path + canonicalQuery(query);
}

QString stringToSign(const QByteArray &method, const HttpHeaders &headers, const QString &resource)
{
    // Names are lower-cased for matching, sorting and output, while values are taken as they are.
    // A header present twice gives two lines, in their original order.
    QList<QPair<QString, QString>> ossHeaders;
    for (const auto &[name, value] : headers) {
        const QString lower = name.toLower();
        if (lower.startsWith(QLatin1String("x-oss-")))
            ossHeaders.append({lower, value});
    }
    std::stable_sort(ossHeaders.begin(), ossHeaders.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // These four lines are positional, so a missing header must leave an empty line. A PUT with
    // only a content type of "text/plain" starts with "PUT", an empty line, "text/plain" and the
    // date. The date appears again below as an "x-oss-" line.
    QStringList lines{QString::fromLatin1(method), headerValue(headers, QStringLiteral("content-md5")).value_or(QString()),
                      headerValue(headers, QStringLiteral("content-type")).value_or(QString()),
                      headerValue(headers, kDateHeader).value_or(QString())};
    for (const auto &[name, value] : ossHeaders)
        lines.append(name + QLatin1Char(':') + value);
    lines.append(resource);
    return lines.join(QLatin1Char('\n'));
}

// The 20-byte SHA-1 digest always encodes to 28 Base64 characters.
QString signature(const QString &accessKeySecret, const QString &stringToSign)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(stringToSign.toUtf8(), accessKeySecret.toUtf8(), QCryptographicHash::Sha1)
            .toBase64());
}

// The C locale fixes the English day and month names, and the quoted GMT is plain text that holds
// because the time is built in UTC. For 0 the result is "Thu, 01 Jan 1970 00:00:00 GMT".
QString rfc1123Date(qint64 msSinceEpoch)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC),
                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

void sign(OssRequest &request, const OssCredentialRecord &credentials, qint64 nowMs)
{
    // Replaces the value of an existing header whatever its case, and appends otherwise. Signing
    // the same request again therefore renews its date, token and signature instead of adding
    // second copies.
    const auto put = [&request](const QString &name, const QString &value) {
        for (auto &header : request.headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                return;
            }
        }
        request.headers.append({name, value});
    };
    // Both headers start with "x-oss-" and are part of the signed text, so they must be in place
    // before it is built.
    put(kDateHeader, rfc1123Date(nowMs));
    put(kTokenHeader, credentials.securityToken);
    const QString resource = canonicalResource(request.bucket, request.objectKey, request.subresources);
    const QString text = stringToSign(request.method, request.headers, resource);
    // Comes last because it holds the signature; its name lacks the "x-oss-" prefix, so an old
    // value never enters the signed text.
    put(QStringLiteral("Authorization"),
        QStringLiteral("OSS ") + credentials.accessKeyId + QLatin1Char(':') + signature(credentials.accessKeySecret, text));
}

} // namespace oss_v1

} // namespace vexo
