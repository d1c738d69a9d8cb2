/*
 * Declares the adapter through which websocket handshakes share the HTTP manager's headers and
 * session rules. Proxy handling and the missing-session reaction come in as callbacks.
 */
#pragma once

#include "network/websocket_connector.h"

#include <functional>

namespace vexo {

class HttpManager;

// Handshakes with the window's HTTP client: its header cache (built afresh while empty), its
// protected-header merge and its session rules.
class HttpManagerWebSocketEnvironment final : public WebSocketConnectEnvironment
{
public:
    // The two proxy callbacks may be left out: refreshing then does nothing and proxyFor falls
    // back to the base class.
    HttpManagerWebSocketEnvironment(HttpManager &http, std::function<void(const QString &path)> handleMissingUserSession,
                                    std::function<QCoro::Task<void>()> refreshSystemProxy = {},
                                    std::function<QNetworkProxy(const QUrl &)> proxyFor = {});

    [[nodiscard]] HeaderList handshakeHeaders(const HeaderList &extra) override;
    [[nodiscard]] bool requiresUserSession(const QString &path) const override;
    [[nodiscard]] bool hasUserCredentials(const HeaderList &headers) const override;
    [[nodiscard]] bool mayCarryCredentials(const QUrl &url) const override;
    void handleMissingUserSession(const QString &path) override;
    QCoro::Task<void> refreshSystemProxy() override;
    [[nodiscard]] QNetworkProxy proxyFor(const QUrl &url) const override;

private:
    // Held by reference and not owned, so the manager must outlive this object.
    HttpManager &m_http;
    // May be empty; a missing session then goes unreported.
    std::function<void(const QString &)> m_handleMissingUserSession;
    std::function<QCoro::Task<void>()> m_refreshSystemProxy;
    std::function<QNetworkProxy(const QUrl &)> m_proxyFor;
};

} // namespace vexo
