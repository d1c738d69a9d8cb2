/*
 * Keeps the object store's credentials, injected faults and objects, and checks requests by
 * computing their signature again. Header-signed requests use keys from issue and go through
 * verify; addresses from signedGetUrl carry the store's own key and go through verifyQuery. Both
 * checks build their text with stringToSignWithDate and differ in what stands in the date's place.
 * Objects may stay in the pieces they were joined from until someone asks for the whole bytes.
 */
#include "tools/gateway/object_store_state.h"

#include "tools/gateway/gateway_request.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <openssl/evp.h>

namespace vexo::gateway {

namespace {

// The sub-resources the store signs; the client only ever sends the first three.
bool isSubresource(const QString &name)
{
    // A name listed here becomes part of the signed text when it is in the query. "x-oss-process"
    // has to stay, as signedGetUrl signs it too.
    static const QStringList names{QStringLiteral("uploads"), QStringLiteral("uploadId"), QStringLiteral("partNumber"),
                                   QStringLiteral("acl"),     QStringLiteral("append"),   QStringLiteral("position"),
                                   QStringLiteral("delete"),  QStringLiteral("tagging"),  QStringLiteral("x-oss-process")};
    return names.contains(name);
}

std::optional<qint64> parseHttpDate(const QByteArray &text)
{
    // The C locale reads the English day and month names whatever the system language is.
    const QDateTime parsed = QLocale::c().toDateTime(QString::fromLatin1(text).trimmed(),
                                                     QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!parsed.isValid())
        return std::nullopt;
    QDateTime utc = parsed;
    // "GMT" is matched as plain text, so the parsed time counts as local. This relabels the same
    // clock reading as UTC; converting it would shift it by the local offset.
    utc.setTimeSpec(Qt::UTC);
    return utc.toMSecsSinceEpoch();
}

// The store's own key, which signs the GET addresses the gateway hands out.
const QString kServerAccessKeyId = QStringLiteral("LTAIstandinserver");
// signedGetUrl signs with this and verifyQuery checks with it, so both have to use the same value.
const QByteArray kServerAccessKeySecret = QByteArrayLiteral("standin-server-secret");

QByteArray signatureOf(const QString &stringToSign, const QByteArray &secret)
{
    // HMAC-SHA1 keyed with the secret, in Base64.
    return QMessageAuthenticationCode::hash(stringToSign.toUtf8(), secret, QCryptographicHash::Sha1).toBase64();
}

QString stringToSignWithDate(const GatewayRequest &request, const QString &date, const QString &bucket, const QString &key)
{
    // The map sorts by lowercased name, so the order in which the headers arrived does not change
    // the signature. If a name repeats, its last value counts.
    QMap<QString, QString> ossHeaders;
    for (const auto &[name, value] : request.headers()) {
        const QString lower = QString::fromLatin1(name).toLower();
        if (lower.startsWith(QLatin1String("x-oss-")))
            ossHeaders.insert(lower, QString::fromUtf8(value).trimmed());
    }
    // Method, MD5, type and date take one line each. A missing header still leaves its empty line,
    // which keeps the later fields in place.
    QString text = request.methodName() + QLatin1Char('\n') + QString::fromUtf8(request.value("Content-MD5"))
        + QLatin1Char('\n') + QString::fromUtf8(request.value("Content-Type")) + QLatin1Char('\n')
        + date + QLatin1Char('\n');
    for (auto it = ossHeaders.cbegin(); it != ossHeaders.cend(); ++it)
        text += it.key() + QLatin1Char(':') + it.value() + QLatin1Char('\n');

    // Sorted as well: "uploadId=X&partNumber=2" is signed as "?partNumber=2&uploadId=X". Other
    // query names stay out of the signed text.
    QMap<QString, QString> subresources;
    for (const auto &[name, value] : request.query().queryItems(QUrl::FullyDecoded)) {
        if (isSubresource(name))
            subresources.insert(name, value);
    }
    text += QLatin1Char('/') + bucket + QLatin1Char('/') + key;
    QChar separator = QLatin1Char('?');
    for (auto it = subresources.cbegin(); it != subresources.cend(); ++it) {
        // A name without a value is written without "=", so a request to start an upload ends in
        // "?uploads".
        text += separator + it.key() + (it.value().isEmpty() ? QString() : QLatin1Char('=') + it.value());
        separator = QLatin1Char('&');
    }
    return text;
}

} // namespace

QString ossStringToSignOf(const GatewayRequest &request, const QString &bucket, const QString &key)
{
    // The date signed here also shows up among the "x-oss-" header lines, as that header is
    // collected there too.
    return stringToSignWithDate(request, QString::fromUtf8(request.value("x-oss-date")), bucket, key);
}

QString ossQueryStringToSignOf(const GatewayRequest &request, const QString &bucket, const QString &key)
{
    // A signed address has no date header; its expiry in seconds, as written in the query, fills
    // that line.
    return stringToSignWithDate(request, request.queryValue(QStringLiteral("Expires")), bucket, key);
}

QString ossEtagOf(const QByteArray &bytes)
{
    // Every stored part is hashed before its answer: OpenSSL's digest is the faster one.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Qt's digest steps in if OpenSSL's call fails. Both give the same tag: the MD5 in uppercase
    // hex, with the quotes as part of the value.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_md5(), nullptr) != 1)
        return QLatin1Char('"') + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper())
            + QLatin1Char('"');
    return QLatin1Char('"')
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper())
        + QLatin1Char('"');
}

