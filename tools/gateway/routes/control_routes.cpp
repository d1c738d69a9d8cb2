#include "tools/gateway/gateway_server.h"

#include <QJsonObject>

namespace vexo::gateway {

void register_control_routes(GatewayServer &server)
{
    server.addRoute(GatewayServer::Method::Get, QStringLiteral("/__control/health"),
                    [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                        GatewayServer::writeJson(responder, QJsonObject{{"ok", true}});
                    });
}

} // namespace vexo::gateway
