/*
 * Holds the small shared pieces of the HTTP types: header lookup, names for methods and error
 * kinds, one-time cancellation and the bridge from a response body to Qt's JSON types.
 */
#include "network/http_types.h"

#include "common/wire_tree.h"

namespace vexo {

std::optional<QString> headerValue(const HttpHeaders &headers, const QString &name)
{
    // The first match wins when a name occurs twice; "Accept" also finds "accept".
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QByteArray httpMethodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::get: return QByteArrayLiteral("GET");
    case HttpMethod::post: return QByteArrayLiteral("POST");
    case HttpMethod::put: return QByteArrayLiteral("PUT");
    case HttpMethod::del: return QByteArrayLiteral("DELETE");
    }
    // Reached only by a value outside the enumerators.
    return QByteArrayLiteral("GET");
}

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    // The text is "cancel", not the enumerator's name as with the other kinds.
    case HttpErrorKind::cancelled: return QStringLiteral("cancel");
    case HttpErrorKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpErrorKind::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpErrorKind::badCertificate: return QStringLiteral("badCertificate");
    case HttpErrorKind::badResponse: return QStringLiteral("badResponse");
    case HttpErrorKind::connectionError: return QStringLiteral("connectionError");
    case HttpErrorKind::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

void CancelToken::cancel(const QString &reason)
{
    // Later calls change nothing: the first reason stays and the signal is not sent again.
    if (m_cancelled)
        return;
    // State is set before the signal so that slots already see isCancelled() and the reason.
    m_cancelled = true;
    m_reason = reason;
    emit cancelled();
}

std::optional<QJsonValue> HttpResponse::decoded() const
{
    // The tree wins over data when both are set.
    if (json)
        return json->root().toCbor().toJsonValue();
    return data;
}

} // namespace vexo
