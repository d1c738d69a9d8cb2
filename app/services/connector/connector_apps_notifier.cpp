/*
 * Holds the connector app list and keeps overlapping loads and local edits from overwriting one
 * another. Starting a load and patching the list both raise m_generation, and a load publishes its
 * answer only if the number is still the one it took. Published states go through setState, which
 * stores first and then signals. Unlinking an app combines the parts: a request, a patch on
 * success, then a quiet reload. The loads run as coroutines that can outlive the notifier, so they
 * test a QPointer before touching members again.
 */
#include "services/connector/connector_apps_notifier.h"

#include "app/app_context.h"
#include "network/http_json.h"
#include "providers/provider_container.h"
#include "services/connector/connector_endpoints.h"

#include <QPointer>

namespace vexo {

const Provider<ConnectorAppsNotifier> connectorAppsProvider{
    QStringLiteral("connectorAppsProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<ConnectorAppsNotifier> {
        AppContext *context = container.context();
        // Without an app context there is no notifier, so readers must be ready for null.
        return context ? std::make_shared<ConnectorAppsNotifier>(context->http()) : nullptr;
    },
    ProviderScope::session};

const Provider<StateHolder<std::optional<QString>>> connectorFocusAppCodeProvider{
    QStringLiteral("connectorFocusAppCodeProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<std::optional<QString>>>(); },
    ProviderScope::session};

ConnectorAppsNotifier::ConnectorAppsNotifier(HttpManager &http, QObject *parent)
    : CachedStateHolder(parent), m_http(http)
{
}

std::optional<ConnectorApp> ConnectorAppsNotifier::app(const QString &code) const
{
    if (!m_state.value)
        return std::nullopt;
    // The match is returned as a copy, so it stays valid when a later state replaces the list.
    for (const ConnectorApp &app : *m_state.value) {
        if (app.code == code)
            return app;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QList<ConnectorApp>>> ConnectorAppsNotifier::fetchApps()
{
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, ConnectorEndpoints::kApps);
    const HttpResult answer = co_await request;
    const std::optional<json::WireValue> content =
        answer.error ? std::nullopt : HttpJson::wireEnvelope(answer).content();
    // Content that is neither an array nor a map counts as failure. An empty array passes and is
    // left to listFromJson.
    if (!content || !(content->isArray() || content->isMap()))
        co_return std::nullopt;
    co_return ConnectorApp::listFromJson(*content);
}

QCoro::Task<> ConnectorAppsNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    // Set before the state change and the wait, so an ensureBuilt call from a listener or during
    // the load starts nothing. It stays set after a failure; another attempt needs build or
    // refreshQuietly.
    m_built = true;
    // If this load takes 1 and a refresh then takes 2, the answer to load 1 finds 1 != 2 and is
    // dropped.
    const quint64 generation = ++m_generation;
    setState(State::loading());
    QCoro::Task<std::optional<QList<ConnectorApp>>> fetching = fetchApps();
    std::optional<QList<ConnectorApp>> apps = co_await fetching;
    // The alive test must come first, since m_generation belongs to an object that may be gone.
    if (!alive || generation != m_generation)
        co_return;
    setState(apps ? State::data(std::move(*apps)) : State::failed(QStringLiteral("connector apps unavailable")));
}

void ConnectorAppsNotifier::ensureBuilt()
{
    // A QCoro task starts running when called and carries on after its handle is discarded.
    if (!m_built)
        (void)build();
}

QCoro::Task<> ConnectorAppsNotifier::refreshQuietly()
{
    QPointer<CachedStateHolder> alive(this);
    const quint64 generation = ++m_generation;
    // Refreshes can overlap, hence a count: with two running it is 2, and the first to end leaves
    // 1, still refreshing.
    ++m_refreshes;
    QCoro::Task<std::optional<QList<ConnectorApp>>> fetching = fetchApps();
    std::optional<QList<ConnectorApp>> apps = co_await fetching;
    if (!alive)
        co_return;
    // Counted down before the checks below, so outdated and failed refreshes are taken off too.
    --m_refreshes;
    // A newer load or patch owns the state; a failed refresh leaves what is shown.
    if (generation != m_generation || !apps)
        co_return;
    if (m_state.value) {
        for (ConnectorApp &fresh : *apps) {
            const bool linked = fresh.connectionStatus() == ConnectorConnectionStatus::connected ||
                                fresh.connectionStatus() == ConnectorConnectionStatus::partial;
            // app() still searches the old list here. If it shows account a1 and the server
            // reports the app connected without an account, a1 is carried over; an account sent by
            // the server wins, and an unlinked app gets none.
            if (const std::optional<ConnectorApp> shown = app(fresh.code); shown && linked && !fresh.accountId)
                fresh.accountId = shown->accountId;
        }
    }
    setState(State::data(std::move(*apps)));
}

void ConnectorAppsNotifier::applyAuthorized(const QString &code, const std::optional<QString> &accountId)
{
    patch(code, QStringLiteral("connected"), accountId);
}

void ConnectorAppsNotifier::applyPartial(const QString &code, const std::optional<QString> &accountId)
{
    patch(code, QStringLiteral("partial"), accountId);
}

// The code is taken by value because it is used again after the wait, when a caller's reference
// could be dangling.
QCoro::Task<bool> ConnectorAppsNotifier::disconnectApp(QString code)
{
    QPointer<CachedStateHolder> alive(this);
    QCoro::Task<HttpResult> request = HttpJson::post(m_http, ConnectorEndpoints::appDisconnect(code));
    const HttpResult answer = co_await request;
    const bool done = !answer.error && HttpJson::wireEnvelope(answer).isOk();
    if (!alive)
        co_return done;
    // A refusal may mean the app was unlinked elsewhere: the reload shows what the server holds.
    if (done)
        patch(code, QStringLiteral("disconnected"), std::nullopt, true);
    (void)refreshQuietly();
    // The reload is not awaited, so the result tells of the unlinking alone.
    co_return done;
}

void ConnectorAppsNotifier::patch(const QString &code, const QString &statusWord,
                                  const std::optional<QString> &accountId, bool dropAccount)
{
    if (!m_state.value)
        return;
    // The edit is made on a copy and published in one step, so listeners never see a half-patched
    // list.
    QList<ConnectorApp> apps = *m_state.value;
    bool found = false;
    for (ConnectorApp &app : apps) {
        if (app.code == code) {
            app = app.withStatus(statusWord, accountId);
            // Passing no account to withStatus does not by itself ask for removal, so unlinking
            // clears it explicitly.
            if (dropAccount)
                app.accountId.reset();
            found = true;
        }
    }
    // An unknown code changes nothing and leaves m_generation alone, so a running reload may still
    // publish.
    if (!found)
        return;
    // A reload that started before the patch would bring the old status back.
    ++m_generation;
    setState(State::data(std::move(apps)));
}

void ConnectorAppsNotifier::setState(State state)
{
    m_state = std::move(state);
    emit changed();
}

} // namespace vexo
