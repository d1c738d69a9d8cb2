/*
 * Connects a speech recognition hub to the gateway server. Upgrade requests on one fixed path go
 * to the hub with their socket, while POST requests under "/__control/asr/" call the hub to change
 * its behaviour or make it act at once. Both kinds of route share the one hub.
 */
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/socket_front.h"
#include "tools/gateway/speech_recognition_hub.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace vexo::gateway {

void register_speech_routes(GatewayServer &server)
{
    auto *hub = new SpeechRecognitionHub(server); // owned by the server
    hub->setObjectName(QStringLiteral("speechRecognitionHub"));
    server.addUpgradeRoute(QStringLiteral("/quarnasst-voice/asr/v1/overseas"),
                           [hub](const UpgradeRequest &request, QTcpSocket *socket) { hub->handleUpgrade(request, socket); });

    // Fault injection for local runs and tests.
    const auto control = [&server](const char *name, std::function<void(const QUrlQuery &)> action) {
        server.addRoute(GatewayServer::Method::Post, QStringLiteral("/__control/asr/") + QLatin1String(name),
                        [action](const GatewayRequest &request, QHttpServerResponder &&responder) {
                            // The hub is called before the reply is written, so a caller that has
                            // read "ok" can rely on the call having been made.
                            action(QUrlQuery(request.url()));
                            GatewayServer::writeJson(responder, QJsonObject{{QStringLiteral("ok"), true}});
                        });
    };
    // A missing "on" counts as on, and so does "false"; just the exact text "0" switches off.
    const auto on = [](const QUrlQuery &q) { return q.queryItemValue(QStringLiteral("on")) != QLatin1String("0"); };
    control("refuse", [hub](const QUrlQuery &q) {
        bool hasCount = false;
        const int count = q.queryItemValue(QStringLiteral("count")).toInt(&hasCount);
        // A missing or unreadable count becomes -1: "count=2" passes 2, "count=abc" passes -1. A
        // missing status becomes 0.
        hub->refuseHandshakes(q.queryItemValue(QStringLiteral("status")).toInt(), hasCount ? count : -1);
    });
    control("hold-acks", [hub, on](const QUrlQuery &q) { hub->setHoldAcks(on(q)); });
    control("hold-final", [hub, on](const QUrlQuery &q) { hub->setHoldFinal(on(q)); });
    control("release-final", [hub](const QUrlQuery &) { hub->releaseHeldFinals(); });
    control("config-error", [hub](const QUrlQuery &q) { hub->setConfigError(q.queryItemValue(QStringLiteral("message"))); });
    control("vad-timeout", [hub](const QUrlQuery &) { hub->sendVadTimeout(); });
    control("drop", [hub](const QUrlQuery &) { hub->dropAll(); });
}

} // namespace vexo::gateway
