/*
 * Holds the model settings shown to the user and keeps them in step with the server. Loads,
 * refreshes and choices all end in setState, which stores the new state and announces it. A choice
 * is shown before it is sent, then rolled back on refusal or replaced by the server's answer.
 * Because coroutines can overlap, m_generation marks the current load and m_picks the latest
 * choice per scenario, and both are compared again after an await.
 */
#include "services/settings/model_settings_notifier.h"

#include "app/app_context.h"
#include "network/http_json.h"
#include "providers/provider_container.h"
#include "services/settings/settings_service.h"

#include <QJsonDocument>

#include <QPointer>

#include <algorithm>

namespace vexo {

const Provider<ModelSettingsNotifier> modelSettingsProvider{
    QStringLiteral("modelSettingsProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<ModelSettingsNotifier> {
        AppContext *context = container.context();
        return context ? std::make_shared<ModelSettingsNotifier>(context->http()) : nullptr;
    },
    ProviderScope::session};

ModelSettingsNotifier::ModelSettingsNotifier(HttpManager &http, QObject *parent)
    : CachedStateHolder(parent)
    , m_http(http)
{
}

QCoro::Task<std::optional<ModelSettingsData>> ModelSettingsNotifier::fetchModelSettings()
{
    HttpJson::GetArgs args;
    args.query.append({QStringLiteral("platform"), QStringLiteral("DESKTOP")});
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, kPath, std::move(args));
    const HttpResult answer = co_await request;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    // A reported error wins over whatever the envelope holds, so a failed request reads as no
    // settings.
    const std::optional<json::WireValue> content = answer.error ? std::nullopt : envelope.content();
    if (!content || !content->isMap())
        co_return std::nullopt;
    co_return ModelSettingsData::fromJson(*content);
}

QCoro::Task<> ModelSettingsNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    // Advancing the counter makes answers to earlier builds and refreshes stale: if two builds
    // take 1 and 2, the first finds 2 on return and drops its data.
    const quint64 generation = ++m_generation;
    setState(AsyncState<ModelSettingsData>::loading());
    QCoro::Task<std::optional<ModelSettingsData>> fetching = fetchModelSettings();
    std::optional<ModelSettingsData> data = co_await fetching;
    // The holder may be destroyed during the await, so alive has to be tested before the member is
    // read.
    if (!alive || generation != m_generation)
        co_return;
    setState(data ? AsyncState<ModelSettingsData>::data(std::move(*data))
                  : AsyncState<ModelSettingsData>::failed(QStringLiteral("模型设置加载失败")));
}

QCoro::Task<> ModelSettingsNotifier::refreshSilently()
{
    QPointer<CachedStateHolder> alive(this);
    // Read without advancing, so a refresh does not make a running build discard its answer.
    const quint64 generation = m_generation;
    QCoro::Task<std::optional<ModelSettingsData>> fetching = fetchModelSettings();
    std::optional<ModelSettingsData> data = co_await fetching;
    // A build started meanwhile owns the state; a failed refresh leaves what is shown.
    if (!alive || generation != m_generation || !data)
        co_return;
    setState(AsyncState<ModelSettingsData>::data(std::move(*data)));
}

QCoro::Task<std::optional<QString>> ModelSettingsNotifier::selectScenarioModel(QString modelId, QString scenarioKey)
{
    if (!m_state.value)
        co_return QString();
    // A copy, because the iterators below point into it and it is needed again after the await,
    // when m_state may have changed.
    const ModelSettingsData previous = *m_state.value;
    const auto scenario = std::find_if(previous.scenarios.cbegin(), previous.scenarios.cend(),
        [&scenarioKey](const ModelScenarioItem &s) { return s.key == scenarioKey; });
    if (scenario == previous.scenarios.cend())
        co_return QString();
    const auto option = std::find_if(scenario->options.cbegin(), scenario->options.cend(),
        [&modelId](const ModelOptionItem &o) { return o.id == modelId; });
    if (option == scenario->options.cend() || !option->unlocked)
        co_return QString();
    const ModelScenarioItem before = *scenario;
    QList<ModelScenarioItem> chosen = previous.scenarios;
    // The iterator's distance is the index in the copied list: the third scenario gives 2.
    chosen[scenario - previous.scenarios.cbegin()] = before.copyWithSelection(modelId, option->label);
    setState(AsyncState<ModelSettingsData>::data(previous.copyWithScenarios(std::move(chosen))));

    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = m_generation;
    // If picks 4 and 5 hit the same scenario, a refusal of 4 finds 5 stored and changes nothing.
    const quint64 pick = ++m_pickCount;
    m_picks.insert(scenarioKey, pick);
    SettingsService service(m_http);
    QCoro::Task<ModelSettingUpdate> sending = service.updateModelSettingResult(modelId, scenarioKey);
    const ModelSettingUpdate update = co_await sending;
    if (!alive)
        co_return update.content ? std::nullopt : std::optional<QString>(update.errorMessage);
    if (!update.content) {
        // Only this scenario goes back, and only while no later choice or load replaced it.
        if (m_state.value && m_picks.value(scenarioKey) == pick && generation == m_generation) {
            // Starts from the current list, not the earlier copy, so choices made meanwhile in
            // other scenarios survive.
            QList<ModelScenarioItem> now = m_state.value->scenarios;
            for (ModelScenarioItem &item : now) {
                if (item.key == scenarioKey && item.selectedModelId == modelId) {
                    item = before;
                    setState(AsyncState<ModelSettingsData>::data(m_state.value->copyWithScenarios(std::move(now))));
                    // The list has just been moved from, so the loop must not go on.
                    break;
                }
            }
        }
        co_return update.errorMessage;
    }
    // Without a scenarios array the choice already shown stays, and the call still reports
    // success.
    if (generation != m_generation || !update.content->value(QStringLiteral("scenarios")).isArray())
        co_return std::nullopt;
    const QByteArray merged = QJsonDocument(previous.completedAnswer(*update.content)).toJson(QJsonDocument::Compact);
    if (const std::optional<json::WireTree> tree = json::WireTree::parse(merged))
        setState(AsyncState<ModelSettingsData>::data(ModelSettingsData::fromJson(tree->root())));
    co_return std::nullopt;
}

void ModelSettingsNotifier::setState(AsyncState<ModelSettingsData> state)
{
    // Stored before the signal, so a slot that reads state() sees the new value.
    m_state = std::move(state);
    emit changed();
}

} // namespace vexo