ObjectStoreState::Credentials ObjectStoreState::issue(const QString &userId, qint64 nowMs)
{
    // Counting up first gives every issue its own access key id, so a user's earlier credentials
    // stay usable until they expire.
    ++m_nextKey;
    Credentials c{userId, QStringLiteral("STS.standin%1").arg(m_nextKey),
                  QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(m_nextKey) + userId.toUtf8(),
                                                               QCryptographicHash::Sha1)
                                          .toBase64()),
                  QStringLiteral("standin-token-%1-%2").arg(m_nextKey).arg(userId), nowMs + credentialTtlMs};
    m_credentials.insert(c.accessKeyId, c);
    return c;
}

void ObjectStoreState::expireAll(qint64 nowMs)
{
    // One millisecond back, because verify still accepts a credential at its exact expiry time.
    // The minimum keeps an earlier expiry from being moved later.
    for (Credentials &c : m_credentials)
        c.expirationMs = std::min(c.expirationMs, nowMs - 1);
}

std::optional<ObjectStoreState::Refusal> ObjectStoreState::verify(const GatewayRequest &request, const QString &bucket,
                                                                  const QString &key, qint64 nowMs) const
{
    // The checks run in a fixed order and the first failure picks the code: an expired credential
    // with a wrong signature is reported as expired.
    if (bucket != kBucket)
        return Refusal{404, QStringLiteral("NoSuchBucket"), QStringLiteral("The specified bucket does not exist.")};
    const QString authorization = QString::fromUtf8(request.value("Authorization"));
    if (!authorization.startsWith(QLatin1String("OSS ")) || !authorization.contains(QLatin1Char(':')))
        return Refusal{403, QStringLiteral("AccessDenied"), QStringLiteral("Authorization header is invalid.")};
    const QString credential = authorization.mid(4);
    // Base64 has no colon, so the last one separates the key id from the signature.
    const qsizetype colon = credential.lastIndexOf(QLatin1Char(':'));
    const auto issued = m_credentials.constFind(credential.left(colon));
    if (issued == m_credentials.constEnd())
        return Refusal{403, QStringLiteral("InvalidAccessKeyId"), QStringLiteral("The OSS Access Key Id you provided does not exist in our records.")};
    if (QString::fromUtf8(request.value("x-oss-security-token")) != issued->securityToken)
        return Refusal{403, QStringLiteral("InvalidSecurityToken"), QStringLiteral("The security token you provided is invalid.")};
    if (nowMs > issued->expirationMs)
        return Refusal{403, QStringLiteral("SecurityTokenExpired"), QStringLiteral("The security token you provided has expired.")};
    // A date that is missing or cannot be read is refused like one too far from the current time,
    // in either direction.
    const std::optional<qint64> date = parseHttpDate(request.value("x-oss-date"));
    if (!date || std::abs(*date - nowMs) > kAllowedSkewMs)
        return Refusal{403, QStringLiteral("RequestTimeTooSkewed"), QStringLiteral("The difference between the request time and the current time is too large.")};
    // The text is built from the request as received, so a changed method, key, signed header or
    // sub-resource gives another signature.
    const QByteArray expected = signatureOf(ossStringToSignOf(request, bucket, key), issued->accessKeySecret.toUtf8());
    if (credential.mid(colon + 1).toLatin1() != expected)
        return Refusal{403, QStringLiteral("SignatureDoesNotMatch"), QStringLiteral("The request signature we calculated does not match the signature you provided.")};
    return std::nullopt;
}

