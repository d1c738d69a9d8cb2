/*
 * Plays a speech recognition service over websockets handed in by the socket front. A connection
 * passes from handleUpgrade to onNewSocket and then lives in onText, which picks the reply by
 * event name; audio is taken only after a configuration was acknowledged with "success". Speech
 * frames add characters to a connection's pending text, which silence or the end marker moves to
 * its settled text. The fault switches are plain members read when a message is handled, so a
 * change affects connections already open. m_connections owns the Connection objects through raw
 * pointers, while m_heldAcks only borrows them.
 */
#include "tools/gateway/speech_recognition_hub.h"

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/socket_front.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>

namespace vexo::gateway {

namespace {

// The characters synthetic speech is spelled with, one per speech-level frame, in turn.
const QString kSpeechAlphabet = QStringLiteral("今天下午三点开会讨论项目进度和预算安排");
// Silent frames after which the words heard so far are settled.
constexpr int kSettleAfterSilentFrames = 2;

// Reads the bytes as little-endian 16-bit samples and averages their absolute values; an odd last
// byte is ignored. The bytes E8 03 18 FC are 1000 and -1000, so the level is 1000.
int meanLevel(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    // An empty or one-byte frame has no whole sample; returning 0 makes it silence and avoids
    // dividing by zero.
    if (samples == 0)
        return 0;
    // 65536 samples at full negative scale already add up to 2^31, one more than an int holds.
    qint64 sum = 0;
    const auto *data = reinterpret_cast<const uchar *>(pcm.constData());
    // The bytes are read unsigned so the low one cannot smear its sign over the high one; the cast
    // to qint16 then restores the sample's sign.
    for (qsizetype i = 0; i < samples; ++i)
        sum += std::abs(qint16(data[2 * i] | (data[2 * i + 1] << 8)));
    return int(sum / samples);
}

QString pdataOf(const QJsonObject &fields)
{
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

} // namespace

SpeechRecognitionHub::SpeechRecognitionHub(GatewayServer &gateway)
    : QObject(&gateway)
    , m_gateway(gateway)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("vexo-asr"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &SpeechRecognitionHub::onNewSocket);
}

// Signals are cut before abort(), since a disconnected signal would run closeConnection() and
// change the list during this loop. Each Connection takes its socket with it.
SpeechRecognitionHub::~SpeechRecognitionHub()
{
    for (Connection *c : std::as_const(m_connections)) {
        c->socket->disconnect(this);
        c->socket->abort();
        std::unique_ptr<Connection> owned(c);
    }
}

// Follows the same rule as onAudio(): the text's own length is the count of speech frames so far
// and so picks the next character. Levels 800, 0 and 600 give the first two characters; after 19
// speech frames the alphabet starts again.
QString SpeechRecognitionHub::textForFrames(const QList<QByteArray> &frames)
{
    QString text;
    for (const QByteArray &pcm : frames) {
        if (meanLevel(pcm) >= speechLevel)
            text += kSpeechAlphabet.at(text.size() % kSpeechAlphabet.size());
    }
    return text;
}

// Counts the attempt whatever its outcome, then applies an injected refusal before it looks at the
// session, so a test can refuse even a valid client.
void SpeechRecognitionHub::handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket)
{
    ++m_handshakes;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // disconnectFromHost() waits for the written bytes to go out; the disconnected signal then
    // deletes the socket through the connection made above.
    const auto refuse = [socket](int status) {
        const QByteArray reason = status == 401 ? "Unauthorized" : "Refused";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                      + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    };
    if (m_refuseStatus != 0 && m_refuseCount != 0) {
        // A negative count is left alone and keeps refusing. A count of 2 refuses two handshakes
        // and, at 0, lets the third through to the session check.
        if (m_refuseCount > 0)
            --m_refuseCount;
        refuse(m_refuseStatus);
        return;
    }
    if (!sessionUser(m_gateway, request)) {
        refuse(401);
        return;
    }
    m_acceptedHeaders.append(request.headers);
    // The websocket server reads the still unread handshake itself and owns the socket from here.
    socket->disconnect();
    m_server->handleConnection(socket);
    // The handshake may already sit in the socket's buffer with no further data to announce it, so
    // the signal is raised by hand.
    emit socket->readyRead();
}

