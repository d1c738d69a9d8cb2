#include "tools/gateway/demo_cloud_usage.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QHash>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

const QString kCapacityPath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/capacity/info");

// Each user's capacity content as the server answers it; users without one get the default.
struct CapacityState
{
    QJsonObject defaultContent{{"usedPercent", 0}, {"usedBytes", 0}, {"totalQuotaBytes", 10}};
    QHash<QString, QJsonValue> byUser;
};

} // namespace

void register_capacity_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, kCapacityPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        const CapacityState &state = server.areaState<CapacityState>();
        const QString userId = request.queryValue(QStringLiteral("userId"));
        // The caller's own space only, as the real gateway has it.
        if (!userId.isEmpty() && userId != *user) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("userId does not match the session"));
            return;
        }
        if (const auto set = state.byUser.constFind(userId); set != state.byUser.constEnd()) {
            writeOk(responder, *set);
            return;
        }
        if (server.isSeeded()) {
            writeOk(responder, QJsonObject{{"usedPercent", kDemoCloudUsedPercent},
                                           {"usedBytes", kDemoCloudUsedGb},
                                           {"totalQuotaBytes", kDemoCloudQuotaGb}});
            return;
        }
        writeOk(responder, state.defaultContent);
    });

    // {"userId": "...", "resContent": any JSON} sets what that user's capacity call answers
    // ("" is the call without a user id).
    server.addRoute(Method::Post, QStringLiteral("/__control/private-cloud/capacity"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        server.areaState<CapacityState>().byUser.insert(body.value(QStringLiteral("userId")).toString(),
                                                                         body.value(QStringLiteral("resContent")));
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