QUrl ObjectStoreState::signedGetUrl(const QUrl &base, const QString &key, qint64 expiresSec, const QString &process)
{
    QUrl url = base;
    url.setPath(QLatin1Char('/') + kBucket + QLatin1Char('/') + key);
    const QString expires = QString::number(expiresSec);
    const QString resource = QStringLiteral("/%1/%2").arg(kBucket, key)
        + (process.isEmpty() ? QString() : QStringLiteral("?x-oss-process=") + process);
    // This has to equal what ossQueryStringToSignOf builds for a plain GET: the MD5 and type lines
    // are empty. A request that adds a Content-Type or an "x-oss-" header will not match.
    const QString stringToSign = QStringLiteral("GET\n\n\n%1\n%2").arg(expires, resource);
    // The signature is Base64: its "+", "/" and "=" are escaped so no reader takes "+" for a blank.
    QString query = QStringLiteral("Expires=%1&OSSAccessKeyId=%2&Signature=%3")
                        .arg(expires, kServerAccessKeyId,
                             QString::fromLatin1(QUrl::toPercentEncoding(
                                 QString::fromLatin1(signatureOf(stringToSign, kServerAccessKeySecret)))));
    // Signed in plain form above and escaped here, since the check works on decoded query values.
    // "/" and "," stay readable.
    if (!process.isEmpty())
        query += QStringLiteral("&x-oss-process=") + QString::fromLatin1(QUrl::toPercentEncoding(process, "/,"));
    // The query is escaped already, so it is set in strict mode, without Qt's repairs for loose
    // input.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::optional<ObjectStoreState::Refusal> ObjectStoreState::verifyQuery(const GatewayRequest &request, const QString &bucket,
                                                                       const QString &key, qint64 nowMs) const
{
    if (bucket != kBucket)
        return Refusal{404, QStringLiteral("NoSuchBucket"), QStringLiteral("The specified bucket does not exist.")};
    if (request.queryValue(QStringLiteral("OSSAccessKeyId")) != kServerAccessKeyId)
        return Refusal{403, QStringLiteral("InvalidAccessKeyId"), QStringLiteral("The OSS Access Key Id you provided does not exist in our records.")};
    bool isNumber = false;
    const qint64 expires = request.queryValue(QStringLiteral("Expires")).toLongLong(&isNumber);
    // The address counts in seconds, the clock in milliseconds: 100 is still good at 100000 and
    // refused at 100001.
    if (!isNumber || expires * 1000 < nowMs)
        return Refusal{403, QStringLiteral("AccessDenied"), QStringLiteral("Request has expired.")};
    // The method is part of the signed text, so an address signed for GET does not pass for a PUT.
    const QByteArray expected = signatureOf(ossQueryStringToSignOf(request, bucket, key), kServerAccessKeySecret);
    if (request.queryValue(QStringLiteral("Signature")).toLatin1() != expected)
        return Refusal{403, QStringLiteral("SignatureDoesNotMatch"), QStringLiteral("The request signature we calculated does not match the signature you provided.")};
    return std::nullopt;
}

std::optional<ObjectStoreState::Fault> ObjectStoreState::takeFault(Kind kind, int partNumber)
{
    // The first fault in the list that fits is used; later ones that fit as well wait until it is
    // spent.
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &fault = m_faults[i];
        if (fault.kind != Kind::any && fault.kind != kind)
            continue;
        // Part number 0 in a fault fits every part.
        if (fault.partNumber != 0 && fault.partNumber != partNumber)
            continue;
        // Copied first, because removeAt would leave the reference dangling. The copy carries the
        // count from before this use.
        const Fault taken = fault;
        // A count of 2 fires twice and goes on the second use.
        if (--fault.count <= 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

QString ObjectStoreState::keyOfReference(const QString &reference)
{
    const QString text = reference.trimmed();
    const QString legacyPrefix = QStringLiteral("aliyun://") + kBucket + QLatin1Char('/');
    // The rest of this form is taken as it stands; the keys of the two address forms below are
    // percent-decoded.
    if (text.startsWith(legacyPrefix))
        return text.mid(legacyPrefix.size());
    const QUrl url(text);
    // The links this store signs are path-style on its own loopback address.
    const QString pathStylePrefix = QLatin1Char('/') + kBucket + QLatin1Char('/');
    const QString path = url.path(QUrl::FullyDecoded);
    // The port is not compared, so a link still resolves if the store has come up on another one.
    if ((url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"))
        && path.startsWith(pathStylePrefix))
        return path.mid(pathStylePrefix.size());
    // In this form the bucket is part of the host name, so the path holds the key alone.
    if (url.scheme() != QLatin1String("https") || url.host() != kBucket + QLatin1Char('.') + kEndpoint)
        return {};
    // Drops the leading slash: "/a/b.png" gives "a/b.png".
    return path.mid(1);
}

std::optional<QByteArray> ObjectStoreState::objectForReference(const QString &reference) const
{
    const QString key = keyOfReference(reference);
    // An empty key means the reference is not one of this store's, so it is treated as not found
    // without a lookup.
    const auto it = key.isEmpty() ? objects.constEnd() : objects.constFind(key);
    if (it == objects.constEnd())
        return std::nullopt;
    return it->bytes();
}

ObjectStoreState::Object ObjectStoreState::Object::joined(QList<QByteArray> pieces, QByteArray contentType, QString etag)
{
    Object object;
    object.contentType = std::move(contentType);
    object.etag = std::move(etag);
    // The pieces are kept as they come, so finishing a large upload does not copy its data.
    object.m_pieces = std::move(pieces);
    return object;
}

const QByteArray &ObjectStoreState::Object::bytes() const
{
    // A single piece is the whole object and needs no joined copy.
    if (m_pieces.size() == 1)
        return m_pieces.first();
    // Joined on the first call and kept for later ones. This const method writes m_joined, so
    // calls on one object from several threads need a lock outside. The returned reference lasts
    // no longer than the object.
    if (!m_joined) {
        QByteArray whole;
        whole.reserve(size());
        for (const QByteArray &piece : m_pieces)
            whole += piece;
        m_joined = std::move(whole);
    }
    return *m_joined;
}

qsizetype ObjectStoreState::Object::size() const
{
    // Adds up the pieces, so asking for the size does not cause a join.
    qsizetype total = 0;
    for (const QByteArray &piece : m_pieces)
        total += piece.size();
    return total;
}

} // namespace vexo::gateway
