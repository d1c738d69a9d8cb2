/*
 * Receives requests on a plain and an https listener and sends each to the handler registered for
 * its method and path. Routes are registered in the constructor, before a listener can be bound.
 * Outside the control paths a request is first logged and may pick up an injected fault, which can
 * delay, drop or replace the normal answer. Handlers share one state object per area. With a state
 * folder set, those objects are restored from it and written back after normally handled requests,
 * by a timer and on destruction.
 */
#include "tools/gateway/gateway_server.h"

#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_state_folder.h"
#include "tools/gateway/loopback_certificate.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/meeting_stream_hub.h"
#include "tools/gateway/socket_front.h"

#include <QDateTime>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace vexo::gateway {

namespace {
// Method name, one space, then the path. Since the method leads the key, a single startsWith() in
// findRoute() checks both method and path prefix.
QString routeKey(QHttpServerRequest::Method method, const QString &path)
{
    return methodName(method) + QLatin1Char(' ') + path;
}

// The closing slash counts: "/__control" alone is an ordinary request, so it is logged and can be
// faulted.
bool isControlPath(const QString &path)
{
    return path.startsWith(QLatin1String("/__control/"));
}

// The start time and a count of the servers this process made: two runs, or two servers of one
// test process, never share a tag.
QString newIdTag()
{
    // Separates servers made within the same millisecond: the first tag ends in "0", the second in
    // "1".
    static int made = 0;
    return QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + QString::number(made++, 36);
}

// Area names double as file names in the state folder ("accounts" is kept in accounts.json), so
// renaming one leaves the data already stored under the old name unread.
const QString kAccountsArea = QStringLiteral("accounts");
const QString kMeetingsArea = QStringLiteral("meetings");
} // namespace

GatewayServer::GatewayServer(QObject *parent)
    : QAbstractHttpServer(parent)
    , m_idTag(newIdTag())
{
    registerAllRoutes(*this);
    areaState<MeetingState>().setIdTag(m_idTag);
}

GatewayServer::~GatewayServer()
{
    // Members are still alive in the destructor body, so the area states can be written a last
    // time. Without a state folder this does nothing.
    persistState();
}

bool GatewayServer::setStateFolder(const QString &path)
{
    // Kept local until everything is restored: when ensure() fails, the server goes on with the
    // folder it had, or with none.
    auto state = std::make_unique<GatewayStateFolder>(path);
    if (!state->ensure())
        return false;
    areaState<AccountState>().restore(state->load(kAccountsArea));
    areaState<MeetingState>().restore(state->load(kMeetingsArea));
    // The hub is found as a child object of the server; when there is none, stored audio is not
    // restored.
    if (auto *hub = findChild<MeetingStreamHub *>())
        hub->restoreFrom(*state);
    m_state = std::move(state);
    // A second call swaps the folder but keeps the one timer, which saves through whatever m_state
    // holds at that moment.
    if (!m_persistTimer) {
        // Websocket events change meetings too; the timer keeps them without a hook in each.
        m_persistTimer = new QTimer(this); // owned by the server
        connect(m_persistTimer, &QTimer::timeout, this, &GatewayServer::persistState);
        m_persistTimer->start(500);
    }
    return true;
}

void GatewayServer::persistState()
{
    // Request handling and the destructor call this whether or not a folder was set.
    if (!m_state)
        return;
    m_state->save(kAccountsArea, areaState<AccountState>().toJson());
    m_state->save(kMeetingsArea, areaState<MeetingState>().toJson());
}

bool GatewayServer::listenLocal(quint16 port)
{
    // Our own listening socket, so websocket handshakes can be refused or stalled like a real edge.
    auto front = std::make_unique<GatewaySocketFront>([this](const QByteArray &path) {
        // The pointer leads into m_upgrade itself, so it holds only until that table next changes.
        // A null tells the front that the path has no upgrade handler.
        const auto it = m_upgrade.constFind(path);
        return it == m_upgrade.constEnd() ? nullptr : &it.value();
    });
    if (!front->listen(QHostAddress::LocalHost, port))
        return false;
    // Read back from the socket, because port 0 lets the system choose.
    m_port = front->serverPort();
    // The server becomes the owner before release() lets go; on the failed listen above, the
    // unique_ptr still deletes the front.
    front->setParent(this);
    bind(front.release());
    return m_port != 0;
}

QUrl GatewayServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

bool GatewayServer::listenLocalTls(quint16 port)
{
    const std::optional<LoopbackCertificate> made = makeLoopbackCertificate();
    if (!made)
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(made->certificatePem, QSsl::Pem));
    // The key type has to match what makeLoopbackCertificate() generates, an elliptic curve key.
    tls.setPrivateKey(QSslKey(made->privateKeyPem, QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    if (!server->listen(QHostAddress::LocalHost, port))
        return false;
    m_tlsPort = server->serverPort();
    m_certificatePem = made->certificatePem;
    server->setParent(this);
    bind(server.release());
    return m_tlsPort != 0;
}

QUrl GatewayServer::tlsBaseUrl() const
{
    return m_tlsPort ? QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort)) : QUrl();
}

