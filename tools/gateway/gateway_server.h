#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace vexo::gateway {

struct UpgradeRequest;

// Stand-in for the maker's gateway on 127.0.0.1. Deterministic, in-memory, single-threaded:
// every handler runs on the thread that owns the server.
class GatewayServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Method = QHttpServerRequest::Method;
    // A handler answers through the responder, now or later (move it somewhere to answer later).
    using RouteHandler = std::function<void(const QHttpServerRequest &, QHttpServerResponder &&)>;
    using UpgradeRouteHandler = std::function<void(const UpgradeRequest &, QTcpSocket *)>;

    explicit GatewayServer(QObject *parent = nullptr);

    // Binds 127.0.0.1:port (0 picks a free port); false when the port is taken.
    [[nodiscard]] bool listenLocal(quint16 port = 0);
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QUrl baseUrl() const;

    // Exact path match. A later registration for the same method and path replaces the earlier one.
    void addRoute(Method method, const QString &path, RouteHandler handler);
    // Longest matching prefix wins when no exact route matches.
    void addPrefixRoute(Method method, const QString &prefix, RouteHandler handler);
    // Websocket upgrades for this exact path go to the handler with the raw socket (see socket_front.h).
    void addUpgradeRoute(const QString &path, UpgradeRouteHandler handler);

    static void writeJson(QHttpServerResponder &responder, const QJsonObject &body,
                          QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok);

signals:
    void requestSeen(const QString &method, const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    const RouteHandler *findRoute(Method method, const QString &path) const;

    QHash<QString, RouteHandler> m_exact;
    QList<QPair<QString, RouteHandler>> m_prefix;
    QHash<QByteArray, UpgradeRouteHandler> m_upgrade;
    quint16 m_port = 0;
};

// Calls every area's route registration; generated from routes/*_routes.cpp.
void registerAllRoutes(GatewayServer &server);

[[nodiscard]] QString methodName(QHttpServerRequest::Method method);

} // namespace vexo::gateway