void SpeechRecognitionHub::onNewSocket()
{
    while (m_server->hasPendingConnections()) {
        auto owned = std::make_unique<Connection>();
        Connection *connection = owned.get();
        connection->socket.reset(m_server->nextPendingConnection());
        QWebSocket *ws = connection->socket.get();
        m_connections.append(owned.release());
        // Both lambdas hold the raw connection pointer. With this object as their context,
        // closeConnection() can remove them in one call before the Connection is freed.
        connect(ws, &QWebSocket::textMessageReceived, this,
                [this, connection](const QString &text) { onText(connection, text); });
        connect(ws, &QWebSocket::disconnected, this, [this, connection] { closeConnection(connection); });
    }
}

void SpeechRecognitionHub::onText(Connection *connection, const QString &text)
{
    // Logged before parsing, so malformed input shows up too. Text that is not a JSON object gives
    // an empty event name and ends in the "unknown event" reply.
    m_rawLog.append(text);
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = frame.value(QStringLiteral("event")).toString();
    const QJsonObject pdata = frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
    m_requestLog.append(event);
    if (event == QLatin1String("REQ_ASR_CONFIG")) {
        // Stored before the faults below, so a connection whose configuration is refused or held
        // can still receive sendVadTimeout().
        connection->vadEnabled = pdata.value(QStringLiteral("vadTimeoutEnabled")).toBool();
        if (!m_configError.isEmpty()) {
            send(connection, "BACK_ERROR", pdataOf({{QStringLiteral("errorMessage"), m_configError}}));
            return;
        }
        if (m_holdAcks) {
            // The connection stays unconfigured while it waits, so audio sent meanwhile is
            // answered with "not configured".
            m_heldAcks.append(connection);
            return;
        }
        acknowledge(connection);
    } else if (event == QLatin1String("REQ_ASR_AUDIO_DATA")) {
        if (!connection->configured) {
            send(connection, "BACK_ERROR", pdataOf({{QStringLiteral("errorMessage"), QStringLiteral("not configured")}}));
            return;
        }
        const QByteArray pcm = QByteArray::fromBase64(pdata.value(QStringLiteral("audioData")).toString().toLatin1());
        onAudio(connection, pcm, pdata.value(QStringLiteral("isEnd")).toBool());
    } else if (event == QLatin1String("REQ_HEARTBEAT")) {
        send(connection, "BACK_HEARTBEAT", QStringLiteral("{}"));
    } else {
        send(connection, "BACK_ERROR", pdataOf({{QStringLiteral("errorMessage"), QStringLiteral("unknown event")}}));
    }
}

void SpeechRecognitionHub::acknowledge(Connection *connection)
{
    // The status is read now, so a held acknowledgement reports the one set at release. Any status
    // but "success" also keeps audio refused.
    connection->configured = m_ackStatus == QLatin1String("success");
    send(connection, "BACK_ASR_CONFIG_ACK",
         pdataOf({{QStringLiteral("status"), m_ackStatus}, {QStringLiteral("message"), QStringLiteral("ok")}}));
}

// Two speech frames send one and then two pending characters; the first silent frame sends
// nothing, the second moves both to the settled text and sends that, and further silence is quiet
// again.
void SpeechRecognitionHub::onAudio(Connection *connection, const QByteArray &pcm, bool isEnd)
{
    // Samples carried by the end marker are neither measured nor counted.
    if (isEnd) {
        if (m_holdFinal) {
            connection->finalHeld = true;
            return;
        }
        sendFinal(connection);
        return;
    }
    ++m_audioFrames;
    const bool speech = meanLevel(pcm) >= speechLevel;
    if (speech) {
        connection->silentRun = 0;
        // produced is not reset when text settles, so the next word goes on through the alphabet
        // instead of starting over.
        connection->pending += kSpeechAlphabet.at(connection->produced++ % kSpeechAlphabet.size());
    } else if (++connection->silentRun == kSettleAfterSilentFrames && !connection->pending.isEmpty()) {
        connection->settled += std::exchange(connection->pending, QString());
    } else {
        return; // nothing new to say
    }
    send(connection, "RESP_ASR_RESULT",
         pdataOf({{QStringLiteral("fixedText"), connection->settled},
                  {QStringLiteral("tmpText"), connection->pending},
                  {QStringLiteral("text"), connection->settled + connection->pending},
                  {QStringLiteral("isEnd"), false}}));
}

