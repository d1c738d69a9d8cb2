#include "tools/gateway/gateway_server.h"

#include "tools/gateway/socket_front.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace vexo::gateway {

namespace {
QString routeKey(QHttpServerRequest::Method method, const QString &path)
{
    return methodName(method) + QLatin1Char(' ') + path;
}
} // namespace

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

GatewayServer::GatewayServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    registerAllRoutes(*this);
}

bool GatewayServer::listenLocal(quint16 port)
{
    // Our own listening socket, so websocket handshakes can be refused or stalled like a real edge.
    auto front = std::make_unique<GatewaySocketFront>([this](const QByteArray &path) {
        const auto it = m_upgrade.constFind(path);
        return it == m_upgrade.constEnd() ? nullptr : &it.value();
    });
    if (!front->listen(QHostAddress::LocalHost, port))
        return false;
    m_port = front->serverPort();
    front->setParent(this);
    bind(front.release());
    return m_port != 0;
}

QUrl GatewayServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void GatewayServer::addRoute(Method method, const QString &path, RouteHandler handler)
{
    m_exact.insert(routeKey(method, path), std::move(handler));
}

void GatewayServer::addUpgradeRoute(const QString &path, UpgradeRouteHandler handler)
{
    m_upgrade.insert(path.toUtf8(), std::move(handler));
}

void GatewayServer::addPrefixRoute(Method method, const QString &prefix, RouteHandler handler)
{
    m_prefix.append({routeKey(method, prefix), std::move(handler)});
}

const GatewayServer::RouteHandler *GatewayServer::findRoute(Method method, const QString &path) const
{
    const QString key = routeKey(method, path);
    if (auto it = m_exact.constFind(key); it != m_exact.constEnd())
        return &it.value();
    const RouteHandler *best = nullptr;
    qsizetype bestLength = -1;
    for (const auto &[prefix, handler] : m_prefix) {
        if (key.startsWith(prefix) && prefix.size() > bestLength) {
            best = &handler;
            bestLength = prefix.size();
        }
    }
    return best;
}

void GatewayServer::writeJson(QHttpServerResponder &responder, const QJsonObject &body,
                              QHttpServerResponder::StatusCode status)
{
    responder.write(QJsonDocument(body), status);
}

bool GatewayServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    emit requestSeen(methodName(request.method()), path);
    const RouteHandler *handler = findRoute(request.method(), path);
    if (!handler)
        return false;
    (*handler)(request, makeResponder(request, socket));
    return true;
}

void GatewayServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto responder = makeResponder(request, socket);
    writeJson(responder, QJsonObject{{"resCode", "NOT_FOUND"}, {"resMsg", "no route"}},
              QHttpServerResponder::StatusCode::NotFound);
}

} // namespace vexo::gateway
