/*
 * Answers the websocket connector's questions about headers, sessions, credentials and proxy by
 * asking the HTTP manager, the shared header and session rules, or the callbacks given at
 * construction. It keeps no headers of its own, so each handshake reads the manager's state at
 * that moment.
 */
#include "network/http_manager_websocket_environment.h"

#include "network/auth_session_requirement.h"
#include "network/common_request_headers.h"
#include "network/http_interceptors.h"
#include "network/http_manager.h"

namespace vexo {

HttpManagerWebSocketEnvironment::HttpManagerWebSocketEnvironment(
    HttpManager &http, std::function<void(const QString &)> handleMissingUserSession,
    std::function<QCoro::Task<void>()> refreshSystemProxy, std::function<QNetworkProxy(const QUrl &)> proxyFor)
    : m_http(http)
    , m_handleMissingUserSession(std::move(handleMissingUserSession))
    , m_refreshSystemProxy(std::move(refreshSystemProxy))
    , m_proxyFor(std::move(proxyFor))
{
}

HeaderList HttpManagerWebSocketEnvironment::handshakeHeaders(const HeaderList &extra)
{
    HttpHeaders common = m_http.syncHeaders();
    // The cache is empty until it has been refreshed. The list built here is not stored, so later
    // handshakes build again until refreshHeaderCache fills the cache.
    if (common.isEmpty())
        common = m_http.commonHeaders().build();
    return CommonRequestHeaders::mergeExtra(common, extra);
}

bool HttpManagerWebSocketEnvironment::requiresUserSession(const QString &path) const
{
    return AuthSessionRequirement::requiresUserSession(path);
}

bool HttpManagerWebSocketEnvironment::hasUserCredentials(const HeaderList &headers) const
{
    return AuthSessionRequirement::hasUserCredentials(headers);
}

bool HttpManagerWebSocketEnvironment::mayCarryCredentials(const QUrl &url) const
{
    // The gateway is asked for on each call, so the answer follows a client rebuilt for another
    // base URL.
    return isSameOrigin(url, m_http.gatewayBase());
}

void HttpManagerWebSocketEnvironment::handleMissingUserSession(const QString &path)
{
    if (m_handleMissingUserSession)
        m_handleMissingUserSession(path);
}

QCoro::Task<void> HttpManagerWebSocketEnvironment::refreshSystemProxy()
{
    // With an empty callback the task finishes at once; otherwise it finishes only after the
    // refresh has.
    if (m_refreshSystemProxy)
        co_await m_refreshSystemProxy();
}

QNetworkProxy HttpManagerWebSocketEnvironment::proxyFor(const QUrl &url) const
{
    // The qualified call reaches the base class's choice; an unqualified one would call this
    // override again without end.
    return m_proxyFor ? m_proxyFor(url) : WebSocketConnectEnvironment::proxyFor(url);
}

} // namespace vexo
