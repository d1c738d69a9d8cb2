/*
 * Prepares and vets each request before it goes out, and turns its outcome into reachability
 * reports. A link answers in onRequestNow when it needs no wait; onRequest is the coroutine for
 * the steps that do, here the proxy refresh and the session recovery. The session link and the
 * header link hold a shared header cache: recovery has to fill that cache, because the header link
 * copies the credentials from it. The session check therefore belongs before the header step. The
 * origin and credential helpers below decide which headers may leave for another host.
 */
#include "network/http_interceptors.h"

#include "network/auth_session_requirement.h"
#include "network/common_request_headers.h"
#include "network/url_redaction.h"

#include <QDebug>

namespace vexo {

namespace {
QString originScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ws"))
        return QStringLiteral("http");
    if (scheme == QLatin1String("wss"))
        return QStringLiteral("https");
    return scheme;
}

// The URL's port, or its origin scheme's own when it names none.
int portOf(const QUrl &url, const QString &originScheme)
{
    // Expects the scheme already mapped by originScheme: a raw "wss" would get 80 here instead of
    // 443.
    return url.port(originScheme == QLatin1String("https") ? 443 : 80);
}
} // namespace

bool isSameOrigin(const QUrl &url, const QUrl &gatewayBase)
{
    if (url.isRelative())
        return true;
    // Each scheme is read once: this runs for every request.
    const QString scheme = originScheme(url);
    const QString baseScheme = originScheme(gatewayBase);
    return scheme == baseScheme && url.host().compare(gatewayBase.host(), Qt::CaseInsensitive) == 0
           && portOf(url, scheme) == portOf(gatewayBase, baseScheme);
}

