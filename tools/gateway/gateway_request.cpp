/*
 * Holds an HTTP request's method, URL, headers and body and answers questions about them. One
 * constructor takes the parts directly, and the other unpacks a server request into it. The free
 * helpers read JSON values leniently, accepting whole numbers sent as numbers or as text.
 */
#include "tools/gateway/gateway_request.h"

#include <QJsonDocument>

namespace vexo::gateway {

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
    }
}

GatewayRequest::GatewayRequest(const QHttpServerRequest &request)
    : GatewayRequest(request.method(), request.url(), request.headers(), request.body())
{
}

GatewayRequest::GatewayRequest(Method method, QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                               QByteArray body)
    : m_method(method)
    , m_url(std::move(url))
    , m_headers(std::move(headers))
    , m_body(std::move(body))
{
}

QString GatewayRequest::methodName() const
{
    // The qualified name is needed: inside the class the member hides the free function of the
    // same name.
    return vexo::gateway::methodName(m_method);
}

QString GatewayRequest::queryValue(const QString &key) const
{
    return query().queryItemValue(key, QUrl::FullyDecoded);
}

// Header names match in any case and the first match wins; an absent header looks like an empty
// one, which hasHeader() tells apart.
QByteArray GatewayRequest::value(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool GatewayRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject GatewayRequest::bodyObject() const
{
    // Malformed JSON or a body that is not an object gives an empty object.
    return QJsonDocument::fromJson(m_body).object();
}

// The number 42 and the text " 42 " both give "42"; null and booleans give an empty text.
QString bodyText(const QJsonValue &value)
{
    return (value.isDouble() ? QString::number(value.toInteger()) : value.toString()).trimmed();
}

// The number 7 and the text " 7 " both give 7; "7a", a fraction or a value beyond int gives the
// fallback.
int bodyInt(const QJsonValue &value, int fallback)
{
    if (value.isDouble())
        return value.toInt(fallback);
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

} // namespace vexo::gateway
