#pragma once

#include <QHash>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace vexo::gateway {

// The desktop push service: channels handed out to push clients, each with its long-lived
// delivery connections. A delivery is one JSON line {"payload": text}; one that finds no open
// connection waits (the newest few only) for the channel's next connection.
class PushChannelState
{
public:
    static constexpr int kHeldPerChannel = 8;
    static inline const QString kPathPrefix = QStringLiteral("/wns/v1/channels/");

    // A fresh, unguessable channel id.
    QString create();
    [[nodiscard]] bool exists(const QString &id) const { return m_channels.contains(id); }
    // The id of a channel URI this service handed out, or empty.
    [[nodiscard]] QString idOf(const QString &channelUri) const;
    // Takes the connection and hands it what waited.
    void open(const QString &id, std::shared_ptr<QHttpServerResponder> responder, QTcpSocket *socket);
    // Connections reached; 0 when the payload waits or the channel is unknown.
    int deliver(const QString &id, const QByteArray &payload);
    // Ends every delivery connection.
    int closeAll();
    [[nodiscard]] int openCount(const QString &id);

private:
    struct Connection
    {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };
    struct Channel
    {
        QList<Connection> connections;
        QList<QByteArray> held;
    };
    static void prune(Channel &channel);

    QHash<QString, Channel> m_channels;
};

} // namespace vexo::gateway
