#include "tools/gateway/speech_synthesis_hub.h"

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/socket_front.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>
#include <cmath>
#include <numbers>

namespace vexo::gateway {

namespace {

QString synthesisFrame(const char *event, const QJsonObject &pdata)
{
    const QJsonObject frame { { QStringLiteral("event"), QLatin1String(event) },
        { QStringLiteral("payload"), QJsonObject { { QStringLiteral("pdata"), pdata } } } };
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

QString flagFrame(const char *flag)
{
    return synthesisFrame("BACK_COMMON_TTS_FLAG", { { QStringLiteral("finishFlag"), QLatin1String(flag) } });
}

} // namespace

SpeechSynthesisHub::SpeechSynthesisHub(GatewayServer &gateway)
    : QObject(&gateway)
    , m_gateway(gateway)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("vexo-tts"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &SpeechSynthesisHub::onNewSocket);
}

SpeechSynthesisHub::~SpeechSynthesisHub()
{
    for (QWebSocket *socket : std::as_const(m_connections)) {
        socket->disconnect(this);
        socket->abort();
        std::unique_ptr<QWebSocket> owned(socket);
    }
}

QByteArray SpeechSynthesisHub::pcmForText(const QString &text)
{
    QByteArray pcm;
    pcm.reserve(text.size() * bytesPerCharacter);
    for (const QChar c : text) {
        const double frequency = 220.0 + (c.unicode() % 24) * 20.0;
        for (qsizetype i = 0; i < bytesPerCharacter / 2; ++i) {
            const auto sample = qint16(std::lround(6000 * std::sin(2 * std::numbers::pi * frequency * double(i) / 24000.0)));
            pcm.append(char(sample & 0xff));
            pcm.append(char((sample >> 8) & 0xff));
        }
    }
    return pcm;
}

void SpeechSynthesisHub::handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket)
{
    ++m_handshakes;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!sessionUser(m_gateway, request)) {
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    m_targets.append(request.target);
    m_deviceHeaders.append(request.header("x-device-id"));
    // The websocket server reads the still unread handshake itself and owns the socket from here.
    socket->disconnect();
    m_server->handleConnection(socket);
    emit socket->readyRead();
}

void SpeechSynthesisHub::onNewSocket()
{
    while (m_server->hasPendingConnections()) {
        QWebSocket *socket = m_server->nextPendingConnection();
        m_connections.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { closeConnection(socket); });
    }
}

void SpeechSynthesisHub::onText(QWebSocket *socket, const QString &text)
{
    m_rawLog.append(text);
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = frame.value(QStringLiteral("event")).toString();
    const QJsonObject pdata = frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
    if (event == QLatin1String("REQ_HEARTBEAT")) {
        socket->sendTextMessage(synthesisFrame("BACK_HEARTBEAT", {}));
        return;
    }
    const QString words = pdata.value(QStringLiteral("text")).toString();
    if (event != QLatin1String("REQ_TTS_TEXT") || words.trimmed().isEmpty() || pdata.value(QStringLiteral("isEnd")).toInt() != 1
        || !pdata.value(QStringLiteral("platform")).isDouble()) {
        socket->sendTextMessage(synthesisFrame("BACK_ERROR", { { QStringLiteral("errorMessage"), QStringLiteral("bad request") } }));
        return;
    }
    if (!m_requestError.isEmpty()) {
        socket->sendTextMessage(synthesisFrame("BACK_ERROR", { { QStringLiteral("errorMessage"), m_requestError } }));
        return;
    }
    speak(socket, words);
}

void SpeechSynthesisHub::speak(QWebSocket *socket, const QString &text)
{
    socket->sendTextMessage(flagFrame("START"));
    if (!m_silent) {
        const QByteArray pcm = pcmForText(text);
        m_firstAudioSentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        for (qsizetype at = 0; at < pcm.size(); at += frameBytes)
            socket->sendBinaryMessage(pcm.mid(at, frameBytes));
    }
    if (m_holdFinish) {
        m_heldFinish.append(socket);
        return;
    }
    socket->sendTextMessage(flagFrame("FINISH"));
}

void SpeechSynthesisHub::setHoldFinish(bool hold)
{
    m_holdFinish = hold;
    if (hold)
        return;
    for (QWebSocket *socket : std::exchange(m_heldFinish, {})) {
        if (m_connections.contains(socket))
            socket->sendTextMessage(flagFrame("FINISH"));
    }
}

void SpeechSynthesisHub::closeAll()
{
    const QList<QWebSocket *> open = m_connections;
    for (QWebSocket *socket : open)
        socket->close(); // a clean close; the socket leaves the list once it is closed
}

void SpeechSynthesisHub::closeConnection(QWebSocket *socket)
{
    if (!m_connections.removeOne(socket))
        return;
    m_heldFinish.removeAll(socket);
    socket->disconnect(this);
    socket->deleteLater(); // it may be inside its own signal
}

} // namespace vexo::gateway
