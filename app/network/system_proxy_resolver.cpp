/*
 * Keeps one window's proxy settings current and turns them into answers for Qt's network classes.
 * refresh() fetches the host's settings, has them probed, stores the result and emits refreshed(),
 * which also wakes callers that joined while it ran. directiveFor() reads only the stored result
 * and the environment, so a lookup does not wait for the host. Factories reach the resolver
 * through a shared cell and may therefore outlive it. The bridge at the end supplies the fetch by
 * asking the platform channel and passing the reply on as a signal.
 */
#include "network/system_proxy_resolver.h"

#include "common/clock.h"
#include "common/next_signal.h"
#include "network/network_reachability.h"
#include "platform/engine/method_channel.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace vexo {

namespace {

// The host's proxy answer, once.
class SystemProxyAnswer : public QObject
{
    Q_OBJECT

public:
    // No value means the reply is still awaited. Failures store empty settings, so they count as
    // answered too.
    std::optional<SystemProxySettings> settings;

signals:
    void arrived();
};

class ResolverProxyFactory final : public QNetworkProxyFactory
{
public:
    explicit ResolverProxyFactory(std::weak_ptr<SystemProxyResolver *> resolver)
        : m_resolver(std::move(resolver))
    {
    }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const auto handle = m_resolver.lock();
        // The cell is nulled by the resolver's destructor and freed with its members, so a failed
        // lock and a null pointer both mean the resolver is gone.
        if (!handle || !*handle)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {(*handle)->proxyFor(query.url())};
    }

private:
    std::weak_ptr<SystemProxyResolver *> m_resolver;
};

} // namespace

