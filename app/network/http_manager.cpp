/*
 * Builds the HTTP client with its chain of five interceptors and turns each request call into one
 * HttpRequestDescription handed to that client. The first request builds the client if init has
 * not run. A later init swaps in a new client while the header cache object stays the same, shared
 * by the manager and the interceptors of every client it built. The stream calls and download fill
 * their description themselves; the other verbs go through request.
 */
#include "network/http_manager.h"

#include "network/auth_session_requirement.h"
#include "network/http_client.h"
#include "network/http_interceptors.h"
#include "network/url_redaction.h"

#include <QDebug>
#include <QPointer>

namespace vexo {

// m_commonHeaders reads m_hooks.headers, not the parameter, which has been moved from by then;
// this relies on m_hooks being declared before m_commonHeaders. No client is built here.
HttpManager::HttpManager(std::function<HttpConfig()> defaultConfig, HttpHooks hooks, QObject *parent)
    : QObject(parent)
    , m_defaultConfig(std::move(defaultConfig))
    , m_hooks(std::move(hooks))
    , m_commonHeaders(m_hooks.headers)
    , m_cache(std::make_shared<HttpHeaderCache>())
{
}

HttpManager::~HttpManager()
{
    // Members are still alive in the destructor body, so the current client is detached along with
    // earlier ones that something else still holds; lock gives null for those already gone.
    for (const std::weak_ptr<HttpClient> &built : m_builtClients) {
        if (const std::shared_ptr<HttpClient> client = built.lock())
            client->detachInterceptors();
    }
}

QNetworkAccessManager *HttpManager::networkManager() const
{
    return m_client ? &m_client->network() : nullptr;
}

void HttpManager::setProxyFactorySource(std::function<QNetworkProxyFactory *()> make)
{
    // Without a client the source is dropped, not kept for later, so it has to be set after init.
    if (m_client)
        m_client->setProxyFactorySource(std::move(make));
}

QUrl HttpManager::gatewayBase() const
{
    // Before the first build m_config is only default-constructed, so the base comes from a fresh
    // default config when there is a source for one.
    if (m_client || !m_defaultConfig)
        return QUrl(m_config.baseUrl);
    return QUrl(m_defaultConfig().baseUrl);
}

void HttpManager::init(std::optional<HttpConfig> config)
{
    // A given config wins, then the default source, then an empty HttpConfig. A config passed to
    // one init is not remembered by the next: a plain init() goes back to the default source.
    m_config = config ? *config : (m_defaultConfig ? m_defaultConfig() : HttpConfig{});

    // The fallback lambda lives in the client's chain and may be called after the manager is
    // destroyed; the QPointer is null by then and the answer is false.
    QPointer<HttpManager> self(this);
    // A copy, so moving it into the chain below leaves m_hooks intact for the next init.
    auto tryRecover = m_hooks.tryRecoverHeadersFromPrefs;
    if (!tryRecover) {
        tryRecover = [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            co_return co_await self->recoverFromCache();
        };
    }
    auto handleMissing = m_hooks.handleMissingUserSession;
    if (!handleMissing) {
        handleMissing = [](const QString &path) {
            qInfo().noquote() << "[AuthSessionGuard] no session handler, path=" + pathForLog(path);
        };
    }

    std::vector<std::unique_ptr<HttpInterceptor>> chain;
    chain.push_back(std::make_unique<SystemProxyInterceptor>(m_hooks.refreshSystemProxy));
    // Session and header interceptors get the same cache object, so headers rebuilt by
    // recoverFromCache are there for the header interceptor as well.
    chain.push_back(std::make_unique<AuthSessionInterceptor>(m_cache, std::move(tryRecover), std::move(handleMissing)));
    // The base URL is fixed when the chain is built; another gateway needs another init.
    chain.push_back(std::make_unique<HeaderInterceptor>(m_cache, m_hooks.headers.languageTag, QUrl(m_config.baseUrl)));
    chain.push_back(std::make_unique<LogInterceptor>(m_hooks.reportHttpSuccessEvidence, m_hooks.reportTransportFailure));
    chain.push_back(std::make_unique<ErrorInterceptor>());
    m_client = std::make_shared<HttpClient>(m_config, std::move(chain));
    // Runs after m_client is replaced, so a previous client that nobody else holds has already
    // expired and leaves the list. Three inits with no other holders leave one entry, not three.
    std::erase_if(m_builtClients, [](const std::weak_ptr<HttpClient> &built) { return built.expired(); });
    m_builtClients.push_back(m_client);
    // Emitted last, so directly connected slots already reach the new client. It also fires for
    // the lazy build in ensureClient, before the request that caused it is sent.
    emit clientRebuilt();
}

std::shared_ptr<HttpClient> HttpManager::ensureClient()
{
    if (!m_client)
        init();
    return m_client;
}

// A coroutine only to fit the hook's type; it waits for nothing. Credentials already in the cache
// are taken as they are, and the headers are rebuilt only when there are none.
QCoro::Task<bool> HttpManager::recoverFromCache()
{
    if (AuthSessionRequirement::hasUserCredentials(m_cache->syncHeaders))
        co_return true;
    refreshHeaderCache();
    co_return AuthSessionRequirement::hasUserCredentials(m_cache->syncHeaders);
}

namespace {
// Flags are only added, never cleared: options whose extra already holds skipCommonHeaders = true
// keep it even when the argument is false.
HttpOptions withFlags(HttpOptions options, bool skipCommonHeaders, bool requireEnvironmentRegion)
{
    if (skipCommonHeaders)
        options.extra.insert(kSkipCommonHeaders, true);
    if (requireEnvironmentRegion)
        options.extra.insert(kRequireEnvironmentRegion, true);
    return options;
}
} // namespace

HttpOptions HttpManager::mergeOptions(const std::optional<HttpOptions> &options, bool skipCommonHeaders,
                                      bool requireEnvironmentRegion)
{
    return withFlags(options.value_or(HttpOptions{}), skipCommonHeaders, requireEnvironmentRegion);
}

QCoro::Task<HttpResult> HttpManager::request(QString path, HttpMethod method, std::optional<HttpOptions> options,
                                             RequestArgs args)
{
    // The local reference keeps this client until send has returned its task, even if something
    // called meanwhile runs init and replaces m_client.
    const std::shared_ptr<HttpClient> client = ensureClient();
    HttpRequestDescription spec;
    spec.path = std::move(path);
    spec.method = method;
    // The caller's options are its own copy: moved, not copied again.
    spec.options = withFlags(options ? std::move(*options) : HttpOptions{}, args.skipCommonHeaders,
                             args.requireEnvironmentRegion);
    spec.data = std::move(args.data);
    spec.query = std::move(args.query);
    spec.cancelToken = std::move(args.cancelToken);
    spec.form = std::move(args.form);
    return client->send(std::move(spec));
}

QCoro::Task<HttpResult> HttpManager::get(QString path, GetArgs args)
{
    // RequestArgs is filled by position (data, query, cancelToken, skipCommonHeaders,
    // requireEnvironmentRegion, form), so a field added or moved there must be matched in each of
    // these calls.
    return request(std::move(path), HttpMethod::get, std::move(args.options),
                   RequestArgs{std::nullopt, std::move(args.query), std::move(args.cancelToken), args.skipCommonHeaders,
                               args.requireEnvironmentRegion});
}

QCoro::Task<HttpResult> HttpManager::post(QString path, PostArgs args)
{
    // PostArgs has no skipCommonHeaders, hence the fixed false; a caller can still set that flag
    // in options.extra.
    return request(std::move(path), HttpMethod::post, std::move(args.options),
                   RequestArgs{std::move(args.data), std::move(args.query), std::move(args.cancelToken), false,
                               args.requireEnvironmentRegion, std::move(args.form)});
}

QCoro::Task<HttpResult> HttpManager::put(QString path, QJsonValue data)
{
    // Takes neither options nor a cancel token, so a put cannot be cancelled by its caller.
    return request(std::move(path), HttpMethod::put, std::nullopt, RequestArgs{std::move(data), {}, {}, false, false});
}

QCoro::Task<HttpResult> HttpManager::httpDelete(QString path, DeleteArgs args)
{
    return request(std::move(path), HttpMethod::del, std::move(args.options),
                   RequestArgs{std::nullopt, std::move(args.query), {}, false, false});
}

QCoro::Task<HttpResult> HttpManager::download(QString url, QString filePath, CancelTokenPtr cancelToken,
                                              std::optional<qint64> maxBytes)
{
    const std::shared_ptr<HttpClient> client = ensureClient();
    HttpRequestDescription spec;
    // The path field also accepts an absolute URL, and the method stays at its default, get.
    spec.path = std::move(url);
    spec.options = mergeOptions(std::nullopt, true);
    spec.options.maxBodyBytes = maxBytes;
    spec.cancelToken = std::move(cancelToken);
    return client->download(std::move(spec), std::move(filePath));
}

QCoro::Task<HttpStreamResult> HttpManager::getStream(CancelTokenPtr cancelToken)
{
    const std::shared_ptr<HttpClient> client = ensureClient();
    HttpRequestDescription spec;
    spec.path = kStreamSubscribePath;
    // No flag goes into extra, so, unlike download, this request does not ask to skip the common
    // headers.
    spec.options.headers = {{QStringLiteral("accept"), QStringLiteral("text/event-stream")}};
    spec.options.responseType = HttpResponseType::stream;
    spec.options.receiveTimeoutMs = kGetStreamReceiveTimeoutMs;
    spec.cancelToken = std::move(cancelToken);
    return client->sendStreaming(std::move(spec));
}

QCoro::Task<HttpStreamResult> HttpManager::postStream(QString path, CancelTokenPtr cancelToken, QJsonObject body,
                                                      HttpHeaders headers, std::optional<int> receiveTimeoutMs)
{
    const std::shared_ptr<HttpClient> client = ensureClient();
    HttpRequestDescription spec;
    spec.path = std::move(path);
    spec.method = HttpMethod::post;
    spec.options.headers = std::move(headers);
    spec.options.responseType = HttpResponseType::stream;
    // Only an absent value gets the default; a given 0 is passed on as 0.
    spec.options.receiveTimeoutMs = receiveTimeoutMs.value_or(kPostStreamReceiveTimeoutMs);
    spec.data = QJsonValue(std::move(body));
    spec.cancelToken = std::move(cancelToken);
    return client->sendStreaming(std::move(spec));
}

void HttpManager::refreshHeaderCache()
{
    if (m_hooks.refreshLanguageFromPrefs)
        m_hooks.refreshLanguageFromPrefs();
    m_commonHeaders.refreshClientVersionCache();
    // Built last so that it can pick up the language and version refreshed above. The field is
    // replaced inside the shared object, so clients already built see the new headers without an
    // init.
    m_cache->syncHeaders = m_commonHeaders.build();
}

// The reference points into the cache, and the next refreshHeaderCache changes what it shows; copy
// the list to keep it.
const HttpHeaders &HttpManager::syncHeaders() const
{
    return m_cache->syncHeaders;
}

} // namespace vexo
