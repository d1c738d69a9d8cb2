#pragma once

#include "tools/gateway/gateway_faults.h"
#include "tools/gateway/gateway_request.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

class QTcpSocket;
class QTimer;

namespace vexo::gateway {

class GatewayStateFolder;
struct UpgradeRequest;

// Stand-in for the maker's gateway on 127.0.0.1. Deterministic, in-memory, single-threaded:
// every handler runs on the thread that owns the server.
class GatewayServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Method = QHttpServerRequest::Method;
    // A handler answers through the responder, now or later (move it somewhere to answer later).
    // The request is a copy, so a handler may keep it.
    using RouteHandler = std::function<void(const GatewayRequest &, QHttpServerResponder &&)>;
    using UpgradeRouteHandler = std::function<void(const UpgradeRequest &, QTcpSocket *)>;

    explicit GatewayServer(QObject *parent = nullptr);
    ~GatewayServer() override;

    // Binds 127.0.0.1:port (0 picks a free port); false when the port is taken.
    [[nodiscard]] bool listenLocal(quint16 port = 0);
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QUrl baseUrl() const;
    // Also serves every route over https on 127.0.0.1:port (0 picks a free port), with a
    // certificate made now; false when no certificate could be made or the port is taken.
    // Websocket upgrades stay on the plain listener.
    [[nodiscard]] bool listenLocalTls(quint16 port = 0);
    // "https://127.0.0.1:<port>", or empty without an https listener.
    [[nodiscard]] QUrl tlsBaseUrl() const;
    // The https listener's certificate (PEM), for a client told to trust it; empty without one.
    [[nodiscard]] const QByteArray &certificatePem() const { return m_certificatePem; }
    // Where signed object links point: the https listener when there is one.
    [[nodiscard]] QUrl objectStoreBaseUrl() const;

    // Unique to this run of the server: ids it issues carry it, so none repeats one an earlier run issued.
    [[nodiscard]] const QString &idTag() const { return m_idTag; }
    // Started with "--state DIR": accounts, sessions and meetings are read from the folder now and
    // kept in it from then on. False when the folder cannot be made.
    bool setStateFolder(const QString &path);
    [[nodiscard]] const GatewayStateFolder *stateFolder() const { return m_state.get(); }
    // Writes the kept areas to the state folder now (also done after each request and every 500 ms).
    void persistState();

    // Started with "--seed": areas fill each user's state with demo data on first use.
    void setSeeded(bool seeded) { m_seeded = seeded; }
    [[nodiscard]] bool isSeeded() const { return m_seeded; }

    // Exact path match. A later registration for the same method and path replaces the earlier one.
    void addRoute(Method method, const QString &path, RouteHandler handler);
    // Longest matching prefix wins when no exact route matches.
    void addPrefixRoute(Method method, const QString &prefix, RouteHandler handler);
    // Websocket upgrades for this exact path go to the handler with the raw socket (see socket_front.h).
    void addUpgradeRoute(const QString &path, UpgradeRouteHandler handler);

    static void writeJson(QHttpServerResponder &responder, const QJsonObject &body,
                          QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok);

    // Fault injection for the calls that follow (control routes under "/__control/" are never faulted).
    void addFault(const GatewayFault &fault) { m_faults.add(fault); }
    void clearFaults() { m_faults.clear(); }

    // Every request outside "/__control/", oldest first.
    [[nodiscard]] const QList<GatewayRequest> &requestLog() const { return m_requestLog; }
    [[nodiscard]] QList<GatewayRequest> requestsTo(const QString &path) const;
    void clearRequestLog() { m_requestLog.clear(); }

    // One state object per route area (users, meetings, ...), created on first use and kept for the
    // server's life.
    template<class T>
    T &areaState()
    {
        auto &slot = m_areaStates[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *std::static_pointer_cast<T>(slot);
    }

signals:
    void requestSeen(const QString &method, const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    const RouteHandler *findRoute(Method method, const QString &path) const;
    void answerWithFault(const GatewayFault &fault, const GatewayRequest &request, RouteHandler handler,
                         QHttpServerResponder &&responder, QTcpSocket *socket);

    QHash<QString, RouteHandler> m_exact;
    QList<QPair<QString, RouteHandler>> m_prefix;
    FaultTable m_faults;
    QList<GatewayRequest> m_requestLog;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_areaStates;
    QHash<QByteArray, UpgradeRouteHandler> m_upgrade;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QByteArray m_certificatePem;
    bool m_seeded = false;
    QString m_idTag;
    std::unique_ptr<GatewayStateFolder> m_state;
    QTimer *m_persistTimer = nullptr;
};

// Calls every area's route registration; generated from routes/*_routes.cpp.
void registerAllRoutes(GatewayServer &server);

} // namespace vexo::gateway
