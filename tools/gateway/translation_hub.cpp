/*
 * Runs the signalling side of a translation service over websockets. handleUpgrade checks the
 * session and any claimed user id, onNewSocket ties a user to the new socket, and onText opens and
 * stops chats on request. What is "heard" does not come from the client: sendUtterance and
 * sendAsrPdata push it to the socket of a given chat. A chat carries channel credentials that
 * chatForChannel can check; they lapse when the chat stops or its socket closes, while the chat's
 * entry stays in m_chats.
 */
#include "tools/gateway/translation_hub.h"

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/socket_front.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

namespace vexo::gateway {

namespace {

// Wraps the fields in the event and payload envelope used for replies; only sendRawFrame() goes
// around it.
QString frame(const char *event, const QJsonObject &pdata)
{
    const QJsonObject object { { QStringLiteral("event"), QLatin1String(event) },
        { QStringLiteral("payload"), QJsonObject { { QStringLiteral("pdata"), pdata } } } };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

qint64 serverNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString uniqueId()
{
    // Removing the four dashes from the 36-character form leaves 32 hexadecimal digits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-'));
}

// What the stand-in "hears" in each language: a numbered line, so tests and runs can tell rows apart.
QString lineIn(const QString &language, const QString &text)
{
    // Names are compared exactly, so "Chinese" with a capital, like any other unlisted language,
    // is marked as English. "japanese" with the text 7 gives "（日本語）7".
    if (language == QLatin1String("chinese"))
        return QStringLiteral("（中文）") + text;
    if (language == QLatin1String("japanese"))
        return QStringLiteral("（日本語）") + text;
    if (language == QLatin1String("korean"))
        return QStringLiteral("（한국어）") + text;
    return QStringLiteral("(English) ") + text;
}

} // namespace

TranslationHub::TranslationHub(GatewayServer &gateway)
    : QObject(&gateway)
    , m_gateway(gateway)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("vexo-translate"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &TranslationHub::onNewSocket);
}

// The sockets are freed directly here, so their signals must be cut first: a late disconnected
// would reach closeConnection() and change the list under the loop.
TranslationHub::~TranslationHub()
{
    for (QWebSocket *socket : std::as_const(m_connections)) {
        socket->disconnect(this);
        socket->abort();
        std::unique_ptr<QWebSocket> owned(socket);
    }
}

// A missing session is answered with 401, and a userId that differs from the session's user with
// 403. An absent or empty userId is accepted, and the session alone decides.
void TranslationHub::handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket)
{
    ++m_handshakes;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    const std::optional<QString> user = sessionUser(m_gateway, request);
    // Without a "?", indexOf() gives -1 and the whole target is parsed as a query, so a plain path
    // yields no userId.
    const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
    const QString claimed = query.queryItemValue(QStringLiteral("userId"));
    if (!user || (!claimed.isEmpty() && claimed != *user)) {
        socket->write(user ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                           : "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    m_targets.append(request.target);
    // The QWebSocket does not exist yet, so the user waits in this queue until onNewSocket() takes
    // an entry from its front.
    m_pendingUsers.append(*user);
    // Removes the self-deletion set up above, because the socket's lifetime now belongs to the
    // websocket server.
    socket->disconnect();
    m_server->handleConnection(socket);
    emit socket->readyRead();
}

void TranslationHub::onNewSocket()
{
    while (m_server->hasPendingConnections()) {
        QWebSocket *socket = m_server->nextPendingConnection();
        m_connections.append(socket);
        m_userOf.insert(socket, m_pendingUsers.isEmpty() ? QString() : m_pendingUsers.takeFirst());
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { closeConnection(socket); });
    }
}

// Returns a pointer into m_chats, or null if the id is unknown. Use it at once: appending a chat
// can move the elements.
TranslationHub::Chat *TranslationHub::chat(const QString &chatId)
{
    for (Chat &open : m_chats) {
        if (open.chatId == chatId)
            return &open;
    }
    return nullptr;
}

const TranslationHub::Chat *TranslationHub::chatForChannel(const QString &channelId, const QString &rtcUserId,
                                                          const QString &token) const
{
    for (const Chat &open : m_chats) {
        // Channel, user and token must match together. The token of an ended chat is empty, and
        // the last test keeps an empty argument from matching it.
        if (open.channelId == channelId && open.rtcUserId == rtcUserId && open.rtcToken == token && !token.isEmpty())
            return &open;
    }
    return nullptr;
}

// Each text is logged first. Events other than the three handled here, and text that is not a JSON
// object, get no reply.
void TranslationHub::onText(QWebSocket *socket, const QString &text)
{
    m_rawLog.append(text);
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = object.value(QStringLiteral("event")).toString();
    const QJsonObject pdata = object.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
    if (event == QLatin1String("REQ_HEARTBEAT")) {
        socket->sendTextMessage(frame("BACK_HEARTBEAT", { { QStringLiteral("serverTs"), serverNowMs() } }));
        return;
    }
    if (event == QLatin1String("REQ_ASR_TRANSLATE_CONFIG")) {
        const QString source = pdata.value(QStringLiteral("sourceLanguage")).toString();
        const QString target = pdata.value(QStringLiteral("targetLanguage")).toString();
        // Both languages and the face-to-face type are required. A failed check creates no chat,
        // and the error is marked as not worth retrying.
        if (source.isEmpty() || target.isEmpty()
            || pdata.value(QStringLiteral("conversationType")).toString() != QLatin1String("FACE_TO_FACE")) {
            socket->sendTextMessage(frame("BACK_ERROR", { { QStringLiteral("errorCode"), QStringLiteral("BAD_REQUEST") },
                { QStringLiteral("errorMessage"), QStringLiteral("bad translate config") }, { QStringLiteral("retryable"), false },
                { QStringLiteral("serverTs"), serverNowMs() } }));
            return;
        }
        // The channel user is built from the socket's user, so "u1" becomes "rtc-u1", while the
        // chat id, channel and token are new each time. A second configuration on the same socket
        // adds another chat beside the first.
        Chat opened { uniqueId(), source, target, QStringLiteral("ch-") + uniqueId(),
            QStringLiteral("rtc-") + m_userOf.value(socket), uniqueId(), socket };
        m_chats.append(opened);
        // The chat is already stored, so lookups find it although the client is not told its id.
        if (m_holdChatId)
            return;
        QJsonObject answer { { QStringLiteral("chatId"), opened.chatId }, { QStringLiteral("conversationType"), QStringLiteral("FACE_TO_FACE") },
            { QStringLiteral("serverTs"), serverNowMs() } };
        // Leaving out rtcInfo changes only the answer; the stored chat keeps its channel and
        // token. The expiry sent is 3,600,000 ms, one hour, ahead, and the chat does not store it.
        if (!m_withoutRtc) {
            answer.insert(QStringLiteral("rtcInfo"), QJsonObject { { QStringLiteral("channelId"), opened.channelId },
                { QStringLiteral("userId"), opened.rtcUserId }, { QStringLiteral("rtcToken"), opened.rtcToken },
                { QStringLiteral("expireTs"), serverNowMs() + 3'600'000 } });
        }
        socket->sendTextMessage(frame("BACK_CHAT_ID", answer));
        return;
    }
    if (event == QLatin1String("REQ_TRANSLATE_STOP")) {
        const QString chatId = pdata.value(QStringLiteral("chatId")).toString();
        for (qsizetype i = 0; i < m_chats.size(); ++i) {
            // The socket is compared too, so a connection cannot stop a chat opened by another.
            if (m_chats[i].chatId == chatId && m_chats[i].socket == socket)
                m_chats[i].rtcToken.clear(); // the channel closes with the chat
        }
        // The token is already cleared at this point, so a held acknowledgement delays only the
        // reply. An unknown chat id is acknowledged like a known one.
        if (m_holdStopAck)
            return;
        socket->sendTextMessage(frame("BACK_TRANSLATE_STOP_ACK", { { QStringLiteral("chatId"), chatId },
            { QStringLiteral("serverTs"), serverNowMs() }, { QStringLiteral("durationMs"), 0 }, { QStringLiteral("summaryStatus"), QStringLiteral("NONE") } }));
    }
}

// Sends one line in both languages, keyed by language name; for chinese to korean, the text 3
// gives "（中文）3" and "（한국어）3". If both languages are the same, the object holds one entry. An
// unknown chat or a closed socket makes this a no-op.
void TranslationHub::sendUtterance(const QString &chatId, const QString &text, bool final)
{
    Chat *open = chat(chatId);
    if (!open || !open->socket)
        return;
    // No translating takes place: the same text is put behind each language's label.
    const QJsonObject translations { { open->sourceLanguage, lineIn(open->sourceLanguage, text) },
        { open->targetLanguage, lineIn(open->targetLanguage, text) } };
    open->socket->sendTextMessage(frame("BACK_ASR_TEXT", { { QStringLiteral("chatId"), chatId }, { QStringLiteral("isEnd"), final ? 1 : 0 },
        { QStringLiteral("currLang"), open->sourceLanguage }, { QStringLiteral("serverTs"), serverNowMs() }, { QStringLiteral("translations"), translations } }));
}

// The chat id only selects the socket and is not added to the payload, so a caller who wants it
// there must include it. JSON that does not parse to an object is sent as an empty pdata.
void TranslationHub::sendAsrPdata(const QString &chatId, const QByteArray &pdataJson)
{
    Chat *open = chat(chatId);
    if (!open || !open->socket)
        return;
    open->socket->sendTextMessage(frame("BACK_ASR_TEXT", QJsonDocument::fromJson(pdataJson).object()));
}

void TranslationHub::sendError(const QString &message, bool retryable)
{
    // Goes to each open socket, including those that have not opened a chat.
    for (QWebSocket *socket : std::as_const(m_connections)) {
        socket->sendTextMessage(frame("BACK_ERROR", { { QStringLiteral("errorCode"), QStringLiteral("SERVER_ERROR") },
            { QStringLiteral("errorMessage"), message }, { QStringLiteral("retryable"), retryable }, { QStringLiteral("serverTs"), serverNowMs() } }));
    }
}

// Sends the bytes without the envelope; the parameter hides the frame() helper inside this method.
// Binary keeps the bytes as given, whereas the text form decodes them as UTF-8 and replaces
// invalid sequences.
void TranslationHub::sendRawFrame(const QByteArray &frame, bool binary)
{
    for (QWebSocket *socket : std::as_const(m_connections)) {
        if (binary)
            socket->sendBinaryMessage(frame);
        else
            socket->sendTextMessage(QString::fromUtf8(frame));
    }
}

void TranslationHub::closeAll()
{
    // The copy keeps the loop valid when a close removes its socket from m_connections.
    const QList<QWebSocket *> open = m_connections;
    for (QWebSocket *socket : open)
        socket->close();
}

void TranslationHub::closeConnection(QWebSocket *socket)
{
    // Makes a second call for the same socket harmless, so its deletion is scheduled once.
    if (!m_connections.removeOne(socket))
        return;
    m_userOf.remove(socket);
    for (Chat &open : m_chats) {
        if (open.socket == socket) {
            // The entry outlives the socket, so the pointer is cleared to make later sends return
            // early, and the empty token stops chatForChannel() from matching.
            open.socket = nullptr;
            open.rtcToken.clear();
        }
    }
    socket->disconnect(this);
    // This can run inside the socket's own disconnected signal, so deletion waits for the event
    // loop.
    socket->deleteLater();
}

} // namespace vexo::gateway
