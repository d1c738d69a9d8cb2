#include "tools/gateway/routes/app_update_routes.h"

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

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

const QString kDownloadPath = QStringLiteral("/download/vexo-latest");

} // namespace

void forceAppUpdate(GatewayServer &server, const QJsonObject &release)
{
    QJsonObject content{{"hasUpdate", true},
                        {"updateType", "force"},
                        {"title", QStringLiteral("Vexo 2.0")},
                        {"description", QStringLiteral("This version is no longer supported. Install the new release to go on.")},
                        {"downloadUrl", QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(kDownloadPath)}};
    for (auto it = release.begin(); it != release.end(); ++it)
        content.insert(it.key(), it.value());
    server.areaState<AppUpdateState>().answer = okEnvelope(content);
}

void register_app_update_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Post, kVersionCheckPath,
                    // A "/quarnasst-" route: the client sends it only for a signed-in user.
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        if (!requireSession(server, request, responder))
                            return;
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

    // {"release": {...}} (optional): a forced update from now on, with defaults for missing fields.
    server.addRoute(Method::Post, QStringLiteral("/__control/app/version/force"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        forceAppUpdate(server, request.bodyObject().value(QStringLiteral("release")).toObject());
                        writeOk(responder);
                    });

    // The forced update's download page.
    server.addRoute(Method::Get, kDownloadPath, [](const GatewayRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArray("<!doctype html><title>Vexo</title><p>Vexo download</p>"), "text/html",
                        QHttpServerResponder::StatusCode::Ok);
    });
}

} // namespace vexo::gateway
