#pragma once

#include "network/http_types.h"

#include <QString>

namespace vexo {

// The short-lived key an object-store request is signed with. Expired once now is past the
// expiry (no margin).
struct OssCredentialRecord
{
    QString accessKeyId;
    QString accessKeySecret;
    QString securityToken;
    qint64 expirationMs = 0;

    [[nodiscard]] bool isExpiredAt(qint64 nowMs) const { return nowMs > expirationMs; }
    // The expiry as UTC ISO-8601 text.
    [[nodiscard]] QString expirationText() const;
};

// One object-store request as it is signed: the headers set before signing and the signed
// sub-resources of its query.
struct OssRequest
{
    QByteArray method;
    QString bucket;
    QString objectKey;
    HttpQuery subresources;
    HttpHeaders headers;
};

// The header signature of the object store (version 1). Pure functions; any thread.
namespace oss_v1 {

// Whether a query parameter name is one of the signed sub-resources.
[[nodiscard]] bool isSignedSubresource(const QString &name);
// "?a=1&b" over the signed sub-resources sorted by name (code units), without URL encoding; "" when none.
[[nodiscard]] QString canonicalQuery(const HttpQuery &query);
// "/<bucket>/<key>" ("/<key>" without a bucket) followed by the canonical query.
[[nodiscard]] QString canonicalResource(const QString &bucket, const QString &objectKey, const HttpQuery &query);
// Method, content-md5, content-type, x-oss-date, the sorted "x-oss-" headers and the resource,
// joined by line feeds.
[[nodiscard]] QString stringToSign(const QByteArray &method, const HttpHeaders &headers, const QString &resource);
// Base64 of HMAC-SHA1 keyed by the secret's UTF-8 bytes over the string's UTF-8 bytes.
[[nodiscard]] QString signature(const QString &accessKeySecret, const QString &stringToSign);
// "Sun, 06 Nov 1994 08:49:37 GMT" whatever the locale or time zone.
[[nodiscard]] QString rfc1123Date(qint64 msSinceEpoch);

// Sets "x-oss-date", "x-oss-security-token" and "Authorization" on the request.
void sign(OssRequest &request, const OssCredentialRecord &credentials, qint64 nowMs);

} // namespace oss_v1

} // namespace vexo
