#pragma once

#include "network/http_interceptor.h"

#include <functional>
#include <memory>

namespace vexo {

// The common-header cache shared by an HTTP manager and the interceptors of its clients.
struct HttpHeaderCache
{
    HttpHeaders syncHeaders;
};

// 1. Refreshes the system proxy (at most one real refresh a second) before every request.
class SystemProxyInterceptor final : public HttpInterceptor
{
public:
    explicit SystemProxyInterceptor(std::function<QCoro::Task<void>()> refresh);
    QCoro::Task<std::optional<HttpError>> onRequest(HttpRequestDescription &request) override;
    bool onRequestNow(HttpRequestDescription &request, std::optional<HttpError> &refused) override;

private:
    std::function<QCoro::Task<void>()> m_refresh;
};

// 2. Refuses user-scoped requests when no signed-in user can be found; nothing is sent then.
class AuthSessionInterceptor final : public HttpInterceptor
{
public:
    static inline const QString kMissingUserSession = QStringLiteral("Missing user session");
    // The refusal comes as a cancellation so that quiet callers stay quiet, yet nobody stopped
    // the request: callers that report failures tell it apart with this.
    [[nodiscard]] static bool refused(const HttpError &error)
    {
        return error.kind == HttpErrorKind::cancelled && error.message == kMissingUserSession;
    }

    AuthSessionInterceptor(std::shared_ptr<HttpHeaderCache> cache, std::function<QCoro::Task<bool>()> tryRecover,
                           std::function<void(const QString &path)> handleMissingUserSession);
    QCoro::Task<std::optional<HttpError>> onRequest(HttpRequestDescription &request) override;
    // Taken at once unless the session must be recovered first.
    bool onRequestNow(HttpRequestDescription &request, std::optional<HttpError> &refused) override;

private:
    std::shared_ptr<HttpHeaderCache> m_cache;
    std::function<QCoro::Task<bool>()> m_tryRecover;
    std::function<void(const QString &)> m_handleMissing;
};

// 3. Writes the common headers, then the caller's (protected names dropped). Credentials go only
// to the gateway's own origin.
class HeaderInterceptor final : public HttpInterceptor
{
public:
    HeaderInterceptor(std::shared_ptr<HttpHeaderCache> cache, std::function<QString()> acceptLanguage, QUrl gatewayBase);
    QCoro::Task<std::optional<HttpError>> onRequest(HttpRequestDescription &request) override;
    bool onRequestNow(HttpRequestDescription &request, std::optional<HttpError> &refused) override;

private:
    // The common headers for the cache and language now, built again only when either changed.
    const HttpHeaders &commonHeaders(bool environmentRegion);

    std::shared_ptr<HttpHeaderCache> m_cache;
    std::function<QString()> m_acceptLanguage;
    QUrl m_gatewayBase;
    bool m_built = false;
    HttpHeaders m_builtFrom; // the cache's headers the lists below were built from
    QString m_builtLanguage;
    HttpHeaders m_common;
    HttpHeaders m_commonWithRegion;
    // The last merge and the two lists it was made from. Held, so a list sharing their buffer cannot
    // have changed (it would have detached) and a buffer freed and reused cannot pass for them.
    HttpHeaders m_mergedCommon;
    HttpHeaders m_mergedExtra;
    HttpHeaders m_merged;
    // Whether the URL asked for last is the gateway's origin: a poll asks for the same one again.
    QUrl m_lastUrl;
    bool m_lastSameOrigin = false;
};

// 4. Reports every answer from the server as reachability evidence, and every failure without an
// answer as a transport failure; writes no log lines.
class LogInterceptor final : public HttpInterceptor
{
public:
    explicit LogInterceptor(std::function<void()> reportHttpSuccessEvidence,
                            std::function<void()> reportTransportFailure = {});
    QCoro::Task<std::optional<HttpError>> onRequest(HttpRequestDescription &request) override;
    bool onRequestNow(HttpRequestDescription &, std::optional<HttpError> &) override { return true; }
    void onResponse(const HttpRequestDescription &request, const HttpResponse &response) override;
    void onError(const HttpRequestDescription &request, const HttpError &error) override;

private:
    std::function<void()> m_report;
    std::function<void()> m_reportFailure;
};

// 5. Passes errors on unchanged; this client retries nothing.
class ErrorInterceptor final : public HttpInterceptor
{
public:
    QCoro::Task<std::optional<HttpError>> onRequest(HttpRequestDescription &request) override;
    bool onRequestNow(HttpRequestDescription &, std::optional<HttpError> &) override { return true; }
};

// True when both URLs have the same scheme, host and port (a relative URL counts as the gateway's).
// A websocket URL has the origin of its HTTP form (ws as http, wss as https).
[[nodiscard]] bool isSameOrigin(const QUrl &url, const QUrl &gatewayBase);
// URL equality that first asks whether both are copies of one URL: a request's URL mostly is the one
// the client resolved last, and comparing its parts one by one costs every request a few hundred steps.
[[nodiscard]] inline bool isSameUrl(const QUrl &a, const QUrl &b)
{
    return const_cast<QUrl &>(a).data_ptr() == const_cast<QUrl &>(b).data_ptr() || a == b;
}
// Headers that prove who the user is: the session's id and token and the standard auth headers.
[[nodiscard]] bool isCredentialHeader(const QString &name);
// A copy without any credential header: what may go to another origin.
[[nodiscard]] HttpHeaders withoutCredentials(const HttpHeaders &headers);

} // namespace vexo
