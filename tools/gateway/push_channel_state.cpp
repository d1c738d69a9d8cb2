/*
 * Maps each channel id to its open connections and its held payloads. A delivery goes to every
 * live connection or, when there is none, into the held list, which the next open call writes out.
 * Dead connections are dropped by prune just before connections are used or counted.
 */
#include "tools/gateway/push_channel_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace vexo::gateway {

namespace {
QByteArray line(const QByteArray &payload)
{
    return QJsonDocument(QJsonObject{{"payload", QString::fromUtf8(payload)}}).toJson(QJsonDocument::Compact) + '\n';
}
} // namespace

QString PushChannelState::create()
{
    QString id = QUuid::createUuid().toString(QUuid::Id128);
    m_channels.insert(id, {});
    return id;
}

// Only the path is compared, so the URI's host and query play no part.
QString PushChannelState::idOf(const QString &channelUri) const
{
    const QString path = QUrl(channelUri).path();
    if (!path.startsWith(kPathPrefix))
        return {};
    const QString id = path.mid(kPathPrefix.size());
    return m_channels.contains(id) ? id : QString();
}

void PushChannelState::prune(Channel &channel)
{
    channel.connections.removeIf([](const Connection &c) { return !c.socket || !c.socket->isOpen(); });
}

void PushChannelState::open(const QString &id, std::shared_ptr<QHttpServerResponder> responder, QTcpSocket *socket)
{
    Channel &channel = m_channels[id];
    // The exchange empties the held list as it is read, so each payload goes out once, oldest
    // first, before the connection joins the channel.
    for (const QByteArray &payload : std::exchange(channel.held, {}))
        responder->writeBody(line(payload));
    channel.connections.append({std::move(responder), socket});
}

int PushChannelState::deliver(const QString &id, const QByteArray &payload)
{
    const auto found = m_channels.find(id);
    if (found == m_channels.end())
        return 0;
    Channel &channel = *found;
    prune(channel);
    for (const Connection &connection : std::as_const(channel.connections))
        connection.responder->writeBody(line(payload));
    if (channel.connections.isEmpty()) {
        channel.held.append(payload);
        // With eight payloads held, a ninth pushes out the oldest.
        while (channel.held.size() > kHeldPerChannel)
            channel.held.removeFirst();
    }
    return int(channel.connections.size());
}

int PushChannelState::closeAll()
{
    int closed = 0;
    for (Channel &channel : m_channels) {
        prune(channel);
        // The prune just before leaves only connections with a live socket, which this dereference
        // needs.
        for (const Connection &connection : std::as_const(channel.connections))
            connection.socket->disconnectFromHost();
        closed += int(channel.connections.size());
        channel.connections.clear();
    }
    return closed;
}

int PushChannelState::openCount(const QString &id)
{
    const auto found = m_channels.find(id);
    if (found == m_channels.end())
        return 0;
    prune(*found);
    return int(found->connections.size());
}

} // namespace vexo::gateway
