/*
 * Carries a signed request from the caller to the network thread and brings the answer back.
 * send() builds the URL, copies headers and body into a wire request, adds the proxy, starts the
 * transfer and waits on its future; the shared transfer then holds the response or the error.
 * Progress and cancellation both pass through m_home, so their handlers run on that object's
 * thread. Requests must be signed beforehand, since the headers are passed on as they are.
 */
#include "services/upload/oss_object_client.h"

#include "network/extra_trust.h"
#include "network/http_client.h"

#include <QNetworkProxyFactory>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QXmlStreamReader>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <memory>

namespace vexo {

namespace {

// Joins the items in the order given, percent-encoding names and values: {"uploads", ""} and
// {"partNumber", "3"} give "uploads&partNumber=3". The signer's canonical query is sorted and not
// encoded, so the two texts can't stand in for each other.
QString queryText(const HttpQuery &query)
{
    QStringList items;
    for (const auto &[name, value] : query) {
        const QString encodedName = QString::fromLatin1(QUrl::toPercentEncoding(name));
        items.append(value.isEmpty() ? encodedName
                                     : encodedName + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    return items.join(QLatin1Char('&'));
}

// The store's error code of a refusal ("SignatureDoesNotMatch"); the body holds no secret.
QString storeErrorCode(const QByteArray &body)
{
    QXmlStreamReader reader(body);
    // A parse error also ends the loop, so an empty or non-XML body yields an empty code.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Code"))
            return reader.readElementText();
    }
    return {};
}

// The authorities of the extra-trust rule as one PEM text, or empty to keep the system's.
QByteArray trustedAuthoritiesPem()
{
    const std::optional<QSslConfiguration> tls = extraTrustConfiguration();
    QByteArray pem;
    if (tls) {
        for (const QSslCertificate &certificate : tls->caCertificates())
            pem += certificate.toPem();
    }
    return pem;
}

// The proxy Qt's own requests to this address would take.
void applyProxy(const QUrl &url, OssWireRequest &wire)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty())
        return;
    // Only the first proposal is used; later ones are not tried as fallbacks.
    const QNetworkProxy &proxy = proxies.first();
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = "http";
        break;
    case QNetworkProxy::Socks5Proxy:
        // With "socks5h" curl leaves resolving the host name to the proxy instead of doing it
        // locally.
        scheme = "socks5h";
        break;
    // Other proxy types, a direct connection among them, leave the proxy fields untouched.
    default:
        return;
    }
    QUrl address;
    address.setScheme(QString::fromLatin1(scheme));
    address.setHost(proxy.hostName());
    address.setPort(proxy.port());
    wire.proxy = address.toEncoded();
    // User and password travel in fields of their own, so characters such as ":" or "@" in them
    // need no URL escaping.
    wire.proxyUser = proxy.user().toUtf8();
    wire.proxyPassword = proxy.password().toUtf8();
}

HttpConfig storeConfig()
{
    HttpConfig config;
    config.connectTimeoutMs = OssObjectClient::kConnectTimeoutMs;
    config.sendTimeoutMs = OssObjectClient::kSendTimeoutMs;
    config.receiveTimeoutMs = OssObjectClient::kReceiveTimeoutMs;
    return config;
}

} // namespace

// m_network is built from m_config, so m_config must stay declared before it. The trusted
// authorities are read once here; a later change to them does not reach this client.
OssObjectClient::OssObjectClient(std::optional<QUrl> endpointOverride)
    : m_endpointOverride(std::move(endpointOverride))
    , m_config(storeConfig())
    , m_network(m_config, trustedAuthoritiesPem())
{
}