// An empty probe or environment function is replaced by a default here, so both members can be
// called unchecked. An empty fetch is kept as it is, and resolveLive() tests for it.
SystemProxyResolver::SystemProxyResolver(Fetch fetch, Clock &clock, Probe probe,
                                         std::function<ProxyEnvironment()> environment, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_clock(clock)
    , m_probe(probe ? std::move(probe) : Probe(&SystemProxyResolver::isReachable))
    , m_environment(environment ? std::move(environment) : std::function<ProxyEnvironment()>(&processProxyEnvironment))
    , m_handle(std::make_shared<SystemProxyResolver *>(this))
{
}

SystemProxyResolver::~SystemProxyResolver()
{
    *m_handle = nullptr;
}

QCoro::Task<void> SystemProxyResolver::refresh(bool force)
{
    if (isSystemProxyDisabled()) {
        m_settings.reset();
        m_installed = false;
        m_lastRefreshMs = m_clock.nowMs();
        co_return;
    }
    // Time counts from the end of the last refresh: after one at 5000 ms, an unforced call at 5999
    // returns at once and one at 6000 goes on.
    if (!force && m_lastRefreshMs && m_clock.nowMs() - *m_lastRefreshMs < kMinRefreshIntervalMs)
        co_return;
    QPointer<SystemProxyResolver> self(this);
    // A forced call joins a running refresh as well; force only skips the interval check above.
    if (m_inFlight) {
        co_await nextSignal(this, &SystemProxyResolver::refreshed);
        co_return;
    }
    m_inFlight = true;
    std::optional<SystemProxySettings> settings;
    // An exception escaping here would leave m_inFlight set, and later callers would wait for a
    // signal that never comes. The catch turns it into "no settings".
    try {
        settings = co_await resolveLive();
    } catch (...) {
        settings.reset();
    }
    // The resolver may have been destroyed during the await, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    m_settings = std::move(settings);
    m_installed = true;
    m_lastRefreshMs = m_clock.nowMs();
    // Cleared before the signal, so code resumed by refreshed() can start a refresh of its own.
    m_inFlight = false;
    qInfo().noquote() << "[SystemProxy] refreshed:" << (m_settings && m_settings->hasEndpoint() ? "proxy" : "direct");
    emit refreshed();
}

QCoro::Task<std::optional<SystemProxySettings>> SystemProxyResolver::resolveLive()
{
    if (isSystemProxyDisabled() || !m_fetch)
        co_return std::nullopt;
    // Counted before the call, so fetches that fail are included.
    ++m_fetches;
    // The window may close while the host answers; its probe goes with it.
    QPointer<SystemProxyResolver> self(this);
    std::optional<SystemProxySettings> settings;
    try {
        settings = co_await m_fetch();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!self || !settings)
        co_return std::nullopt;
    // One failed probe discards the whole answer, bypass list included. Settings without an
    // endpoint skip the probe and are kept.
    if (settings->hasEndpoint() && !co_await m_probe(*settings)) {
        qInfo() << "[SystemProxy] configured proxy not reachable, going direct";
        co_return std::nullopt;
    }
    co_return settings;
}

QString SystemProxyResolver::directiveFor(const QUrl &url) const
{
    const QUrl lookup = webSocketHandshakeUri(url);
    // Without installed overrides (disabled) only the environment counts.
    return resolveProxyDirective(lookup, m_installed ? m_settings : std::nullopt, m_environment());
}

std::unique_ptr<QNetworkProxyFactory> SystemProxyResolver::createProxyFactory()
{
    return std::make_unique<ResolverProxyFactory>(m_handle);
}

QCoro::Task<bool> SystemProxyResolver::isReachable(SystemProxySettings settings)
{
    // Only one endpoint is tried: with https unset and http and socks both set, the http one
    // decides.
    const auto endpoint = settings.https ? settings.https : settings.http ? settings.http : settings.socks;
    if (!endpoint)
        co_return false;
    co_return co_await NetworkReachability::connectTcp(endpoint->host, endpoint->port, kProbeTimeoutMs);
}

namespace {

// Sends "getSettings" now; the answer lands in the returned holder.
std::shared_ptr<SystemProxyAnswer> askHost(engine::BinaryMessenger &messenger)
{
    // Handed over by a signal, so the asker resumes as the code the answer arrives in (its
    // window's channel), not as a future watcher no window claims.
    auto answered = std::make_shared<SystemProxyAnswer>();
    // The callbacks hold the answer weakly, so a reply that comes after the asker has gone is
    // dropped. The settings check below keeps the first reply if several come.
    const std::weak_ptr<SystemProxyAnswer> weak = answered;
    auto answer = [weak](SystemProxySettings settings) {
        const std::shared_ptr<SystemProxyAnswer> waiting = weak.lock();
        if (!waiting || waiting->settings)
            return;
        waiting->settings = std::move(settings);
        emit waiting->arrived();
    };
    // The channel object only sends; it may go before the answer arrives.
    engine::MethodChannel channel(messenger, SystemProxyBridge::kChannel);
    engine::MethodResponse response;
    response.onSuccess = [answer](const engine::StandardValue &value) {
        answer(value.isMap() ? SystemProxySettings::fromMap(value) : SystemProxySettings{});
    };
    response.onError = [answer](const engine::MethodError &) { answer({}); };
    response.onNotImplemented = [answer] { answer({}); };
    channel.invokeMethod(QStringLiteral("getSettings"), {}, std::move(response));
    return answered;
}

QCoro::Task<std::optional<SystemProxySettings>> answerOf(std::shared_ptr<SystemProxyAnswer> answered)
{
    // The reply may have landed before anyone waits, as with askedAhead(). Its signal is then
    // already past, and waiting for it would not end.
    if (!answered->settings)
        co_await nextSignal(answered.get(), &SystemProxyAnswer::arrived);
    co_return answered->settings.value_or(SystemProxySettings{});
}

} // namespace

SystemProxyResolver::Fetch SystemProxyBridge::fetcher(engine::BinaryMessenger *messenger)
{
    return [messenger]() -> QCoro::Task<std::optional<SystemProxySettings>> {
        if (!messenger)
            co_return SystemProxySettings{};
        co_return co_await answerOf(askHost(*messenger));
    };
}

SystemProxyResolver::Fetch SystemProxyBridge::askedAhead(engine::BinaryMessenger *messenger)
{
    if (!messenger)
        return fetcher(messenger);
    // Taken by the first fetch; later fetches ask afresh.
    auto ahead = std::make_shared<std::shared_ptr<SystemProxyAnswer>>(askHost(*messenger));
    return [messenger, ahead]() -> QCoro::Task<std::optional<SystemProxySettings>> {
        std::shared_ptr<SystemProxyAnswer> answered = std::exchange(*ahead, nullptr);
        // The lambda is not a coroutine itself: it hands the answer by value to answerOf(), whose
        // task then needs none of the lambda's captures.
        return answerOf(answered ? std::move(answered) : askHost(*messenger));
    };
}

} // namespace vexo

#include "system_proxy_resolver.moc"
