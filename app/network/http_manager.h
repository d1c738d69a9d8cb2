#pragma once

#include "network/common_request_headers.h"
#include "network/http_byte_stream.h"
#include "network/http_config.h"
#include "network/http_types.h"

#include <QJsonObject>
#include <QNetworkProxy>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace vexo {

class HttpClient;
}
class QNetworkAccessManager;
class QNetworkProxyFactory;
namespace vexo {
struct HttpHeaderCache;

// What the HTTP layer needs from the rest of the app. Every hook may be left empty.
struct HttpHooks
{
    // Where the common header values come from (language, time zone, stored credentials, version).
    CommonRequestHeaders::Sources headers;
    // Re-reads the stored language preference before the header cache is rebuilt.
    std::function<void()> refreshLanguageFromPrefs;
    // Refreshes the system proxy without forcing (at most one real refresh a second).
    std::function<QCoro::Task<void>()> refreshSystemProxy;
    // The window's proxy for a connection its network manager does not make (websocket handshakes);
    // the manager itself gets the same choice through its proxy factory.
    std::function<QNetworkProxy(const QUrl &url)> proxyFor;
    // The session guard: reload stored credentials; when empty the manager rebuilds its header
    // cache and answers whether it then holds credentials.
    std::function<QCoro::Task<bool>()> tryRecoverHeadersFromPrefs;
    // The session guard's missing-session handling, started without waiting.
    std::function<void(const QString &path)> handleMissingUserSession;
    // Reachability evidence for every answer of the server.
    std::function<void()> reportHttpSuccessEvidence;
    // A request failed without any answer (refused, timed out, cut off).
    std::function<void()> reportTransportFailure;
};

// Named arguments of the request operations.
struct HttpRequestArgs
{
    std::optional<QJsonValue> data;
    HttpQuery query;
    CancelTokenPtr cancelToken;
    bool skipCommonHeaders = false;
    bool requireEnvironmentRegion = false;
    std::optional<HttpMultipartForm> form;
};
struct HttpGetArgs
{
    HttpQuery query;
    std::optional<HttpOptions> options;
    CancelTokenPtr cancelToken;
    bool skipCommonHeaders = false;
    bool requireEnvironmentRegion = false;
};
struct HttpPostArgs
{
    std::optional<QJsonValue> data;
    HttpQuery query;
    std::optional<HttpOptions> options;
    CancelTokenPtr cancelToken;
    bool requireEnvironmentRegion = false;
    // Sent as multipart/form-data in place of data.
    std::optional<HttpMultipartForm> form;
};
struct HttpDeleteArgs
{
    std::optional<HttpOptions> options;
    HttpQuery query;
};

// The one HTTP client facade of an engine instance for the maker's gateway. UI thread only.
class HttpManager : public QObject
{
    Q_OBJECT

public:
    static inline const QString kStreamSubscribePath = QStringLiteral("/grpc-central-provider/api/sse/subscribe");
    static constexpr int kGetStreamReceiveTimeoutMs = 120000;
    static constexpr int kPostStreamReceiveTimeoutMs = 300000;

    using RequestArgs = HttpRequestArgs;
    using GetArgs = HttpGetArgs;
    using PostArgs = HttpPostArgs;
    using DeleteArgs = HttpDeleteArgs;

    // defaultConfig builds a fresh config from the selected environment each time it is called.
    HttpManager(std::function<HttpConfig()> defaultConfig, HttpHooks hooks, QObject *parent = nullptr);
    ~HttpManager() override;

    // Builds a new client (from the given config or a fresh default one); requests under way finish on
    // the client that started them.
    void init(std::optional<HttpConfig> config = std::nullopt);
    // Follows the environment selected now.
    void refreshFromPersistedEnv() { init(); }
    [[nodiscard]] bool hasClient() const { return bool(m_client); }
    // The current client's network manager of ordinary requests; null before init.
    [[nodiscard]] QNetworkAccessManager *networkManager() const;
    // Gives every access manager of the current client (its stream managers too) its proxy factory
    // from make. Call again after clientRebuilt.
    void setProxyFactorySource(std::function<QNetworkProxyFactory *()> make);
    [[nodiscard]] const HttpConfig &config() const { return m_config; }
    // The gateway requests go to: the current client's, else the one a client built now would use.
    [[nodiscard]] QUrl gatewayBase() const;

    QCoro::Task<HttpResult> request(QString path, HttpMethod method, std::optional<HttpOptions> options = std::nullopt,
                                    RequestArgs args = {});
    QCoro::Task<HttpResult> get(QString path, GetArgs args = {});
    QCoro::Task<HttpResult> post(QString path, PostArgs args = {});
    QCoro::Task<HttpResult> put(QString path, QJsonValue data);
    QCoro::Task<HttpResult> httpDelete(QString path, DeleteArgs args = {});
    // No common headers and no session check; the proxy step still runs. The file is replaced only
    // when the whole body arrived. With maxBytes the transfer is cut off once the body passes it.
    QCoro::Task<HttpResult> download(QString url, QString filePath, CancelTokenPtr cancelToken = {},
                                     std::optional<qint64> maxBytes = std::nullopt);
    // The gateway's event-stream subscription, body as a byte stream, 120 s receive time-out.
    QCoro::Task<HttpStreamResult> getStream(CancelTokenPtr cancelToken = {});
    // A POST whose answer is read as a byte stream; 300 s receive time-out unless given.
    QCoro::Task<HttpStreamResult> postStream(QString path, CancelTokenPtr cancelToken, QJsonObject body,
                                             HttpHeaders headers, std::optional<int> receiveTimeoutMs = std::nullopt);

    // A copy of the options (new ones when none) with the flags added to the extra map.
    [[nodiscard]] static HttpOptions mergeOptions(const std::optional<HttpOptions> &options, bool skipCommonHeaders,
                                                  bool requireEnvironmentRegion = false);

    // Language, client version, then the whole header cache. Call after every change of user,
    // environment or language.
    void refreshHeaderCache();
    [[nodiscard]] const HttpHeaders &syncHeaders() const;
    [[nodiscard]] CommonRequestHeaders &commonHeaders() { return m_commonHeaders; }

signals:
    void clientRebuilt();

private:
    std::shared_ptr<HttpClient> ensureClient();
    QCoro::Task<bool> recoverFromCache();

    std::function<HttpConfig()> m_defaultConfig;
    HttpHooks m_hooks;
    HttpConfig m_config;
    CommonRequestHeaders m_commonHeaders;
    std::shared_ptr<HttpHeaderCache> m_cache;
    std::shared_ptr<HttpClient> m_client;
    // Every client built here that may still be running requests: a rebuild leaves the earlier one
    // finishing its requests with this manager's hooks, which must not run once the manager is gone.
    std::vector<std::weak_ptr<HttpClient>> m_builtClients;
};

} // namespace vexo
