/*
 * Connects a speech synthesis hub to the gateway server. Client sockets reach it through one
 * upgrade path, and POST requests under "/__control/tts/" steer that same hub, so a control call
 * bears on the connections it serves.
 */
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/socket_front.h"
#include "tools/gateway/speech_synthesis_hub.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace vexo::gateway {

void register_speech_synthesis_routes(GatewayServer &server)
{
    auto *hub = new SpeechSynthesisHub(server); // owned by the server
    hub->setObjectName(QStringLiteral("speechSynthesisHub"));
    server.addUpgradeRoute(QStringLiteral("/quarnasst-voice/common/tts"),
        [hub](const UpgradeRequest &request, QTcpSocket *socket) { hub->handleUpgrade(request, socket); });

    // Fault injection for local runs and tests.
    const auto control = [&server](const char *name, std::function<void(const QUrlQuery &)> action) {
        // The action is captured by value because the route outlives this call of control and its
        // parameter.
        server.addRoute(GatewayServer::Method::Post, QStringLiteral("/__control/tts/") + QLatin1String(name),
            [action](const GatewayRequest &request, QHttpServerResponder &&responder) {
                action(QUrlQuery(request.url()));
                GatewayServer::writeJson(responder, QJsonObject { { QStringLiteral("ok"), true } });
            });
    };
    // Only "on=0" switches a mode off; leaving the parameter out switches it on.
    const auto on = [](const QUrlQuery &q) { return q.queryItemValue(QStringLiteral("on")) != QLatin1String("0"); };
    // Without "message" the hub is given an empty string.
    control("error", [hub](const QUrlQuery &q) { hub->setRequestError(q.queryItemValue(QStringLiteral("message"))); });
    control("hold-finish", [hub, on](const QUrlQuery &q) { hub->setHoldFinish(on(q)); });
    control("tone", [hub, on](const QUrlQuery &q) { hub->setToneOnly(on(q)); });
    control("silent", [hub, on](const QUrlQuery &q) { hub->setSilent(on(q)); });
    control("close", [hub](const QUrlQuery &) { hub->closeAll(); });
}

} // namespace vexo::gateway
