/*
 * Connects a translation hub and an RTC relay hub to the gateway server. Each has its own upgrade
 * path, and the relay is built on the translation hub, so that hub must exist first. POST controls
 * under "/__control/" steer either one through the two pointers the routes capture.
 */
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/rtc_relay_hub.h"
#include "tools/gateway/socket_front.h"
#include "tools/gateway/translation_hub.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace vexo::gateway {

void register_translation_routes(GatewayServer &server)
{
    auto *hub = new TranslationHub(server); // owned by the server
    hub->setObjectName(QStringLiteral("translationHub"));
    auto *relay = new RtcRelayHub(server, *hub); // owned by the server
    relay->setObjectName(QStringLiteral("rtcRelayHub"));
    server.addUpgradeRoute(QStringLiteral("/quarnasst-translate/translate"),
        [hub](const UpgradeRequest &request, QTcpSocket *socket) { hub->handleUpgrade(request, socket); });
    server.addUpgradeRoute(QStringLiteral("/rtc/relay"),
        [relay](const UpgradeRequest &request, QTcpSocket *socket) { relay->handleUpgrade(request, socket); });

    // Takes the path with its group, such as "rtc/drop", because the controls here serve two hubs.
    const auto control = [&server](const QString &path, std::function<void(const QUrlQuery &)> action) {
        server.addRoute(GatewayServer::Method::Post, QStringLiteral("/__control/") + path,
            [action](const GatewayRequest &request, QHttpServerResponder &&responder) {
                action(QUrlQuery(request.url()));
                GatewayServer::writeJson(responder, QJsonObject { { QStringLiteral("ok"), true } });
            });
    };
    // On unless the value is exactly "0", so a bare POST switches the mode on.
    const auto on = [](const QUrlQuery &q) { return q.queryItemValue(QStringLiteral("on")) != QLatin1String("0"); };
    control(QStringLiteral("translation/hold-chat-id"), [hub, on](const QUrlQuery &q) { hub->setHoldChatId(on(q)); });
    control(QStringLiteral("translation/without-rtc"), [hub, on](const QUrlQuery &q) { hub->setWithoutRtc(on(q)); });
    control(QStringLiteral("translation/hold-stop-ack"), [hub, on](const QUrlQuery &q) { hub->setHoldStopAck(on(q)); });
    control(QStringLiteral("translation/error"), [hub](const QUrlQuery &q) {
        // The default is the reverse of "on": an error is retryable only with "retryable=1".
        hub->sendError(q.queryItemValue(QStringLiteral("message")), q.queryItemValue(QStringLiteral("retryable")) == QLatin1String("1"));
    });
    control(QStringLiteral("translation/utterance"), [hub](const QUrlQuery &q) {
        // The chat id is read when the control is called, so the utterance goes to the latest chat
        // at that moment. Without "final" it counts as final.
        hub->sendUtterance(hub->lastChatId(), q.queryItemValue(QStringLiteral("text")), q.queryItemValue(QStringLiteral("final")) != QLatin1String("0"));
    });
    control(QStringLiteral("translation/close"), [hub](const QUrlQuery &) { hub->closeAll(); });
    // A missing or unreadable code is passed as 0.
    control(QStringLiteral("rtc/refuse-join"), [relay](const QUrlQuery &q) { relay->setRefuseJoin(q.queryItemValue(QStringLiteral("code")).toInt()); });
    control(QStringLiteral("rtc/silent-join"), [relay, on](const QUrlQuery &q) { relay->setSilentJoin(on(q)); });
    control(QStringLiteral("rtc/drop"), [relay](const QUrlQuery &) { relay->dropAll(); });
}

} // namespace vexo::gateway
