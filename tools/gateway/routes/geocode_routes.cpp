#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

// The reverse-geocoding web service as the app calls it: a key and "lng,lat" in, names out.
struct GeocodeState
{
    QString key = QStringLiteral("vexo-test-geocode-key");
    // Set by a test to answer with this body instead of the default names.
    std::optional<QJsonObject> answer;
};

QJsonObject defaultAnswer()
{
    const QJsonObject component{{"province", "上海市"}, {"city", QJsonArray()}, {"district", "浦东新区"}};
    return {{"status", "1"}, {"info", "OK"}, {"infocode", "10000"},
            {"regeocode", QJsonObject{{"addressComponent", component}}}};
}

} // namespace

void register_geocode_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, QStringLiteral("/v3/geocode/regeo"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const GeocodeState &state = server.areaState<GeocodeState>();
                        QJsonObject body;
                        if (request.queryValue(QStringLiteral("key")) != state.key)
                            body = {{"status", "0"}, {"info", "INVALID_USER_KEY"}, {"infocode", "10001"}};
                        else if (request.queryValue(QStringLiteral("location")).split(',').size() != 2)
                            body = {{"status", "0"}, {"info", "INVALID_PARAMS"}, {"infocode", "20000"}};
                        else
                            body = state.answer.value_or(defaultAnswer());
                        responder.write(QJsonDocument(body), QHttpServerResponder::StatusCode::Ok);
                    });

    // {"answer": {...}} replaces the names answer; {} restores the default.
    server.addRoute(Method::Post, QStringLiteral("/__control/geocode"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject answer = request.bodyObject().value(QStringLiteral("answer")).toObject();
                        auto &state = server.areaState<GeocodeState>();
                        state.answer = answer.isEmpty() ? std::nullopt : std::optional<QJsonObject>(answer);
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
