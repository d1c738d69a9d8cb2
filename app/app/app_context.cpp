/*
 * Wires together one window's services: settings and environment feed the HTTP client, the
 * WebSocket environment is built on that client, and the provider container belongs to the
 * context. The client is created with hooks that forward to m_hooks when called, and to built-in
 * defaults where a slot is empty. It therefore asks the context for its base URL and header values
 * instead of being handed fixed ones.
 */
#include "app/app_context.h"

#include "app/app_info.h"
#include "app/vexo_dev_tools_unlock.h"
#include "common/preference_store.h"
#include "network/auth_session_requirement.h"
#include "network/http_manager_websocket_environment.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>

namespace vexo {

// Members are initialised in declaration order: m_constants takes the store and a reference to the
// unlock switch, so both must be declared ahead of it.
AppContext::AppContext(Options options, QObject *parent)
    : QObject(parent)
    , m_prefs(options.prefs ? std::move(options.prefs) : PreferenceStore::forProcess())
    , m_devTools(std::make_unique<VexoDevToolsUnlock>())
    , m_constants(std::make_unique<AppConstant>(
          m_prefs, options.gatewaySettings ? std::move(*options.gatewaySettings) : GatewaySettings::loadForProcess(),
          *m_devTools))
    , m_windowId(options.windowId)
    , m_windowArguments(std::move(options.windowArguments))
    , m_messenger(options.messenger)
    , m_windows(options.windows)
{
    // The configuration is a callback, so each time the client asks it gets the base URL of the
    // environment in force at that moment.
    m_http = std::make_unique<HttpManager>(
        [this] {
            HttpConfig config;
            config.baseUrl = m_constants->getBaseUrl();
            return config;
        },
        forwardingHooks());
    m_providers = std::make_unique<ProviderContainer>(this);
    watchAuthSessionIdentity(*m_providers);
}

WebSocketConnectEnvironment &AppContext::webSockets()
{
    // Built on first use, so it exists only once someone has asked for it.
    if (!m_webSockets) {
        // The hooks are looked up at call time, like the HTTP client's.
        m_webSockets = std::make_unique<HttpManagerWebSocketEnvironment>(
            *m_http,
            [this](const QString &path) {
                if (m_hooks.handleMissingUserSession)
                    m_hooks.handleMissingUserSession(path);
            },
            [this]() -> QCoro::Task<void> {
                if (m_hooks.refreshSystemProxy)
                    co_await m_hooks.refreshSystemProxy();
            },
            [this](const QUrl &url) {
                return m_hooks.proxyFor ? m_hooks.proxyFor(url) : QNetworkProxy(QNetworkProxy::DefaultProxy);
            });
    }
    return *m_webSockets;
}

AppContext::~AppContext()
{
    // Holders may use the HTTP client: they go first.
    m_providers.reset();
    // It was built on *m_http, so it must be gone before the client.
    m_webSockets.reset();
    m_http.reset();
}

QString AppContext::currentLanguageTag() const
{
    if (m_hooks.headers.languageTag)
        return m_hooks.headers.languageTag();
    // The system name comes with an underscore: "zh_CN" goes out as "zh-CN".
    return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString AppContext::storedUserId() const
{
    const auto current = m_prefs->getString(kUserIdKey);
    // A blank value under the newer key counts as missing and the legacy key is read; a usable one
    // is returned as stored, untrimmed.
    if (current && !current->trimmed().isEmpty())
        return *current;
    return m_prefs->getString(kLegacyUserIdKey).value_or(QString());
}

HttpHooks AppContext::forwardingHooks()
{
    // Each hook looks up the module's hook at call time, so modules may install theirs after the
    // client exists.
    HttpHooks hooks;
    hooks.headers.languageTag = [this] { return currentLanguageTag(); };
    hooks.headers.timeZone = [this] {
        return m_hooks.headers.timeZone ? m_hooks.headers.timeZone() : QString::fromUtf8(QTimeZone::systemTimeZoneId());
    };
    hooks.headers.userId = [this] { return m_hooks.headers.userId ? m_hooks.headers.userId() : storedUserId(); };
    // Without a module hook the token is empty: unlike the user id, no stored value is read here.
    hooks.headers.userToken = [this] { return m_hooks.headers.userToken ? m_hooks.headers.userToken() : QString(); };
    hooks.headers.appVersion = [this] {
        return m_hooks.headers.appVersion ? m_hooks.headers.appVersion() : AppInfo::version();
    };
    hooks.refreshLanguageFromPrefs = [this] {
        if (m_hooks.refreshLanguageFromPrefs)
            m_hooks.refreshLanguageFromPrefs();
    };
    hooks.refreshSystemProxy = [this]() -> QCoro::Task<void> {
        if (m_hooks.refreshSystemProxy)
            co_await m_hooks.refreshSystemProxy();
    };
    // The guard hooks run inside a request that may outlive its window: they hold the context weakly.
    QPointer<AppContext> self(this);
    hooks.handleMissingUserSession = [self](const QString &path) {
        if (self && self->m_hooks.handleMissingUserSession)
            self->m_hooks.handleMissingUserSession(path);
    };
    hooks.reportHttpSuccessEvidence = [this] {
        if (m_hooks.reportHttpSuccessEvidence)
            m_hooks.reportHttpSuccessEvidence();
        // Runs whether or not a module hook is installed: here the hook adds to the built-in
        // reaction instead of replacing it.
        m_reachability.reportHttpSuccessEvidence();
    };
    hooks.reportTransportFailure = [this] {
        if (m_hooks.reportTransportFailure)
            m_hooks.reportTransportFailure();
        m_reachability.reportTransportFailure();
    };
    hooks.tryRecoverHeadersFromPrefs = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        if (self->m_hooks.tryRecoverHeadersFromPrefs)
            co_return co_await self->m_hooks.tryRecoverHeadersFromPrefs();
        // Without the session guard: rebuild the cache from the stored credentials.
        if (!AuthSessionRequirement::hasUserCredentials(self->m_http->syncHeaders()))
            self->m_http->refreshHeaderCache();
        // Checked again after the refresh, so the answer tells whether the cache now holds
        // credentials, not whether a refresh was made.
        co_return AuthSessionRequirement::hasUserCredentials(self->m_http->syncHeaders());
    };
    return hooks;
}

} // namespace vexo
