#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

const QString kVersionCheckPath = QStringLiteral("/quarnasst-management/api/v0/app/version/check");

// The whole answer the version check gives; up to date until a test sets another.
struct AppUpdateState
{
    QJsonObject answer = okEnvelope(QJsonObject{{"hasUpdate", false}});
};

} // namespace

void register_app_update_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Post, kVersionCheckPath,
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        const QJsonObject &answer = server.areaState<AppUpdateState>().answer;
                        responder.write(QJsonDocument(answer), QHttpServerResponder::StatusCode::Ok);
                    });

    // {"answer": {...}} sets the version check's whole answer body, envelope included.
    server.addRoute(Method::Post, QStringLiteral("/__control/app/version"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        server.areaState<AppUpdateState>().answer =
                            request.bodyObject().value(QStringLiteral("answer")).toObject();
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
