#include "services/settings/model_settings_notifier.h"

#include "app/app_context.h"
#include "network/http_json.h"
#include "providers/provider_container.h"

#include <QPointer>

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
    const std::optional<json::WireValue> content = answer.error ? std::nullopt : envelope.content();
    if (!content || !content->isMap())
        co_return std::nullopt;
    co_return ModelSettingsData::fromJson(*content);
}

QCoro::Task<> ModelSettingsNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = ++m_generation;
    setState(AsyncState<ModelSettingsData>::loading());
    QCoro::Task<std::optional<ModelSettingsData>> fetching = fetchModelSettings();
    std::optional<ModelSettingsData> data = co_await fetching;
    if (!alive || generation != m_generation)
        co_return;
    setState(data ? AsyncState<ModelSettingsData>::data(std::move(*data))
                  : AsyncState<ModelSettingsData>::failed(QStringLiteral("模型设置加载失败")));
}

QCoro::Task<> ModelSettingsNotifier::refreshSilently()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = m_generation;
    QCoro::Task<std::optional<ModelSettingsData>> fetching = fetchModelSettings();
    std::optional<ModelSettingsData> data = co_await fetching;
    // A build started meanwhile owns the state; a failed refresh leaves what is shown.
    if (!alive || generation != m_generation || !data)
        co_return;
    setState(AsyncState<ModelSettingsData>::data(std::move(*data)));
}

void ModelSettingsNotifier::setState(AsyncState<ModelSettingsData> state)
{
    m_state = std::move(state);
    emit changed();
}

} // namespace vexo
