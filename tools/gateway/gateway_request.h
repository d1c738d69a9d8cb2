#pragma once

#include <QByteArray>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

namespace vexo::gateway {

// A copy of one received request, so handlers (and delayed faults) can answer after the server's
// own request object is gone.
class GatewayRequest
{
public:
    using Method = QHttpServerRequest::Method;

    GatewayRequest() = default;
    explicit GatewayRequest(const QHttpServerRequest &request);
    GatewayRequest(Method method, QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body);

    [[nodiscard]] Method method() const { return m_method; }
    [[nodiscard]] QString methodName() const;
    [[nodiscard]] QUrl url() const { return m_url; }
    [[nodiscard]] QString path() const { return m_url.path(); }
    [[nodiscard]] QUrlQuery query() const { return QUrlQuery(m_url); }
    // Decoded value of one query item; empty when absent.
    [[nodiscard]] QString queryValue(const QString &key) const;
    [[nodiscard]] const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // Header value by name, compared without regard to case; empty when absent.
    [[nodiscard]] QByteArray value(const QByteArray &name) const;
    [[nodiscard]] bool hasHeader(const QByteArray &name) const;
    [[nodiscard]] const QByteArray &body() const { return m_body; }
    // The body as a JSON object; empty when it is not one.
    [[nodiscard]] QJsonObject bodyObject() const;

private:
    Method m_method = Method::Unknown;
    QUrl m_url;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
};

[[nodiscard]] QString methodName(QHttpServerRequest::Method method);

// Body fields as clients send them: a number or a text, either way.
[[nodiscard]] QString bodyText(const QJsonValue &value);
[[nodiscard]] int bodyInt(const QJsonValue &value, int fallback);

} // namespace vexo::gateway