bool isCredentialHeader(const QString &name)
{
    static const QString names[] = {CommonRequestHeaders::kUserId, CommonRequestHeaders::kUserToken,
                                    QStringLiteral("authorization"), QStringLiteral("proxy-authorization"),
                                    QStringLiteral("cookie")};
    for (const QString &credential : names) {
        // HTTP header names ignore case, and trimming lets a padded name such as " Cookie " match
        // as well.
        if (name.trimmed().compare(credential, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpHeaders withoutCredentials(const HttpHeaders &headers)
{
    // Builds a new list in the old order, so lists that share the input's buffer keep their
    // credentials.
    HttpHeaders kept;
    for (const auto &header : headers) {
        if (!isCredentialHeader(header.first))
            kept.append(header);
    }
    return kept;
}

SystemProxyInterceptor::SystemProxyInterceptor(std::function<QCoro::Task<void>()> refresh)
    : m_refresh(std::move(refresh))
{
}

QCoro::Task<std::optional<HttpError>> SystemProxyInterceptor::onRequest(HttpRequestDescription &)
{
    // Calling an empty std::function throws, hence the test. The refresh returns nothing, so this
    // link cannot refuse a request.
    if (m_refresh)
        co_await m_refresh();
    co_return std::nullopt;
}

bool SystemProxyInterceptor::onRequestNow(HttpRequestDescription &, std::optional<HttpError> &)
{
    // With a refresh function set this is false for each request, which sends the client to
    // onRequest to wait for it.
    return !m_refresh;
}

AuthSessionInterceptor::AuthSessionInterceptor(std::shared_ptr<HttpHeaderCache> cache,
                                               std::function<QCoro::Task<bool>()> tryRecover,
                                               std::function<void(const QString &)> handleMissingUserSession)
    : m_cache(std::move(cache))
    , m_tryRecover(std::move(tryRecover))
    , m_handleMissing(std::move(handleMissingUserSession))
{
}

bool AuthSessionInterceptor::onRequestNow(HttpRequestDescription &request, std::optional<HttpError> &)
{
    // Any one of three grounds lets the request pass: the skip flag, a path that needs no user, or
    // credentials already cached. False is no refusal; it only means that recovery must be tried
    // in onRequest.
    return request.options.flag(kSkipCommonHeaders) || !AuthSessionRequirement::requiresUserSession(request.path)
           || AuthSessionRequirement::hasUserCredentials(m_cache->syncHeaders);
}

QCoro::Task<std::optional<HttpError>> AuthSessionInterceptor::onRequest(HttpRequestDescription &request)
{
    std::optional<HttpError> none;
    // Asked again because onRequest can be called on its own, and a session that is already there
    // must not trigger a recovery.
    if (onRequestNow(request, none))
        co_return std::nullopt;

    const QString path = pathForLog(request.path);
    const QString method = QString::fromLatin1(httpMethodName(request.method));
    qInfo().noquote() << "[AuthSessionInterceptor] empty uid, try recover before reject path=" + path
                             + " method=" + method;
    // Without a recovery function the session counts as not recovered.
    const bool recovered = m_tryRecover ? co_await m_tryRecover() : false;
    // A true result is not enough: the cache is read again after the wait, since the header link
    // takes the credentials from there and would otherwise send the request without them.
    if (!recovered || !AuthSessionRequirement::hasUserCredentials(m_cache->syncHeaders)) {
        qInfo().noquote() << "[AuthSessionInterceptor] recover failed, reject + notify path=" + path
                                 + " method=" + method;
        // The handler gets the request's path as it is, not the form made for the log, and runs
        // before the caller sees the refusal.
        if (m_handleMissing)
            m_handleMissing(request.path);
        // refused() recognises this error by its kind and message together, so both must stay as
        // they are.
        co_return HttpError{HttpErrorKind::cancelled, AuthSessionInterceptor::kMissingUserSession, {}, std::nullopt};
    }
    qInfo().noquote() << "[AuthSessionInterceptor] recovered, continue request path=" + path;
    co_return std::nullopt;
}

HeaderInterceptor::HeaderInterceptor(std::shared_ptr<HttpHeaderCache> cache, std::function<QString()> acceptLanguage,
                                     QUrl gatewayBase)
    : m_cache(std::move(cache))
    , m_acceptLanguage(std::move(acceptLanguage))
    , m_gatewayBase(std::move(gatewayBase))
{
}

QCoro::Task<std::optional<HttpError>> HeaderInterceptor::onRequest(HttpRequestDescription &request)
{
    std::optional<HttpError> refused;
    // The result can be ignored: onRequestNow returns true on every path here and never fills
    // refused.
    onRequestNow(request, refused);
    co_return refused;
}

// Returns a reference to one of two kept lists, which the next rebuild overwrites; callers copy it
// at once. The language is asked for on each call, so a change shows in the next request.
const HttpHeaders &HeaderInterceptor::commonHeaders(bool environmentRegion)
{
    QString language = m_acceptLanguage ? m_acceptLanguage() : QString();
    // Comparing with the list kept is a pointer comparison while the cache holds the same list.
    if (!m_built || m_builtFrom != m_cache->syncHeaders || m_builtLanguage != language) {
        m_builtFrom = m_cache->syncHeaders;
        m_builtLanguage = std::move(language);
        m_common = m_builtFrom;
        CommonRequestHeaders::set(m_common, CommonRequestHeaders::kAcceptLanguage, m_builtLanguage);
        m_commonWithRegion = m_builtFrom;
        CommonRequestHeaders::set(m_commonWithRegion, CommonRequestHeaders::kEnvironmentRegion, QStringLiteral("domestic"));
        CommonRequestHeaders::set(m_commonWithRegion, CommonRequestHeaders::kAcceptLanguage, m_builtLanguage);
        // An empty cache and an empty language equal the members' initial values, so without this
        // flag the first call would skip the build.
        m_built = true;
    }
    return environmentRegion ? m_commonWithRegion : m_common;
}

bool HeaderInterceptor::onRequestNow(HttpRequestDescription &request, std::optional<HttpError> &)
{
    // The caller's headers go on untouched here: no merge, and no origin test either.
    if (request.options.flag(kSkipCommonHeaders))
        return true;
    const HttpHeaders &common = commonHeaders(request.options.flag(kRequireEnvironmentRegion));
    // Without headers of the caller's own the request shares the common list.
    if (request.options.headers.isEmpty()) {
        request.options.headers = common;
    } else {
        // A caller passing the same options again (a poll) gets the merge made last time.
        const auto same = [](const HttpHeaders &a, const HttpHeaders &b) {
            // Compares buffers, not contents. Equal lists in different buffers only cost another
            // merge, never a wrong one.
            return a.constData() == b.constData() && a.size() == b.size();
        };
        if (!same(common, m_mergedCommon) || !same(request.options.headers, m_mergedExtra)) {
            m_mergedCommon = common;
            m_mergedExtra = request.options.headers;
            m_merged = CommonRequestHeaders::mergeExtra(common, m_mergedExtra);
        }
        request.options.headers = m_merged;
    }
    // The session belongs to the gateway: another origin never sees it.
    if (m_lastUrl.isEmpty() || !isSameUrl(request.url, m_lastUrl)) {
        // The URL and its verdict must change together. The verdict stays valid for the same URL
        // because the gateway base is set only in the constructor.
        m_lastUrl = request.url;
        m_lastSameOrigin = isSameOrigin(request.url, m_gatewayBase);
    }
    if (!m_lastSameOrigin)
        request.options.headers = withoutCredentials(request.options.headers);
    return true;
}

LogInterceptor::LogInterceptor(std::function<void()> reportHttpSuccessEvidence,
                               std::function<void()> reportTransportFailure)
    : m_report(std::move(reportHttpSuccessEvidence))
    , m_reportFailure(std::move(reportTransportFailure))
{
}

// The base class leaves onRequest pure, so it must exist although onRequestNow already answers
// true.
QCoro::Task<std::optional<HttpError>> LogInterceptor::onRequest(HttpRequestDescription &)
{
    co_return std::nullopt;
}

void LogInterceptor::onResponse(const HttpRequestDescription &, const HttpResponse &)
{
    if (m_report)
        m_report();
}

void LogInterceptor::onError(const HttpRequestDescription &, const HttpError &error)
{
    // An error that carries an answer, such as a 503, still proves that the server was reached.
    // Returning here keeps it from also counting as a transport failure, whatever its kind.
    if (error.response) {
        if (m_report)
            m_report();
        return;
    }
    switch (error.kind) {
    case HttpErrorKind::connectionError:
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
        if (m_reportFailure)
            m_reportFailure();
        break;
    default: break; // cancelled, refused locally, or a verdict about the answer: nothing about the network
    }
}

QCoro::Task<std::optional<HttpError>> ErrorInterceptor::onRequest(HttpRequestDescription &)
{
    co_return std::nullopt;
}

} // namespace vexo
