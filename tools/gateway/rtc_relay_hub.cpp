/*
 * Turns upgraded sockets into channel members and cuts their microphone stream into utterances by
 * loudness. handleUpgrade checks the credentials, queues the chat id and passes the socket to a
 * WebSocket server that never listens itself; onNewSocket takes an id from that queue after the
 * handshake. From then on onAudio drives the member's counters and reports to the translation hub,
 * and endUtterance closes a stretch.
 */
#include "tools/gateway/rtc_relay_hub.h"

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/socket_front.h"
#include "tools/gateway/speech_synthesis_hub.h"
#include "tools/gateway/translation_hub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>

namespace vexo::gateway {

namespace {

QString relayEvent(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// 16000 / 50 = 320 samples of two bytes, so 640 bytes; the 20 ms steps in onAudio rely on this
// size.
constexpr qsizetype kBlockBytes = RtcRelayHub::micSampleRate / 50 * 2; // 20 ms

double blockLevel(const char *data, qsizetype bytes)
{
    double sum = 0;
    const qsizetype samples = bytes / 2;
    for (qsizetype i = 0; i < samples; ++i) {
        // Going through quint8 stops a negative low byte from sign-extending over the high one:
        // 0x80 0x01 gives 384.
        const auto sample = qint16(quint16(quint8(data[2 * i])) | (quint16(quint8(data[2 * i + 1])) << 8));
        sum += double(sample) * double(sample);
    }
    return samples ? std::sqrt(sum / double(samples)) : 0.0;
}

} // namespace

RtcRelayHub::RtcRelayHub(GatewayServer &gateway, TranslationHub &translation)
    : QObject(&gateway)
    , m_gateway(gateway)
    , m_translation(translation)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("vexo-rtc"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &RtcRelayHub::onNewSocket);
}

RtcRelayHub::~RtcRelayHub()
{
    // Signals are cut before abort(), since closeConnection would otherwise edit m_connections
    // during this loop and schedule a second deletion.
    for (QWebSocket *socket : std::as_const(m_connections)) {
        socket->disconnect(this);
        socket->abort();
        std::unique_ptr<QWebSocket> owned(socket);
    }
}

void RtcRelayHub::handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
    const TranslationHub::Chat *chat = m_translation.chatForChannel(query.queryItemValue(QStringLiteral("channelId")),
        query.queryItemValue(QStringLiteral("userId")), query.queryItemValue(QStringLiteral("token")));
    if (!chat) {
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    m_pendingChats.append(chat->chatId);
    // Also drops the deleteLater link made above, as the WebSocket side now manages the socket.
    socket->disconnect();
    m_server->handleConnection(socket);
    // The front merely peeked at the request, so its bytes are still buffered; this signal makes
    // the server read them without waiting for more data.
    emit socket->readyRead();
}

void RtcRelayHub::onNewSocket()
{
    while (m_server->hasPendingConnections()) {
        QWebSocket *socket = m_server->nextPendingConnection();
        const QString chatId = m_pendingChats.isEmpty() ? QString() : m_pendingChats.takeFirst();
        m_connections.append(socket);
        // Connected ahead of the refusal check so that a refused socket, which never becomes a
        // member, is still released.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { closeConnection(socket); });
        if (m_refuseCode != 0) {
            socket->sendTextMessage(relayEvent({ { QStringLiteral("type"), QStringLiteral("error") }, { QStringLiteral("code"), m_refuseCode },
                { QStringLiteral("message"), QStringLiteral("join refused") } }));
            socket->close();
            continue;
        }
        m_members.insert(socket, Member { chatId });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &pcm) { onAudio(socket, pcm); });
        if (!m_silentJoin)
            socket->sendTextMessage(relayEvent({ { QStringLiteral("type"), QStringLiteral("joined") } }));
    }
}

void RtcRelayHub::onAudio(QWebSocket *socket, const QByteArray &pcm)
{
    auto it = m_members.find(socket);
    if (it == m_members.end())
        return;
    Member &member = *it;
    m_micBytes += pcm.size();
    member.carry.append(pcm);
    qsizetype at = 0;
    // Frames need not align with blocks: 1000 bytes yield one block and leave 360 in carry for the
    // next frame.
    for (; at + kBlockBytes <= member.carry.size(); at += kBlockBytes) {
        const bool loud = blockLevel(member.carry.constData() + at, kBlockBytes) >= speechLevel;
        if (loud) {
            member.speaking = true;
            member.heardMs += 20;
            member.sinceInterimMs += 20;
            member.quietMs = 0;
            // Loud blocks alone advance this, so 40 of them (800 ms) trigger an interim. It is
            // numbered m_utterances + 1 because the count rises at the end.
            if (member.sinceInterimMs >= interimEveryMs) {
                member.sinceInterimMs = 0;
                m_translation.sendUtterance(member.chatId,
                    QStringLiteral("utterance %1 …").arg(m_utterances + 1), false);
            }
        } else if (member.speaking) {
            member.quietMs += 20;
            // Takes 25 quiet blocks in a row (500 ms), as a loud one resets quietMs.
            if (member.quietMs >= silenceEndsMs)
                endUtterance(socket, member);
        }
    }
    member.carry.remove(0, at);
}

void RtcRelayHub::endUtterance(QWebSocket *socket, Member &member)
{
    ++m_utterances;
    // heardMs leaves out pauses: 60 loud blocks give 1200 ms, shown as 1.2 s.
    const QString line = QStringLiteral("utterance %1 (%2 s)").arg(m_utterances).arg(double(member.heardMs) / 1000.0, 0, 'f', 1);
    m_translation.sendUtterance(member.chatId, line, true);
    // The remote side "speaks" the translation back into the channel.
    const QByteArray remote = SpeechSynthesisHub::pcmForText(QStringLiteral("translated"));
    for (qsizetype at = 0; at < remote.size(); at += 4800)
        socket->sendBinaryMessage(remote.mid(at, 4800));
    member.speaking = false;
    member.heardMs = member.quietMs = member.sinceInterimMs = 0;
}

void RtcRelayHub::dropAll()
{
    // Iterates over a copy because abort() can lead to closeConnection, which removes from
    // m_connections.
    const QList<QWebSocket *> open = m_connections;
    for (QWebSocket *socket : open)
        socket->abort();
}

void RtcRelayHub::closeConnection(QWebSocket *socket)
{
    // A repeated call for the same socket stops here. Deletion is deferred below because this runs
    // inside the socket's own signal.
    if (!m_connections.removeOne(socket))
        return;
    m_members.remove(socket);
    socket->disconnect(this);
    socket->deleteLater();
}

} // namespace vexo::gateway
