#pragma once

#include "network/system_proxy_settings.h"

#include <QNetworkProxyFactory>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
namespace engine {
class BinaryMessenger;
}

// One window's system proxy: asks the host, drops a proxy that does not accept a TCP connection in
// 800 ms, and answers a directive per URL (environment variables first). UI thread only.
class SystemProxyResolver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kProbeTimeoutMs = 800;
    static constexpr qint64 kMinRefreshIntervalMs = 1000;

    // The host's "getSettings" answer: settings, or none when the call failed.
    using Fetch = std::function<QCoro::Task<std::optional<SystemProxySettings>>()>;
    using Probe = std::function<QCoro::Task<bool>(SystemProxySettings)>;

    // The clock must outlive the resolver. environment gives the proxy variables (the process's by default).
    SystemProxyResolver(Fetch fetch, Clock &clock, Probe probe = {}, std::function<ProxyEnvironment()> environment = {},
                        QObject *parent = nullptr);
    ~SystemProxyResolver() override;

    // Brings the settings up to date; unforced at most once a second, sharing a refresh in flight.
    // Never fails.
    QCoro::Task<void> refresh(bool force = false);
    [[nodiscard]] const std::optional<SystemProxySettings> &settings() const { return m_settings; }
    [[nodiscard]] bool overridesInstalled() const { return m_installed; }
    [[nodiscard]] int fetchCount() const { return m_fetches; }

    // The directive for a URL under the settings in force (websocket URLs are looked up as http/https).
    [[nodiscard]] QString directiveFor(const QUrl &url) const;
    // Qt's proxy for that directive; what the window's network managers and websockets use.
    [[nodiscard]] QNetworkProxy proxyFor(const QUrl &url) const { return proxyFromDirective(directiveFor(url)); }
    // A factory for this window's network managers and sockets; it follows later refreshes and
    // answers "no proxy" once the resolver is gone.
    [[nodiscard]] std::unique_ptr<QNetworkProxyFactory> createProxyFactory();

    // The TCP probe of the settings' first endpoint (https, then http, then socks).
    static QCoro::Task<bool> isReachable(SystemProxySettings settings);

signals:
    void refreshed();

private:
    QCoro::Task<std::optional<SystemProxySettings>> resolveLive();

    Fetch m_fetch;
    Clock &m_clock;
    Probe m_probe;
    std::function<ProxyEnvironment()> m_environment;
    std::optional<SystemProxySettings> m_settings;
    std::optional<qint64> m_lastRefreshMs;
    bool m_inFlight = false;
    bool m_installed = false;
    int m_fetches = 0;
    std::shared_ptr<SystemProxyResolver *> m_handle;
};

// The host channel "vexo.desktop/system_proxy" as a fetch: a map answer is read, another answer, an
// unserved channel or an error reply give the empty settings.
class SystemProxyBridge
{
public:
    static inline const QString kChannel = QStringLiteral("vexo.desktop/system_proxy");
    static SystemProxyResolver::Fetch fetcher(engine::BinaryMessenger *messenger);
    // The same, with the first call's question sent now: its answer comes over while the window
    // is still being made, instead of queueing behind its first frames when the call is made.
    static SystemProxyResolver::Fetch askedAhead(engine::BinaryMessenger *messenger);
};

} // namespace vexo