void SpeechRecognitionHub::sendFinal(Connection *connection)
{
    // Only the text state is closed here: the connection stays open, and later audio is appended
    // after this settled text.
    connection->finalHeld = false;
    connection->settled += std::exchange(connection->pending, QString());
    send(connection, "RESP_ASR_RESULT",
         pdataOf({{QStringLiteral("fixedText"), connection->settled},
                  {QStringLiteral("tmpText"), QString()},
                  {QStringLiteral("text"), connection->settled},
                  {QStringLiteral("isEnd"), true}}));
}

void SpeechRecognitionHub::send(Connection *connection, const char *event, const QString &pdataJson)
{
    // Both places are filled by one arg() call, so a "%1" inside the payload stays as it is.
    // pdataJson is pasted in unescaped and must be valid JSON.
    const QString text = QStringLiteral("{\"event\":\"%1\",\"payload\":{\"pdata\":%2}}").arg(QLatin1String(event), pdataJson);
    connection->socket->sendTextMessage(text);
}

void SpeechRecognitionHub::refuseHandshakes(int status, int count)
{
    m_refuseStatus = status;
    m_refuseCount = status == 0 ? 0 : count;
}

void SpeechRecognitionHub::setHoldAcks(bool hold)
{
    m_holdAcks = hold;
    if (!hold)
        releaseHeldAcks();
}

void SpeechRecognitionHub::releaseHeldAcks()
{
    // The list is emptied before the replies go out. m_holdAcks is untouched, so after a direct
    // call later configurations are still held.
    for (Connection *connection : std::exchange(m_heldAcks, {})) {
        if (m_connections.contains(connection))
            acknowledge(connection);
    }
}

void SpeechRecognitionHub::releaseHeldFinals()
{
    for (Connection *connection : std::as_const(m_connections)) {
        if (connection->finalHeld)
            sendFinal(connection);
    }
}

void SpeechRecognitionHub::sendVadTimeout()
{
    for (Connection *connection : std::as_const(m_connections)) {
        if (connection->vadEnabled)
            send(connection, "RESP_VAD_TIMEOUT", QStringLiteral("{}"));
    }
}

void SpeechRecognitionHub::sendError(const QString &message)
{
    for (Connection *connection : std::as_const(m_connections))
        send(connection, "BACK_ERROR", pdataOf({{QStringLiteral("errorMessage"), message}}));
}

void SpeechRecognitionHub::sendRaw(const QString &text)
{
    for (Connection *connection : std::as_const(m_connections))
        connection->socket->sendTextMessage(text);
}

void SpeechRecognitionHub::dropAll()
{
    // A copy is walked because closeConnection() shrinks the list. If abort() has already
    // triggered it, the second call finds nothing to remove and returns without touching the freed
    // Connection.
    const QList<Connection *> open = m_connections;
    for (Connection *connection : open) {
        connection->socket->abort();
        closeConnection(connection);
    }
}

void SpeechRecognitionHub::closeConnection(Connection *connection)
{
    // Being in the list marks a connection as alive, so a repeated call stops here before it
    // dereferences anything.
    if (!m_connections.removeOne(connection))
        return;
    m_heldAcks.removeAll(connection);
    connection->socket->disconnect(this);
    // The socket may be inside its own signal; let it finish before it goes.
    connection->socket.release()->deleteLater();
    std::unique_ptr<Connection> owned(connection);
}

} // namespace vexo::gateway
