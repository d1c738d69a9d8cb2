/*
 * Serves the model and voice catalogue for a signed-in user and records which entry the user
 * picks. The catalogue is written out in code; the stored part is ModelSettingsState, which both
 * routes share. A post checks the pick against the id lists and stores it, then answers with
 * modelSettingsContent, the same view a get returns, so the client sees its change without asking
 * again. The ids appear both in the lists used for checking and in the catalogue, so a new model
 * has to be added in both places.
 */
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
    // An entry appears on the first accepted post. Until then the readers put in a default of
    // their own, so a user who has not chosen takes up no space here.
    QHash<QString, QHash<QString, QString>> selections; // user → scenario → model id

    QString selected(const QString &userId, const QString &scenario) const
    {
        // The lookups by value() return empty results for an unknown user or scenario and insert
        // nothing, which lets this be const. The fallback is a chat model whatever the scenario,
        // so ttsScenario can't use this method and applies its own default.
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

const QStringList &ttsModelIds()
{
    // The order matters: the post route accepts the first two through mid(0, 2) and refuses
    // tts-studio, the voice the catalogue shows as locked. A new voice put in front would change
    // which ones can be chosen.
    static const QStringList ids{QStringLiteral("tts-warm"), QStringLiteral("tts-bright"), QStringLiteral("tts-studio")};
    return ids;
}

QJsonObject voiceOption(const QString &id, const QString &label, const QString &voiceId, bool withPlatform, bool selected,
                        bool unlocked)
{
    // The plan follows from the lock: an unlocked voice is listed as FREE, a locked one as PRO. A
    // voice for another plan would need a parameter of its own.
    QJsonObject option{{"id", id},         {"label", label},       {"voiceId", voiceId},
                       {"unlocked", unlocked}, {"selected", selected}, {"minPlan", unlocked ? "FREE" : "PRO"}};
    if (withPlatform)
        option.insert("platform", 1);
    return option;
}

// The speech voices: the featured ones leave their platform to the full list, as the real
// catalogue does.
QJsonObject ttsScenario(const ModelSettingsState &state, const QString &userId)
{
    QString chosen = state.selections.value(userId).value(QStringLiteral("tts"));
    if (chosen.isEmpty())
        chosen = QStringLiteral("tts-warm");
    // Both lists repeat the first two voices and compare against the same chosen id, so a pick of
    // tts-bright is flagged in both. Change a label or voiceId in one list and the other has to
    // follow.
    QJsonArray frequent{voiceOption("tts-warm", "温暖女声", "zh_female_warm", false, chosen == "tts-warm", true),
                        voiceOption("tts-bright", "清亮男声", "zh_male_bright", false, chosen == "tts-bright", true)};
    QJsonArray options{voiceOption("tts-warm", "温暖女声", "zh_female_warm", true, chosen == "tts-warm", true),
                       voiceOption("tts-bright", "清亮男声", "zh_male_bright", true, chosen == "tts-bright", true),
                       voiceOption("tts-studio", "录音棚旁白", "zh_narrator_studio", true, chosen == "tts-studio", false)};
    return {{"key", "tts"},
            {"label", "语音播报"},
            {"categoryLabel", "播报"},
            {"selectedModelId", chosen},
            {"options", options},
            {"frequentModels", frequent},
            {"otherModels", QJsonArray{}}};
}

// The free plan's view: the Max model is listed twice, the first time without its texts, as the
// real catalogue does when a model is both offered and featured.
QJsonObject modelSettingsContent(const ModelSettingsState &state, const QString &userId)
{
    const QString chosen = state.selected(userId, QStringLiteral("chat"));
    QJsonArray options{modelOption("vexo-lite", "Vexo Lite", "日常问答", "FREE", true),
                       modelOption("vexo-pro", "Vexo Pro", "深度推理", "PRO", true),
                       QJsonObject{{"id", "vexo-max"}, {"minPlan", "MAX"}, {"unlocked", false}}};
    // Carries the label and subtitle that the vexo-max entry in options lacks, so a client has to
    // join the two by id to show its name.
    QJsonArray other{modelOption("vexo-max", "Vexo Max", "长文与研究", "MAX", false)};
    QJsonObject chat{{"key", "chat"},
                     {"label", "AI 对话"},
                     {"categoryLabel", "对话"},
                     {"selectedModelId", chosen},
                     {"options", options},
                     {"frequentModels", QJsonArray{}},
                     {"otherModels", other}};
    // The plan data is the same for all users. What differs between them is selectedModelId in the
    // two scenarios and the selected flags of the voices.
    return {{"currentPlan", "FREE"},
            {"currentPlanLabel", "免费版"},
            {"plansSectionTitle", "套餐"},
            {"maxUpgradeAvailable", true},
            {"homeSummary", ""},
            {"plans", QJsonArray{QJsonObject{{"code", "FREE"}, {"label", "免费版"}, {"description", "Vexo Lite · 温暖女声"}, {"current", true}},
                                 QJsonObject{{"code", "PRO"}, {"label", "专业版"}, {"description", "Vexo Pro · 录音棚旁白"}, {"current", false}},
                                 QJsonObject{{"code", "MAX"}, {"label", "旗舰版"}, {"description", "Vexo Max"}, {"current", false}}}},
            {"scenarios", QJsonArray{chat, ttsScenario(state, userId)}},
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
                        // The match is exact, so "desktop" is refused just like a missing value.
                        // The post route does not ask for a platform.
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
                        // Each scenario is checked against its own ids, so a voice id sent for
                        // chat is refused, and so is a scenario other than these two. Nothing is
                        // stored before this check, which keeps selections to ids the catalogue
                        // lists.
                        const bool known = (scenario == QLatin1String("chat") && chatModelIds().contains(modelId))
                            || (scenario == QLatin1String("tts") && ttsModelIds().mid(0, 2).contains(modelId));
                        if (!known) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("unknown model"));
                            return;
                        }
                        ModelSettingsState &state = server.areaState<ModelSettingsState>();
                        // The brackets create the user's map and the scenario's entry when
                        // missing. A later pick overwrites the earlier one for that scenario and
                        // leaves the other scenario alone.
                        state.selections[*userId][scenario] = modelId;
                        writeOk(responder, modelSettingsContent(state, *userId));
                    });
}

} // namespace vexo::gateway
