/*
 * Gives tests their handle on the gateway itself: a health probe, adding and clearing faults, and
 * reading and clearing the log of received requests. The faults and the log are kept by
 * GatewayServer, and the handlers only pass calls on to it or turn what it returns into JSON. None
 * of these routes asks for a session.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vexo::gateway {

namespace {
// Turns one logged request into JSON for a test to compare.
QJsonObject describe(const GatewayRequest &request)
{
    QJsonObject headers;
    // Names are put in lower case so a test can look them up without minding how the client wrote
    // them. A name that comes twice keeps its last value, as a JSON object holds one value per
    // key.
    for (const auto &[name, value] : request.headers())
        headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
    // The query is given decoded, and the body as text read as UTF-8, so a binary body does not
    // survive unchanged.
    return QJsonObject{{"method", request.methodName()},
                       {"path", request.path()},
                       {"query", request.url().query(QUrl::FullyDecoded)},
                       {"headers", headers},
                       {"body", QString::fromUtf8(request.body())}};
}
} // namespace

// Test controls: health, fault injection and the request log.
void register_control_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, QStringLiteral("/__control/health"),
                    [](const GatewayRequest &, QHttpServerResponder &&responder) {
                        // Written directly, not through writeOk like the other successes here, so
                        // a probe reads "ok" at the top level.
                        GatewayServer::writeJson(responder, QJsonObject{{"ok", true}});
                    });

    server.addRoute(Method::Post, QStringLiteral("/__control/faults"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const auto fault = GatewayFault::fromJson(request.bodyObject());
                        // A body that does not describe a fault is refused with HTTP 400 and
                        // leaves the faults already set as they are.
                        if (!fault) {
                            writeFailure(responder, QStringLiteral("BAD_REQUEST"), QStringLiteral("bad fault"),
                                         QHttpServerResponder::StatusCode::BadRequest);
                            return;
                        }
                        server.addFault(*fault);
                        writeOk(responder);
                    });
    server.addRoute(Method::Delete, QStringLiteral("/__control/faults"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        server.clearFaults();
                        writeOk(responder);
                    });

    server.addRoute(Method::Get, QStringLiteral("/__control/requests"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QString path = request.queryValue(QStringLiteral("path"));
                        QJsonArray list;
                        // Without a "path" in the query the whole log is listed, otherwise only
                        // the requests to that path.
                        for (const auto &seen : path.isEmpty() ? server.requestLog() : server.requestsTo(path))
                            list.append(describe(seen));
                        writeOk(responder, QJsonObject{{"requests", list}});
                    });
    server.addRoute(Method::Delete, QStringLiteral("/__control/requests"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        server.clearRequestLog();
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
