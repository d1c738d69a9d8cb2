/*
 * Obtains a push channel from the gateway and keeps one streaming connection open to it.
 * requestChannel posts for a URI, stores it in m_channel and calls listen, which opens the
 * connection; onReadable cuts the stream into lines and hands each payload to the receiver. When
 * the connection ends, onEnded either starts the retry timer, which leads back to listen, or gives
 * the channel up and reports it lost. m_delivery marks the current connection, and signals from
 * other replies are ignored by comparing with it.
 */
#include "host/gateway_push_source.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vexo::host {

namespace {
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}
} // namespace

GatewayPushSource::GatewayPushSource(QUrl serviceBase, QObject *parent)
    : QObject(parent), m_base(std::move(serviceBase))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &GatewayPushSource::listen);
}

GatewayPushSource::~GatewayPushSource()
{
    if (m_delivery)
        m_delivery->abort();
}

std::shared_ptr<GatewayPushSource> GatewayPushSource::fromEnvironment()
{
    // An unset variable gives an empty URL and so no source; so does "localhost:8080", where
    // "localhost" is read as the scheme.
    const QUrl base(qEnvironmentVariable("VEXO_GATEWAY_URL"));
    if (!isWebAddress(base))
        return nullptr;
    return std::make_shared<GatewayPushSource>(base);
}

void GatewayPushSource::setReceiver(Receiver receiver)
{
    m_receiver = std::move(receiver);
}

void GatewayPushSource::requestChannel(std::function<void(QString)> onCreated, std::function<void(QString)> onFailed)
{
    QUrl url = m_base;
    url.setPath(kChannelsPath);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(15'000);
    QNetworkReply *reply = m_network.post(request, QByteArrayLiteral("{}"));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, onCreated = std::move(onCreated), onFailed = std::move(onFailed)] {
                reply->deleteLater();
                const QString prefix = QStringLiteral("CreateChannelAsync failed: ");
                if (reply->error() != QNetworkReply::NoError) {
                    onFailed(prefix + reply->errorString());
                    return;
                }
                const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
                const QUrl channel(answer.object().value(QStringLiteral("channelUri")).toString());
                // Also catches an answer that is not JSON or lacks "channelUri", since both give
                // an empty URL here.
                if (!isWebAddress(channel)) {
                    onFailed(prefix + QStringLiteral("the push service gave no channel"));
                    return;
                }
                // A fresh channel replaces the old one, whose connection then ends.
                m_channel = channel;
                m_retryMs = kFirstRetryMs;
                m_retry.stop();
                // m_delivery is cleared before the abort so that onEnded takes the old reply for a
                // stranger and starts no retry. It must also be empty for listen to open the new
                // connection.
                if (m_delivery) {
                    QNetworkReply *old = m_delivery;
                    m_delivery = nullptr;
                    old->abort();
                }
                listen();
                onCreated(channel.toString());
            });
}

void GatewayPushSource::listen()
{
    if (!m_channel.isValid() || m_delivery)
        return;
    // Drops a half line left by the previous connection, which would otherwise be joined to the
    // first line of this one.
    m_buffer.clear();
    // No transfer timeout is set, unlike in requestChannel: a quiet channel may send nothing for a
    // long time.
    QNetworkRequest request(m_channel);
    request.setRawHeader("Accept", "application/x-ndjson");
    QNetworkReply *reply = m_network.get(request);
    m_delivery = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != m_delivery || m_connected)
            return;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            m_connected = true;
            m_retryMs = kFirstRetryMs;
            emit connected();
        }
    });
    connect(reply, &QIODevice::readyRead, this, &GatewayPushSource::onReadable);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onEnded(reply); });
}

void GatewayPushSource::onReadable()
{
    QNetworkReply *reply = m_delivery;
    if (!reply)
        return;
    m_buffer += reply->readAll();
    qsizetype end = 0;
    // Chunks need not end at a line's end: after a full line followed by {"pay, the line is
    // delivered and the rest waits in m_buffer for more data.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument delivery = QJsonDocument::fromJson(line, &error);
        const QJsonValue payload = delivery.object().value(QStringLiteral("payload"));
        if (error.error != QJsonParseError::NoError || !payload.isString()) {
            fail(QStringLiteral("PushReceived failed: an unreadable delivery"));
            continue;
        }
        if (m_receiver.push)
            m_receiver.push(payload.toString().toUtf8());
    }
    // Measures only the unfinished rest, as whole lines are already taken out. The abort ends in
    // onEnded as a cancelled operation, so the failure is not reported twice, and the retry
    // follows.
    if (m_buffer.size() > kMaxLineBytes) {
        m_buffer.clear();
        fail(QStringLiteral("PushReceived failed: a delivery past its size limit"));
        reply->abort();
    }
}

void GatewayPushSource::onEnded(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_delivery)
        return;
    m_delivery = nullptr;
    m_connected = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No retry is started here; with m_channel empty, listen does nothing until requestChannel
    // brings a new URI. A connection that got no answer at all has status 0 and goes on to the
    // retry below.
    if (status == 404 || status == 410) {
        // The service forgot the channel (it restarted, say): only a fresh channel helps.
        m_channel = QUrl();
        fail(QStringLiteral("PushReceived failed: the push channel is no longer known"));
        if (m_receiver.channelLost)
            m_receiver.channelLost();
        return;
    }
    if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError)
        fail(QStringLiteral("PushReceived failed: ") + reply->errorString());
    // Repeated failures wait 1, 2, 4, 8, 16 and then 30 seconds each time; an orderly end by the
    // server also reconnects, without an error report.
    m_retry.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, kMaxRetryMs);
}

void GatewayPushSource::fail(const QString &failure)
{
    if (m_receiver.error)
        m_receiver.error(failure);
}

} // namespace vexo::host
