/*
 * Carries one synthesis over a websocket: connect() opens the socket and hooks its signals,
 * sendTtsText() sends a JSON request, and the answers come back as binary audio and JSON text.
 * Audio gathers in m_buffer until flush() hands it to the listener; onText() turns text frames
 * into flags or errors. Flushing before flags, errors and closing states keeps audio ahead of the
 * news that follows it. m_generation is raised by every new attempt and every disconnect, which is
 * how a connect() still waiting learns that its socket is no longer wanted.
 */
#include "services/speech/common_tts_ws_client.h"

#include "common/clock.h"
#include "common/json_read.h"
#include "common/json_wire.h"
#include "common/wire_tree.h"
#include "network/websocket_connector.h"
#include "services/chat/websocket_release.h"

#include <QCborMap>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtDebug>

namespace vexo {

namespace {

using json::WireValue;

// Wraps the data in the common envelope, for example
// {"event":"REQ_HEARTBEAT","payload":{"pdata":{"clientTime":1000}}}.
QString ttsEnvelope(const char *event, const QCborMap &pdata)
{
    QCborMap payload;
    payload.insert(QLatin1String("pdata"), pdata);
    QCborMap frame;
    frame.insert(QLatin1String("event"), QLatin1String(event));
    frame.insert(QLatin1String("payload"), payload);
    return QString::fromUtf8(json::writeWire(frame));
}

} // namespace

CommonTtsFlagData CommonTtsFlagData::fromJson(const WireValue &pdata)
{
    // A value of another type is not converted: the number 1 leaves finishFlag empty, and the flag
    // is still delivered.
    const WireValue value = pdata.value(QLatin1String("finishFlag"));
    CommonTtsFlagData flag;
    if (value.isString())
        flag.finishFlag = value.toString();
    return flag;
}

// The timers come from m_deps.clock, which must not be null; this works because m_deps is
// declared, and so initialised, before them.
CommonTtsWsClient::CommonTtsWsClient(CommonTtsWsClientDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_heartbeat(m_deps.clock->createTimer())
    , m_coalesce(m_deps.clock->createTimer())
{
}

CommonTtsWsClient::~CommonTtsWsClient()
{
    // The listener is cleared and the signals unhooked before abort(), otherwise onStreamEnd()
    // could run and call the owner in the middle of destruction.
    m_listener = nullptr;
    ++m_generation;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QString CommonTtsWsClient::deviceId(const std::optional<QString> &userId)
{
    // User "42" gives "desktop-42"; a missing and an empty id both give "desktop-unknown".
    const QString id = userId.value_or(QString());
    return QStringLiteral("desktop-") + (id.isEmpty() ? QStringLiteral("unknown") : id);
}

QUrl CommonTtsWsClient::buildUrl(const QUrl &gatewayBaseUrl, const std::optional<QString> &userId)
{
    // For user "42" the query is deviceId=desktop-42&userId=42; without a user it is only
    // deviceId=desktop-unknown.
    QUrl url = gatewaySocketUrl(gatewayBaseUrl, QLatin1String(kCommonTtsWsPath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("deviceId"), deviceId(userId));
    if (userId && !userId->isEmpty())
        query.addQueryItem(QStringLiteral("userId"), *userId);
    url.setQuery(query);
    return url;
}

QString CommonTtsWsClient::textRequestFrame(int platform, const QString &text, const QString &voiceId)
{
    QCborMap pdata;
    pdata.insert(QLatin1String("text"), text);
    pdata.insert(QLatin1String("isEnd"), 1);
    // An empty voice id is left out of the frame rather than sent as empty text.
    if (!voiceId.isEmpty())
        pdata.insert(QLatin1String("voiceId"), voiceId);
    pdata.insert(QLatin1String("platform"), platform);
    return ttsEnvelope("REQ_TTS_TEXT", pdata);
}

void CommonTtsWsClient::setState(CommonTtsWsState state)
{
    if (state == m_state)
        return;
    // Stored before the call, so a listener that asks state() sees the new value.
    m_state = state;
    if (m_listener)
        m_listener->onConnectionStateChanged(state);
}

void CommonTtsWsClient::reportError(const QString &message)
{
    if (m_listener)
        m_listener->onError(message);
}

QCoro::Task<bool> CommonTtsWsClient::connect()
{
    // An open connection is reused as it is: no new generation, and the counters and buffer are
    // kept.
    if (m_state == CommonTtsWsState::connected && m_socket)
        co_return true;
    // This attempt's number. If it is 3 and a disconnect() during the wait makes it 4, the check
    // after the wait fails and the late socket is aborted.
    const quint64 generation = ++m_generation;
    // Audio held from an earlier connection is dropped here, not delivered, so it cannot mix with
    // the new synthesis.
    m_coalesce->stop();
    m_buffer.clear();
    m_frames = m_bytes = m_flushes = 0;
    setState(CommonTtsWsState::connecting);

    const std::optional<QString> userId = m_deps.currentUserId ? m_deps.currentUserId() : std::nullopt;
    const QUrl url = buildUrl(m_deps.gatewayBaseUrl ? m_deps.gatewayBaseUrl() : QUrl(), userId);
    qInfo().noquote() << QStringLiteral("[TTS] connect → ") + url.toString();
    const HeaderList headers { { QStringLiteral("X-Device-Id"), deviceId(userId) } };
    QPointer<CommonTtsWsClient> self(this);
    // Named first: g++ 12 may destroy a temporary of a co_await expression twice.
    QCoro::Task<WebSocketConnectResult> opening
        = connectVexoWebSocket(*m_deps.connectEnvironment, *m_deps.clock, url, headers, QStringLiteral("WS_TTS"));
    WebSocketConnectResult result = co_await std::move(opening);
    // The client may have been destroyed during the wait, so self is tested before any member is
    // touched.
    if (!self)
        co_return false;
    if (generation != m_generation) {
        // Overtaken by a disconnect or another connect: this late socket is not wanted.
        if (result.socket)
            result.socket->abort();
        // The state is left alone, since it now belongs to whoever raised the generation.
        co_return false;
    }
    if (!result.ok()) {
        setState(CommonTtsWsState::error);
        reportError(QStringLiteral("Connect failed: ") + (result.error ? result.error->message : QStringLiteral("no socket")));
        co_return false;
    }
    m_socket = std::move(result.socket);
    QWebSocket *socket = m_socket.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &CommonTtsWsClient::onText);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, &CommonTtsWsClient::onBinary);
    QObject::connect(socket, &QWebSocket::disconnected, this, &CommonTtsWsClient::onStreamEnd);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &CommonTtsWsClient::onSocketError);
    setState(CommonTtsWsState::connected);
    m_heartbeat->stop();
    m_heartbeat->start(heartbeatIntervalMs, true, [this] {
        QCborMap pdata;
        pdata.insert(QLatin1String("clientTime"), m_deps.clock->nowMs());
        send(ttsEnvelope("REQ_HEARTBEAT", pdata));
    });
    // Texts already collected in the connect result are run through onText() by hand. Each may
    // lead the listener to disconnect or delete the client, hence the check before every one.
    for (const QString &early : result.earlyMessages) {
        if (!self || generation != m_generation)
            break;
        onText(early);
    }
    // False when a listener disconnected during the replay, even though the socket did open.
    co_return self && generation == m_generation;
}

void CommonTtsWsClient::send(const QString &frame, const QString &logged)
{
    if (!m_socket)
        return;
    qInfo().noquote() << QStringLiteral("[TTS] ↑ input ") + (logged.isNull() ? frame : logged);
    // A result of 0 or less for a non-empty frame is a failed send; it is reported, but the state
    // does not change.
    if (m_socket->sendTextMessage(frame) <= 0 && !frame.isEmpty())
        reportError(QStringLiteral("Send failed: ") + m_socket->errorString());
}

void CommonTtsWsClient::sendTtsText(int platform, const QString &text, const QString &voiceId)
{
    // Skipping is not reported to the listener, so the owner has to wait for connect() to give
    // true before sending.
    if (m_state != CommonTtsWsState::connected || !m_socket) {
        qInfo("[TTS] sendTtsText skipped: not connected");
        return;
    }
    // The reply being read is the user's own content: the log gets its length only.
    send(textRequestFrame(platform, text, voiceId),
        QStringLiteral("REQ_TTS_TEXT textLength=%1 voiceId=%2 platform=%3").arg(text.size()).arg(voiceId).arg(platform));
}

void CommonTtsWsClient::onBinary(const QByteArray &pcm)
{
    if (pcm.isEmpty())
        return;
    ++m_frames;
    m_bytes += pcm.size();
    m_buffer.append(pcm);
    // With frames of 3000 bytes, two make 6000 and wait for the timer; the third makes 9000, past
    // 8192, and all 9000 go out as one block.
    if (m_buffer.size() >= coalesceBytes) {
        flush();
        return;
    }
    // Started only when not running, so the 16 ms count from the first held frame and a steady
    // stream cannot keep pushing the flush back.
    if (!m_coalesce->isActive())
        m_coalesce->start(coalesceMs, false, [this] { flush(); });
}

void CommonTtsWsClient::flush()
{
    m_coalesce->stop();
    if (m_buffer.isEmpty())
        return;
    // The buffer is emptied before the listener is called: if the listener disconnects, the nested
    // flush() finds nothing and the block is not delivered twice.
    const QByteArray block = std::exchange(m_buffer, QByteArray());
    ++m_flushes;
    if (m_listener)
        m_listener->onBinaryPcm(block);
}

void CommonTtsWsClient::onText(const QString &text)
{
    qInfo().noquote() << QStringLiteral("[TTS] ↓ output ") + text;
    QString parseError;
    const std::optional<json::WireTree> tree = json::WireTree::parse(text.toUtf8(), &parseError);
    const auto fail = [this](const QString &why) { reportError(QStringLiteral("Parse failed: ") + why); };
    if (!tree) {
        fail(parseError.isEmpty() ? QStringLiteral("invalid JSON") : parseError);
        return;
    }
    const WireValue root = tree->root();
    if (!root.isMap()) {
        fail(QStringLiteral("frame is not an object"));
        return;
    }
    const WireValue event = root.value(QLatin1String("event"));
    const WireValue payload = root.value(QLatin1String("payload"));
    // A missing event or payload is tolerated; only one present with the wrong type is reported.
    if ((!json::isAbsent(event) && !event.isString()) || (!json::isAbsent(payload) && !payload.isMap())) {
        fail(QStringLiteral("event or payload has the wrong type"));
        return;
    }
    const WireValue pdata = payload.value(QLatin1String("pdata"));
    if (!json::isAbsent(pdata) && !pdata.isMap()) {
        fail(QStringLiteral("pdata is not an object"));
        return;
    }
    // An absent name becomes empty text and, like any unknown event, passes without effect.
    const QString name = event.isString() ? event.toString() : QString();
    if (name == QLatin1String("BACK_COMMON_TTS_FLAG")) {
        flush(); // audio received before the flag reaches the owner first
        if (!pdata.isMap())
            return;
        const CommonTtsFlagData flag = CommonTtsFlagData::fromJson(pdata);
        // Trimmed and upper-cased for the comparison only, so " finish" ends the count; the
        // listener gets the flag as received.
        if (flag.finishFlag && flag.finishFlag->trimmed().toUpper() == QLatin1String("FINISH")) {
            qInfo().noquote() << QStringLiteral("[TTS] PCM session summary frames=%1 bytes=%2 flushes=%3").arg(m_frames).arg(m_bytes).arg(m_flushes);
            m_frames = m_bytes = m_flushes = 0;
        }
        if (m_listener)
            m_listener->onTtsFlag(flag);
    } else if (name == QLatin1String("BACK_ERROR")) {
        // Audio that arrived before the error is handed over first. The connection state is
        // untouched, so closing is up to the owner.
        flush();
        const WireValue message = pdata.value(QLatin1String("errorMessage"));
        reportError(message.isString() ? message.toString() : QStringLiteral("TTS error"));
    }
}

void CommonTtsWsClient::onSocketError()
{
    flush();
    setState(CommonTtsWsState::error);
    reportError(QStringLiteral("WS error: ") + (m_socket ? m_socket->errorString() : QString()));
}

void CommonTtsWsClient::onStreamEnd()
{
    flush();
    // `closed` marks our own disconnect(). A late end signal must not turn it into `disconnected`,
    // which the owner takes for a close by the server.
    if (m_state != CommonTtsWsState::closed)
        setState(CommonTtsWsState::disconnected);
}

void CommonTtsWsClient::releaseSocket()
{
    releaseWebSocketLater(m_socket, this);
}

QCoro::Task<> CommonTtsWsClient::disconnect()
{
    // Raised first, so a pending connect() gives up. The held audio is flushed before the socket
    // is released, and since nothing here waits, the whole sequence runs without suspending.
    ++m_generation;
    m_heartbeat->stop();
    flush();
    releaseSocket();
    setState(CommonTtsWsState::closed);
    co_return;
}

} // namespace vexo