std::optional<QUrl> OssObjectClient::endpointOverrideFromEnvironment()
{
    // An unset variable parses to an invalid URL and so means no override, as does a URL without a
    // host.
    const QUrl url(qEnvironmentVariable(kEndpointOverrideVariable).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QUrl OssObjectClient::urlFor(const QString &host, const OssRequest &request) const
{
    QUrl url;
    if (m_endpointOverride) {
        url = *m_endpointOverride;
        url.setPath(QLatin1Char('/') + request.bucket + QLatin1Char('/') + request.objectKey);
    } else {
        url.setScheme(QStringLiteral("https"));
        // The bucket becomes part of the host name: bucket "media" on host "store" gives
        // "media.store", and the path then holds the object key alone.
        url.setHost(request.bucket + QLatin1Char('.') + host);
        url.setPath(QLatin1Char('/') + request.objectKey);
    }
    // The query text is already percent-encoded, hence the strict mode.
    if (!request.subresources.isEmpty())
        url.setQuery(queryText(request.subresources), QUrl::StrictMode);
    return url;
}

QCoro::Task<HttpResult> OssObjectClient::send(QString host, OssRequest request, QByteArray body, CancelTokenPtr cancel,
                                              Progress onProgress)
{
    // A token cancelled beforehand ends the request here, before the network is touched; a null
    // token means the request can't be cancelled.
    if (cancel && cancel->isCancelled())
        co_return HttpResult::failure(HttpError{HttpErrorKind::cancelled, cancel->reason(), {}, std::nullopt});
    const QUrl url = urlFor(host, request);
    OssWireRequest wire;
    wire.url = url.toEncoded();
    wire.method = request.method;
    for (const auto &[name, value] : request.headers)
        wire.headers.append({name.toLatin1(), value.toUtf8()});
    wire.body = std::move(body);
    applyProxy(url, wire);

    // Shared by this coroutine, the network side and the cancel handler, so it outlives whichever
    // lets go first.
    auto transfer = std::make_shared<OssTransfer>();
    OssNetworkThread::Progress progress;
    // The handler lives as long as this request waits; reports that arrive later are dropped.
    const auto progressHandler = onProgress ? std::make_shared<Progress>(std::move(onProgress)) : nullptr;
    if (progressHandler) {
        // One report waits on the window's thread at a time, carrying the latest figures.
        struct Relay
        {
            std::atomic<qint64> sent{0};
            std::atomic<qint64> total{0};
            std::atomic<bool> pending{false};
        };
        // Runs for each report and posts at most one call to m_home. If 10, 20 and 30 bytes are
        // reported before that call runs, the handler is called once, with 30.
        progress = [home = &m_home, weak = std::weak_ptr<Progress>(progressHandler),
                    relay = std::make_shared<Relay>()](qint64 sent, qint64 total) {
            // The figures are stored before the flag is tested, so a call already waiting picks
            // them up even when this report returns early.
            relay->sent = sent;
            relay->total = total;
            if (relay->pending.exchange(true))
                return;
            QMetaObject::invokeMethod(
                home,
                [weak, relay] {
                    // Cleared before the figures are read: a report arriving from here on posts a
                    // new call, so the last figures are never lost.
                    relay->pending = false;
                    if (const auto handler = weak.lock())
                        (*handler)(relay->sent, relay->total);
                },
                Qt::QueuedConnection);
        };
    }
    QFuture<void> finished = m_network.start(transfer, std::move(wire), std::move(progress));
    QMetaObject::Connection cancelling;
    if (cancel) {
        // The token is held weakly because the connection belongs to the token itself; a strong
        // pointer in the handler would keep the token alive through its own connection. m_home as
        // context drops the connection when the client goes.
        cancelling = QObject::connect(cancel.get(), &CancelToken::cancelled, &m_home,
                                      [this, transfer, weak = std::weak_ptr<CancelToken>(cancel)] {
                                          const auto token = weak.lock();
                                          m_network.cancel(transfer, token ? token->reason() : QString());
                                      });
    }
    // Disconnects on every way out, which also releases the handler's hold on the transfer.
    // Without a token the connection is empty and this does nothing.
    const auto stopCancelling = qScopeGuard([&cancelling] { QObject::disconnect(cancelling); });
    co_await finished;

    const std::optional<HttpResponse> &response = transfer->response;
    std::optional<HttpError> error = transfer->error;
    // A future that finishes with neither response nor error is reported as a cancel, so the
    // dereference at the end has a response.
    if (!response && !error)
        error = HttpError{HttpErrorKind::cancelled, QStringLiteral("Request cancelled"), {}, std::nullopt};
    // A refusal logs as "PUT /a/b.jpg -> 403 SignatureDoesNotMatch"; a failure without a response
    // shows the error kind instead of a status. The strings go into one arg() call, so a "%1"
    // inside an object key is not replaced.
    qInfo().noquote() << QStringLiteral("[OSS] %1 /%2 -> %3%4")
                             .arg(QString::fromLatin1(request.method), request.objectKey,
                                  response ? QString::number(response->statusCode)
                                           : (error ? httpErrorKindName(error->kind) : QString()),
                                  response && response->statusCode >= 300 ? QLatin1Char(' ') + storeErrorCode(response->rawBody)
                                                                          : QString());
    // The error wins even when a response is there too.
    if (error)
        co_return HttpResult::failure(*error);
    co_return HttpResult::success(*response);
}

} // namespace vexo
