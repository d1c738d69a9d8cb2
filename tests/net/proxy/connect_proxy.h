/*
 * Collects each client's request head, notes the CONNECT target and then answers 403 or links the
 * client to that target. The state of a connection lives in dynamic properties on its socket: the
 * head so far and whether it is already a tunnel. The upstream socket is a child of the client
 * socket, which deletes itself on disconnect, so the pair goes together. All steps run from
 * signals, so the owning thread needs a running event loop.
 */
#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace vexo::test {

// A forward proxy on 127.0.0.1 that records the target of every CONNECT and either refuses it
// (403, as a proxy that denies the connection) or tunnels it to the target.
class ConnectProxy : public QObject
{
public:
    enum class Mode
    {
        refuse,
        tunnel
    };

    explicit ConnectProxy(Mode mode)
        : m_mode(mode)
    {
        // No port is given, so the system picks a free one, which port() then reports.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting clients, so the queue is drained.
            while (QTcpSocket *client = m_server.nextPendingConnection())
                serve(client);
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // "host:port" of every CONNECT received, in order.
    [[nodiscard]] const QStringList &targets() const { return m_targets; }

private:
    void serve(QTcpSocket *client)
    {
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
            // From here on tunnel() does the reading; without this return the handler would
            // swallow tunnelled bytes as a request head.
            if (client->property("tunnelled").toBool())
                return;
            // readAll empties the socket, so a head that arrives in pieces is kept in the property
            // until its blank line is seen.
            QByteArray head = client->property("head").toByteArray() + client->readAll();
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0) {
                client->setProperty("head", head);
                return;
            }
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            if (requestLine.size() < 2 || requestLine[0] != "CONNECT") {
                client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            const QString target = QString::fromLatin1(requestLine[1]);
            // Recorded before the mode is looked at, so refused targets count too.
            m_targets.append(target);
            if (m_mode == Mode::refuse) {
                client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            // Set before the upstream connects, so bytes arriving meanwhile stay in the client's
            // buffer.
            client->setProperty("tunnelled", true);
            // The 4 skips the blank line's "\r\n\r\n"; what follows already belongs to the tunnel.
            tunnel(client, target, head.mid(end + 4));
        });
    }

    void tunnel(QTcpSocket *client, const QString &target, const QByteArray &early)
    {
        const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
        QPointer<QTcpSocket> upstream = new QTcpSocket(client); // owned by the client connection
        upstream->setProxy(QNetworkProxy::NoProxy);
        // The 200 goes out once the target is reached. Early bytes are then sent before those
        // still waiting in the client, which keeps the stream in order.
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!early.isEmpty())
                upstream->write(early);
            QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
            // These bytes came before the forwarding handler existed and would otherwise sit there
            // until more data arrived.
            if (client->bytesAvailable() > 0)
                upstream->write(client->readAll());
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        // Either end closing closes the other.
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        upstream->connectToHost(target.left(colon), quint16(target.mid(colon + 1).toUInt()));
    }

    Mode m_mode;
    QTcpServer m_server;
    QStringList m_targets;
};

} // namespace vexo::test