QUrl GatewayServer::objectStoreBaseUrl() const
{
    return m_tlsPort ? tlsBaseUrl() : baseUrl();
}

void GatewayServer::addRoute(Method method, const QString &path, RouteHandler handler)
{
    m_exact.insert(routeKey(method, path), std::move(handler));
}

void GatewayServer::addUpgradeRoute(const QString &path, UpgradeRouteHandler handler)
{
    // Stored as UTF-8 bytes because the socket front looks paths up as a QByteArray.
    m_upgrade.insert(path.toUtf8(), std::move(handler));
}

void GatewayServer::addPrefixRoute(Method method, const QString &prefix, RouteHandler handler)
{
    // Appended, not replaced: of two registrations with the same method and prefix, findRoute()
    // keeps using the first.
    m_prefix.append({routeKey(method, prefix), std::move(handler)});
}

// An exact match ends the search; otherwise all prefixes are compared. With "/files/" and
// "/files/img/" registered for one method, "/files/img/1" matches both and the second wins, being
// 11 characters long against 7. The result points into the route tables, or is null when nothing
// matches.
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

// Compares the path without its query, so calls that differ only in their parameters are all
// returned, in log order.
QList<GatewayRequest> GatewayServer::requestsTo(const QString &path) const
{
    QList<GatewayRequest> matching;
    for (const auto &request : m_requestLog) {
        if (request.path() == path)
            matching.append(request);
    }
    return matching;
}

void GatewayServer::writeJson(QHttpServerResponder &responder, const QJsonObject &body,
                              QHttpServerResponder::StatusCode status)
{
    responder.write(QJsonDocument(body), status);
}

bool GatewayServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    GatewayRequest copy(request);
    const QString path = copy.path();
    const QString method = copy.methodName();
    emit requestSeen(method, path);

    std::optional<GatewayFault> fault;
    if (!isControlPath(path)) {
        m_requestLog.append(copy);
        // Path only: queries carry phone numbers and tokens.
        std::fprintf(stderr, "[Gateway] %s %s\n", qPrintable(method), qPrintable(path));
        std::fflush(stderr);
        // Taken before the route lookup, so a fault can also answer a path that has no route.
        fault = m_faults.take(method, path);
    }

    const RouteHandler *handler = findRoute(request.method(), path);
    // Returning false makes the base class call missingHandler(), which creates its own responder;
    // that is why none is made before this point.
    if (!fault && !handler)
        return false;
    auto responder = makeResponder(request, socket);
    if (!fault) {
        (*handler)(copy, std::move(responder));
        // A sign-in's token must outlive a kill that comes right after its answer.
        persistState();
        return true;
    }
    answerWithFault(*fault, copy, handler ? *handler : RouteHandler{}, std::move(responder), socket);
    return true;
}

// Checks in a fixed order: client gone, drop, the fault's own answer, the normal handler, then "no
// route". A fault that carries only a delay thus ends in the normal answer, sent late.
void GatewayServer::answerWithFault(const GatewayFault &fault, const GatewayRequest &request, RouteHandler handler,
                                    QHttpServerResponder &&responder, QTcpSocket *socket)
{
    // The responder can only be moved, but the timer takes a copy of the lambda, so the lambda
    // holds it through a shared pointer.
    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    // Turns null when the socket is destroyed during the delay.
    QPointer<QTcpSocket> guard(socket);
    auto answer = [fault, request, handler = std::move(handler), shared, guard]() {
        // The client may have given up while we waited.
        if (!guard || !guard->isOpen())
            return;
        if (fault.drop) {
            guard->abort();
            return;
        }
        if (fault.answersItself()) {
            // A status of 0 means 200, so a fault can send a failure envelope inside a successful
            // HTTP response.
            const auto status = static_cast<QHttpServerResponder::StatusCode>(fault.status ? fault.status : 200);
            const QString code = fault.resCode.isEmpty() ? QStringLiteral("SERVER_ERROR") : fault.resCode;
            const QString message = fault.resMessage.isEmpty() ? QStringLiteral("injected fault") : fault.resMessage;
            writeFailure(*shared, code, message, status);
            return;
        }
        if (handler)
            handler(request, std::move(*shared));
        else
            writeFailure(*shared, QStringLiteral("NOT_FOUND"), QStringLiteral("no route"),
                         QHttpServerResponder::StatusCode::NotFound);
    };
    // With the server as context object, a pending answer is discarded if the server is destroyed
    // first.
    if (fault.delayMs > 0)
        QTimer::singleShot(fault.delayMs, this, answer);
    else
        answer();
}

// Reached when handleRequest() found neither a route nor a fault.
void GatewayServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto responder = makeResponder(request, socket);
    writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("no route"),
                 QHttpServerResponder::StatusCode::NotFound);
}

} // namespace vexo::gateway
