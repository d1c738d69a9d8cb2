#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

const QString kModelSettingsPath = QStringLiteral("/quarnasst-management/api/user/model-settings");

// Each user's chosen model per scenario; the catalogue itself is fixed.
struct ModelSettingsState
{
    QHash<QString, QHash<QString, QString>> selections; // user → scenario → model id

    QString selected(const QString &userId, const QString &scenario) const
    {
        const QString chosen = selections.value(userId).value(scenario);
        return chosen.isEmpty() ? QStringLiteral("vexo-lite") : chosen;
    }
};

QJsonObject modelOption(const QString &id, const QString &label, const QString &subtitle, const QString &minPlan,
                        bool unlocked)
{
    return {{"id", id}, {"label", label}, {"subtitle", subtitle}, {"minPlan", minPlan}, {"unlocked", unlocked}};
}

const QStringList &chatModelIds()
{
    static const QStringList ids{QStringLiteral("vexo-lite"), QStringLiteral("vexo-pro"), QStringLiteral("vexo-max")};
    return ids;
}

// The free plan's view: the Max model is listed twice, the first time without its texts, as the
// real catalogue does when a model is both offered and featured.
QJsonObject modelSettingsContent(const ModelSettingsState &state, const QString &userId)
{
    const QString chosen = state.selected(userId, QStringLiteral("chat"));
    QJsonArray options{modelOption("vexo-lite", "Vexo Lite", "日常问答", "FREE", true),
                       modelOption("vexo-pro", "Vexo Pro", "深度推理", "PRO", true),
                       QJsonObject{{"id", "vexo-max"}, {"minPlan", "MAX"}, {"unlocked", false}}};
    QJsonArray other{modelOption("vexo-max", "Vexo Max", "长文与研究", "MAX", false)};
    QJsonObject chat{{"key", "chat"},
                     {"label", "AI 对话"},
                     {"categoryLabel", "对话"},
                     {"selectedModelId", chosen},
                     {"options", options},
                     {"frequentModels", QJsonArray{}},
                     {"otherModels", other}};
    return {{"currentPlan", "FREE"},
            {"currentPlanLabel", "免费版"},
            {"plansSectionTitle", "套餐"},
            {"maxUpgradeAvailable", true},
            {"homeSummary", ""},
            {"plans", QJsonArray{}},
            {"scenarios", QJsonArray{chat}},
            {"maxUpgradeSkus", QJsonArray{}}};
}

} // namespace

// The user's model settings: the catalogue per scenario and the selection, which a post changes.
void register_model_settings_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    server.addRoute(Method::Get, kModelSettingsPath,
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const std::optional<QString> userId = requireSession(server, request, responder);
                        if (!userId)
                            return;
                        if (request.queryValue(QStringLiteral("platform")) != QLatin1String("DESKTOP")) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("platform required"));
                            return;
                        }
                        writeOk(responder, modelSettingsContent(server.areaState<ModelSettingsState>(), *userId));
                    });

    server.addRoute(Method::Post, kModelSettingsPath,
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const std::optional<QString> userId = requireSession(server, request, responder);
                        if (!userId)
                            return;
                        const QJsonObject body = request.bodyObject();
                        const QString scenario = body.value(QStringLiteral("scenario")).toString();
                        const QString modelId = body.value(QStringLiteral("modelId")).toString();
                        if (scenario != QLatin1String("chat") || !chatModelIds().contains(modelId)) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("unknown model"));
                            return;
                        }
                        ModelSettingsState &state = server.areaState<ModelSettingsState>();
                        state.selections[*userId][scenario] = modelId;
                        writeOk(responder, modelSettingsContent(state, *userId));
                    });
}

} // namespace vexo::gateway
