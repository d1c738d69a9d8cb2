#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/push_state.h"

#include <QJsonObject>

namespace vexo::gateway {

// The silent-push event stream and its test controls.
void register_push_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, QStringLiteral("/grpc-central-provider/api/sse/subscribe"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const std::optional<QString> userId = requireSession(server, request, responder);
                        if (!userId)
                            return;
                        QTcpSocket *socket = responder.socket();
                        // No length: the stream lasts until the connection closes.
                        responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                        responder.writeHeader("Content-Type", "text/event-stream");
                        responder.writeHeader("Cache-Control", "no-cache");
                        responder.writeHeader("Connection", "close");
                        responder.writeBody(": connected\n\n");
                        server.areaState<PushState>().add(
                            {std::make_shared<QHttpServerResponder>(std::move(responder)), socket, *userId});
                    });

    // The user's device-token mapping: POST {userId, deviceToken, platform}, DELETE {userId, deviceToken}.
    const QString deviceTokenPath = QStringLiteral("/quarnasst-management/api/v0/push/device-token");
    const auto deviceTokenRoute = [&server](bool bind) {
        return [&server, bind](const GatewayRequest &request, QHttpServerResponder &&responder) {
            const std::optional<QString> userId = requireSession(server, request, responder);
            if (!userId)
                return;
            const QJsonObject body = request.bodyObject();
            const QString claimed = body.value(QStringLiteral("userId")).toString();
            const QString token = body.value(QStringLiteral("deviceToken")).toString().trimmed();
            const QString platform = body.value(QStringLiteral("platform")).toString().trimmed();
            if (!claimed.isEmpty() && claimed != *userId) {
                writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
                return;
            }
            if (claimed.isEmpty() || token.isEmpty() || (bind && platform.isEmpty())) {
                writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("userId, deviceToken and platform are required"));
                return;
            }
            QHash<QString, QString> &tokens = server.areaState<PushState>().deviceTokens[*userId];
            if (bind)
                tokens.insert(token, platform);
            else
                tokens.remove(token);
            writeOk(responder);
        };
    };
    server.addRoute(Method::Post, deviceTokenPath, deviceTokenRoute(true));
    server.addRoute(Method::Delete, deviceTokenPath, deviceTokenRoute(false));

    // {"event": "...", "data": "...", "userId": optional}: one frame to the open streams; a user's frame
    // that reaches none waits for that user's next subscription.
    server.addRoute(Method::Post, QStringLiteral("/__control/push"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        QByteArray frame;
                        if (const QString event = body.value(QStringLiteral("event")).toString(); !event.isEmpty())
                            frame += "event: " + event.toUtf8() + '\n';
                        for (const QString &line : body.value(QStringLiteral("data")).toString().split(QLatin1Char('\n')))
                            frame += "data: " + line.toUtf8() + '\n';
                        frame += '\n';
                        const int reached = server.areaState<PushState>().broadcast(
                            frame, body.value(QStringLiteral("userId")).toString());
                        writeOk(responder, QJsonObject{{"reached", reached}});
                    });
    server.addRoute(Method::Delete, QStringLiteral("/__control/push"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        writeOk(responder, QJsonObject{{"closed", server.areaState<PushState>().closeAll()}});
                    });
}

} // namespace vexo::gateway
