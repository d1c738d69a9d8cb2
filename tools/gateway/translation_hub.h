#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vexo::gateway {

class GatewayServer;
struct UpgradeRequest;

// The stand-in's face-to-face translation behind "/quarnasst-translate/translate": a
// "REQ_ASR_TRANSLATE_CONFIG" opens a chat and is answered with "BACK_CHAT_ID" and the RTC channel's
// credentials; "REQ_TRANSLATE_STOP" closes it with "BACK_TRANSLATE_STOP_ACK"; heartbeats are
// answered. Results ("BACK_ASR_TEXT") come from the RTC relay's utterances or from tests.
// Handshakes need a session the gateway issued, and the "userId" of the query must be its user.
// Gateway thread.
class TranslationHub : public QObject
{
    Q_OBJECT

public:
    struct Chat
    {
        QString chatId;
        QString sourceLanguage;
        QString targetLanguage;
        QString channelId;
        QString rtcUserId;
        QString rtcToken;
        QWebSocket *socket = nullptr;
    };

    explicit TranslationHub(GatewayServer &gateway);
    ~TranslationHub() override;

    void handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket);

    // The open chat of an RTC channel whose token matches; null otherwise.
    [[nodiscard]] const Chat *chatForChannel(const QString &channelId, const QString &rtcUserId, const QString &token) const;
    // Sends an utterance of the chat: the source text and a made-up translation.
    void sendUtterance(const QString &chatId, const QString &text, bool final);
    // Sends a raw "BACK_ASR_TEXT" pdata (JSON text) to the chat's socket.
    void sendAsrPdata(const QString &chatId, const QByteArray &pdataJson);

    // Faults.
    // The next configurations are never answered.
    void setHoldChatId(bool hold) { m_holdChatId = hold; }
    // The next chat ids come without RTC information.
    void setWithoutRtc(bool without) { m_withoutRtc = without; }
    // The next stop is never acknowledged.
    void setHoldStopAck(bool hold) { m_holdStopAck = hold; }
    // Sends "BACK_ERROR" to every open socket.
    void sendError(const QString &message, bool retryable);
    // Sends a frame as it stands to every open socket (text, or binary when `binary`).
    void sendRawFrame(const QByteArray &frame, bool binary = false);
    void closeAll();

    [[nodiscard]] int openConnectionCount() const { return int(m_connections.size()); }
    [[nodiscard]] int handshakeCount() const { return m_handshakes; }
    [[nodiscard]] const QList<QByteArray> &acceptedTargets() const { return m_targets; }
    [[nodiscard]] const QStringList &rawLog() const { return m_rawLog; }
    [[nodiscard]] const QList<Chat> &chats() const { return m_chats; }
    [[nodiscard]] QString lastChatId() const { return m_chats.isEmpty() ? QString() : m_chats.last().chatId; }

private:
    void onNewSocket();
    void onText(QWebSocket *socket, const QString &text);
    void closeConnection(QWebSocket *socket);
    Chat *chat(const QString &chatId);

    GatewayServer &m_gateway;
    std::unique_ptr<QWebSocketServer> m_server;
    QList<QWebSocket *> m_connections; // owned; deleted on close
    QList<Chat> m_chats;
    QStringList m_pendingUsers; // the user of each handshake, in the order the sockets arrive
    QHash<QWebSocket *, QString> m_userOf;
    int m_handshakes = 0;
    QList<QByteArray> m_targets;
    QStringList m_rawLog;
    bool m_holdChatId = false;
    bool m_withoutRtc = false;
    bool m_holdStopAck = false;
};

} // namespace vexo::gateway
