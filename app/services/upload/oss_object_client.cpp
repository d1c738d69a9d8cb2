#include "services/upload/oss_object_client.h"

#include "network/extra_trust.h"
#include "network/http_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>

#include <memory>

namespace vexo {

namespace {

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
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Code"))
            return reader.readElementText();
    }
    return {};
}

} // namespace

OssObjectClient::OssObjectClient(std::optional<QUrl> endpointOverride)
    : m_endpointOverride(std::move(endpointOverride))
    , m_tls(extraTrustConfiguration())
{
    m_config.connectTimeoutMs = kConnectTimeoutMs;
    m_config.sendTimeoutMs = kSendTimeoutMs;
    m_config.receiveTimeoutMs = kReceiveTimeoutMs;
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

std::optional<QUrl> OssObjectClient::endpointOverrideFromEnvironment()
{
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
        url.setHost(request.bucket + QLatin1Char('.') + host);
        url.setPath(QLatin1Char('/') + request.objectKey);
    }
    if (!request.subresources.isEmpty())
        url.setQuery(queryText(request.subresources), QUrl::StrictMode);
    return url;
}

QCoro::Task<HttpResult> OssObjectClient::send(QString host, OssRequest request, QByteArray body, CancelTokenPtr cancel,
                                              Progress onProgress)
{
    if (cancel && cancel->isCancelled())
        co_return HttpResult::failure(HttpError{HttpErrorKind::cancelled, cancel->reason(), {}, std::nullopt});
    QNetworkRequest wire(urlFor(host, request));
    if (m_tls)
        wire.setSslConfiguration(*m_tls);
    for (const auto &[name, value] : request.headers)
        wire.setRawHeader(name.toLatin1(), value.toUtf8());
    wire.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // The coroutine may end inside the reply's own finished(): it is disposed of, never deleted.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        // A custom HEAD would wait for the body its Content-Length announces.
        request.method == "HEAD" ? m_network.head(wire) : m_network.sendCustomRequest(wire, request.method, body),
        &disposeReply);
    TransferGuard guard(reply.get(), m_config, m_config.receiveTimeoutMs, cancel);
    if (onProgress) {
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                         [onProgress](qint64 sent, qint64 total) {
                             // Qt ends an upload with (0, 0), which would set a bar back to nothing.
                             if (sent > 0 || total > 0)
                                 onProgress(sent, total);
                         });
    }
    if (!reply->isFinished())
        co_await FinishedAwaiter(reply.get());

    std::optional<HttpResponse> response;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        response = readResponseHead(reply.get());
        if (!guard.abortError())
            response->rawBody = reply->readAll();
    }
    std::optional<HttpError> error = guard.abortError();
    if (!error)
        error = errorForReply(reply.get(), response);
    qInfo().noquote() << QStringLiteral("[OSS] %1 /%2 -> %3%4")
                             .arg(QString::fromLatin1(request.method), request.objectKey,
                                  response ? QString::number(response->statusCode)
                                           : (error ? httpErrorKindName(error->kind) : QString()),
                                  response && response->statusCode >= 300 ? QLatin1Char(' ') + storeErrorCode(response->rawBody)
                                                                          : QString());
    if (error)
        co_return HttpResult::failure(*error);
    co_return HttpResult::success(*response);
}

} // namespace vexo
