#pragma once

#include "host/desktop_push_channel.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkReply;

namespace vexo::host {

// The push source of a Linux desktop: the gateway's push service hands out the channel URI, and a
// long-lived connection to that URI carries the pushes, one JSON line {"payload": text} each. A
// dropped connection is opened again after a back-off; a channel the service no longer knows is
// reported, and the receiver asks for a fresh one. Lives on the UI thread and answers there.
class GatewayPushSource : public QObject, public PushChannelSource
{
    Q_OBJECT

public:
    static constexpr int kFirstRetryMs = 1'000;
    static constexpr int kMaxRetryMs = 30'000;
    // A delivery line longer than this ends the connection: no push is that large.
    static constexpr qsizetype kMaxLineBytes = 1 << 20;
    static inline const QString kChannelsPath = QStringLiteral("/wns/v1/channels");

    explicit GatewayPushSource(QUrl serviceBase, QObject *parent = nullptr);
    ~GatewayPushSource() override;

    // The source of the gateway named by the run's environment (VEXO_GATEWAY_URL), or none.
    [[nodiscard]] static std::shared_ptr<GatewayPushSource> fromEnvironment();

    void requestChannel(std::function<void(QString uri)> onCreated, std::function<void(QString failure)> onFailed) override;
    void setReceiver(Receiver receiver) override;

    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] const QUrl &channelUri() const { return m_channel; }

signals:
    // The delivery connection answered and is open.
    void connected();

private:
    void listen();
    void onReadable();
    void onEnded(QNetworkReply *reply);
    void fail(const QString &failure);

    QNetworkAccessManager m_network;
    QUrl m_base;
    QUrl m_channel;
    QPointer<QNetworkReply> m_delivery;
    QByteArray m_buffer;
    QTimer m_retry;
    int m_retryMs = kFirstRetryMs;
    bool m_connected = false;
    Receiver m_receiver;
};

} // namespace vexo::host
