/*
 * Holds one WebSocket to the translation gateway, turns its JSON text frames into typed listener
 * calls and wraps outgoing requests in the same event and payload shape. A connection starts in
 * open, whether the owner or the retry timer asked for it, and a loss runs through
 * handleDisconnect to scheduleReconnect, which leads back to open. Incoming text goes from onText
 * to dispatch, which checks the shape and hands a parsed record to the listener. Two members guard
 * the asynchronous steps: m_generation tells a resumed open that it was overtaken, and
 * m_closedByOwner keeps late signals and timers from reconnecting.
 */
#include "services/speech/translation_ws_client.h"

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

const QString kDevicePrefix = QStringLiteral("desktop");

} // namespace

// deps.clock must not be null, because it is used here to create both timers. They read m_deps and
// not the parameter, which has already been moved from.
TranslationWsClient::TranslationWsClient(TranslationWsClientDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_heartbeat(m_deps.clock->createTimer())
    , m_retry(m_deps.clock->createTimer())
{
}

TranslationWsClient::~TranslationWsClient()
{
    // With the listener cleared first, nothing that runs during the rest of the teardown can call
    // out to the owner.
    m_listener = nullptr;
    m_closedByOwner = true;
    ++m_generation;
    if (m_socket) {
        // Signals are cut before abort, which can emit disconnected and would otherwise enter
        // onSocketDone on an object that is being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

qint64 TranslationWsClient::retryDelayMs(int n)
{
    // The limit on n also keeps the shift small, however high the retry count climbs in a long
    // outage. For n = 3 the shift gives 1 << 7 = 128, so the wait is 128,000 ms.
    return n < 6 ? (qint64(1) << (n + 4)) * 1000 : 120'000;
}

QUrl TranslationWsClient::buildUrl(const QUrl &gatewayBaseUrl, const std::optional<QString> &userId)
{
    QUrl url = gatewaySocketUrl(gatewayBaseUrl, QLatin1String(kTranslationWsPath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("deviceId"), kDevicePrefix + QLatin1Char('-') + userId.value_or(QStringLiteral("unknown")));
    // Empty, not absent: the key is sent with an empty value.
    const QString id = userId.value_or(QString());
    // QUrlQuery writes a null value as a bare key without an equals sign, so a null id is swapped
    // for an empty string that is not null.
    query.addQueryItem(QStringLiteral("userId"), id.isEmpty() ? QStringLiteral("") : id);
    query.addQueryItem(QStringLiteral("localLang"), QStringLiteral("zh-CN"));
    url.setQuery(query);
    return url;
}

QString TranslationWsClient::deviceHeader(const std::optional<QString> &userId)
{
    // An empty id counts as no id here: both give "desktop-unknown", while the id "42" gives
    // "desktop-42".
    return kDevicePrefix + QLatin1Char('-') + (userId && !userId->isEmpty() ? *userId : QStringLiteral("unknown"));
}

QString TranslationWsClient::envelope(const char *event, const QCborMap &pdata)
{
    // Nests the data as payload.pdata beside event, the same shape that dispatch unpacks from
    // incoming frames.
    QCborMap payload;
    payload.insert(QLatin1String("pdata"), pdata);
    QCborMap frame;
    frame.insert(QLatin1String("event"), QLatin1String(event));
    frame.insert(QLatin1String("payload"), payload);
    return QString::fromUtf8(json::writeWire(frame));
}

bool TranslationWsClient::retryPending() const
{
    return m_retry->isActive();
}

void TranslationWsClient::setState(WsConnectionState state)
{
    // A repeat of the current state is swallowed, so two disconnect calls in a row announce closed
    // once.
    if (state == m_state)
        return;
    // Stored before the callback, so a listener that reads state() inside it sees the new value.
    m_state = state;
    if (m_listener)
        m_listener->onConnectionStateChanged(state);
}

void TranslationWsClient::reportError(const QString &message)
{
    qWarning().noquote() << QStringLiteral("[TranslationWs] ") + message;
    if (m_listener)
        m_listener->onError(message);
}

// Shared by connect and the retry timer. A retry keeps m_retryCount so that the delays go on
// growing, while a call from the owner starts again from the shortest one.
QCoro::Task<bool> TranslationWsClient::open(bool asRetry)
{
    // Clearing the flag lets an owner connect again after a disconnect. A waiting retry is dropped
    // because this call takes its place.
    m_closedByOwner = false;
    m_retry->stop();
    if (!asRetry)
        m_retryCount = 0;
    if (m_state == WsConnectionState::connected && m_socket)
        co_return true;
    if (m_state == WsConnectionState::connecting)
        co_return false;
    // Copied before the await: a disconnect in the meantime raises m_generation, and the copy no
    // longer matches when this coroutine resumes.
    const quint64 generation = ++m_generation;
    setState(WsConnectionState::connecting);

    const std::optional<QString> userId = m_deps.currentUserId ? m_deps.currentUserId() : std::nullopt;
    const QUrl url = buildUrl(m_deps.gatewayBaseUrl ? m_deps.gatewayBaseUrl() : QUrl(), userId);
    const HeaderList headers { { QStringLiteral("X-Device-Id"), deviceHeader(userId) } };
    QPointer<TranslationWsClient> self(this);
    // Named first: g++ 12 may destroy a temporary of a co_await expression twice.
    QCoro::Task<WebSocketConnectResult> opening
        = connectVexoWebSocket(*m_deps.connectEnvironment, *m_deps.clock, url, headers, QStringLiteral("WS_TRANSLATE"));
    WebSocketConnectResult result = co_await std::move(opening);
    // The order of the test matters: m_generation is a member, so it may be read only once self
    // has shown that the client still exists.
    if (!self || generation != m_generation) {
        // Overtaken by a disconnect: the late socket is closed, never kept.
        if (result.socket)
            result.socket->abort();
        co_return false;
    }
    if (!result.ok()) {
        // The listener may answer either of these calls with disconnect. scheduleReconnect then
        // finds m_closedByOwner set and plans nothing.
        setState(WsConnectionState::error);
        reportError(QStringLiteral("Connect failed: ") + (result.error ? result.error->message : QStringLiteral("no socket")));
        tearDownTransport();
        scheduleReconnect();
        co_return false;
    }
    m_socket = std::move(result.socket);
    // The handlers capture this pointer so that a signal from a socket that has since been
    // replaced can be told from one of the current socket.
    QWebSocket *socket = m_socket.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &TranslationWsClient::onText);
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketDone(socket); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket] { onSocketError(socket); });
    setState(WsConnectionState::connected);
    // A successful open forgets earlier failures, so the next loss waits 16 s again.
    m_retryCount = 0;
    m_heartbeat->start(heartbeatIntervalMs, true, [this] {
        if (m_state != WsConnectionState::connected)
            return;
        QCborMap pdata;
        pdata.insert(QLatin1String("clientTs"), m_deps.clock->nowMs());
        send("REQ_HEARTBEAT", pdata);
    });
    // Messages that came with the connect result never passed through the signal wired above, so
    // they are replayed here in order. A listener may disconnect while handling one, hence the
    // check before each.
    for (const QString &early : result.earlyMessages) {
        if (!self || generation != m_generation)
            co_return false;
        onText(early);
    }
    co_return self && generation == m_generation;
}

QCoro::Task<> TranslationWsClient::disconnect()
{
    // The flag and the new generation come before the teardown: an open still waiting then closes
    // its late socket, and no late signal can schedule a retry.
    m_closedByOwner = true;
    ++m_generation;
    m_retry->stop();
    tearDownTransport();
    setState(WsConnectionState::closed);
    co_return;
}

void TranslationWsClient::send(const char *event, const QCborMap &pdata)
{
    // Nothing is queued. A request made while the socket is still connecting is dropped without a
    // report, so the owner has to send it after connected is announced.
    if (m_state != WsConnectionState::connected || !m_socket)
        return;
    // An envelope is never empty, so a count of zero or less means the message did not go out.
    if (m_socket->sendTextMessage(envelope(event, pdata)) <= 0)
        reportError(QStringLiteral("Send failed: ") + m_socket->errorString());
}

void TranslationWsClient::sendAsrTranslateConfig(const QString &sourceLanguage, const QString &targetLanguage)
{
    QCborMap extend;
    extend.insert(QLatin1String("requestTs"), m_deps.clock->nowMs());
    QCborMap pdata;
    pdata.insert(QLatin1String("sourceLanguage"), sourceLanguage);
    pdata.insert(QLatin1String("targetLanguage"), targetLanguage);
    pdata.insert(QLatin1String("conversationType"), QLatin1String("FACE_TO_FACE"));
    pdata.insert(QLatin1String("extendAttr"), extend);
    qInfo().noquote() << QStringLiteral("[TranslationWs] config %1 -> %2").arg(sourceLanguage, targetLanguage);
    send("REQ_ASR_TRANSLATE_CONFIG", pdata);
}

void TranslationWsClient::sendTranslateStop(const QString &chatId)
{
    QCborMap pdata;
    pdata.insert(QLatin1String("chatId"), chatId);
    send("REQ_TRANSLATE_STOP", pdata);
}

void TranslationWsClient::onText(const QString &text)
{
    // A listener's failure is the frame's failure: reported, and the connection stays up.
    try {
        dispatch(text);
    } catch (const std::exception &e) {
        reportError(QStringLiteral("Handling failed: ") + QString::fromUtf8(e.what()));
    }
}

void TranslationWsClient::dispatch(const QString &text)
{
    QString error;
    const std::optional<json::WireTree> tree = json::WireTree::parse(text.toUtf8(), &error);
    if (!tree) {
        reportError(QStringLiteral("Parse failed: ") + (error.isEmpty() ? QStringLiteral("invalid JSON") : error));
        return;
    }
    const WireValue root = tree->root();
    // A frame that is a bare JSON null is ignored quietly, while an array, number or string is
    // reported below.
    if (root.isNull())
        return;
    if (!root.isMap()) {
        reportError(QStringLiteral("Parse failed: frame is not an object"));
        return;
    }
    const WireValue event = root.value(QLatin1String("event"));
    const WireValue payload = root.value(QLatin1String("payload"));
    const WireValue pdata = payload.value(QLatin1String("pdata"));
    // Absent fields pass this test and wrong types do not: a numeric event is reported, but a
    // frame without a payload goes on to the next check and is dropped there in silence.
    if ((!json::isAbsent(event) && !event.isString()) || (!json::isAbsent(payload) && !payload.isMap())
        || (!json::isAbsent(pdata) && !pdata.isMap())) {
        reportError(QStringLiteral("Parse failed: event, payload or pdata has the wrong type"));
        return;
    }
    if (!pdata.isMap() || !m_listener)
        return;
    const QString name = event.toString();
    // The fromJson call is an argument of deliver, so it has already run and filled error by the
    // time the body reads it through the reference.
    const auto deliver = [this, &error](const auto &record, auto handler) {
        if (!record) {
            reportError(QStringLiteral("Parse failed: ") + error);
            return;
        }
        (m_listener->*handler)(*record);
    };
    // A name outside these four falls through without a report.
    if (name == QLatin1String("BACK_CHAT_ID"))
        deliver(ChatIdData::fromJson(pdata, &error), &TranslationWsListener::onChatId);
    else if (name == QLatin1String("BACK_ASR_TEXT"))
        deliver(AsrTextData::fromJson(pdata, &error), &TranslationWsListener::onAsrText);
    else if (name == QLatin1String("BACK_TRANSLATE_STOP_ACK"))
        deliver(StopAckData::fromJson(pdata, &error), &TranslationWsListener::onTranslateStopAck);
    else if (name == QLatin1String("BACK_ERROR"))
        deliver(ErrorData::fromJson(pdata, &error), &TranslationWsListener::onBackError);
}

void TranslationWsClient::onSocketError(QWebSocket *socket)
{
    if (socket != m_socket.get())
        return;
    // The error text is read before handleDisconnect gives the socket away.
    reportError(QStringLiteral("WS error: ") + socket->errorString());
    handleDisconnect(socket);
}

void TranslationWsClient::onSocketDone(QWebSocket *socket)
{
    handleDisconnect(socket);
}

void TranslationWsClient::handleDisconnect(QWebSocket *socket)
{
    // Only the current socket's first report counts: a loss that brings both an error and a
    // close schedules one retry, not two.
    if (m_closedByOwner || socket != m_socket.get())
        return;
    // Heartbeat and socket signals are already off when the listener hears of the loss.
    tearDownTransport();
    setState(WsConnectionState::error);
    scheduleReconnect();
}

void TranslationWsClient::scheduleReconnect()
{
    if (m_closedByOwner)
        return;
    m_retry->stop();
    // The delay uses the count before it is raised: the first failure takes n = 0, waits 16,000 ms
    // and is logged as retry 1.
    const qint64 delay = retryDelayMs(m_retryCount);
    ++m_retryCount;
    qInfo().noquote() << QStringLiteral("[TranslationWs] retry %1 in %2 ms").arg(m_retryCount).arg(delay);
    m_retry->start(delay, false, [this] {
        if (m_closedByOwner)
            return;
        // The result is not awaited, because a failed open reports the failure and schedules the
        // next retry itself.
        QCoro::Task<bool> retry = open(true);
        Q_UNUSED(retry);
    });
}

void TranslationWsClient::tearDownTransport()
{
    m_heartbeat->stop();
    // Cut first, so that closing the socket cannot come back through onSocketDone. The release is
    // deferred because this may run inside one of the socket's own signals, where it must not be
    // destroyed.
    if (m_socket)
        m_socket->disconnect(this);
    releaseWebSocketLater(m_socket, this);
}

} // namespace vexo
