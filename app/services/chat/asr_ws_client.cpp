/*
 * Runs one speech recognition session over a WebSocket. Connecting opens the socket, sends the
 * configuration and suspends until the acknowledgement, a refusal or a timeout; audio is let
 * through only after that, and finishing sends an end marker and suspends until the last result.
 * Incoming frames are decoded in one place, which updates the state, calls the listener and
 * resolves the two pending waits. A generation number, raised by each new connection attempt,
 * disconnect and destruction, tells a resumed coroutine that its connection is no longer the
 * current one. Listener calls may destroy the client, so code that goes on after one checks a
 * QPointer first.
 */
#include "services/chat/asr_ws_client.h"

#include "common/clock.h"
#include "network/websocket_connector.h"
#include "services/chat/websocket_release.h"

#include <QPointer>
#include <QWebSocket>
#include <QtDebug>

namespace vexo {

const char *asrWsStateName(AsrWsState state)
{
    // There is no default case, so a compiler can warn when a new state is not named here; the
    // line after the switch covers values outside the enum.
    switch (state) {
    case AsrWsState::disconnected: return "disconnected";
    case AsrWsState::connecting: return "connecting";
    case AsrWsState::connected: return "connected";
    case AsrWsState::configured: return "configured";
    case AsrWsState::error: return "error";
    case AsrWsState::closed: return "closed";
    }
    return "unknown";
}

// The heartbeat timer is made from m_deps, so m_deps must stay declared before it in the class.
// The clock must not be null.
AsrWsClient::AsrWsClient(AsrWsClientDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_heartbeatTimer(m_deps.clock->createTimer())
{
}

AsrWsClient::~AsrWsClient()
{
    // The listener goes first so that nothing below can reach it. QPointer is cleared only later,
    // in the QObject destructor, so if a resolve resumes connect right here, the raised generation
    // is what makes it stop.
    m_listener = nullptr;
    ++m_generation;
    completeConfigWait(false);
    cancelFinalWait();
    if (m_socket) {
        // Signals are cut before the abort, which can emit disconnected and would otherwise call
        // back into a half-destroyed client.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void AsrWsClient::reportError(const QString &message)
{
    if (m_listener)
        m_listener->onError(message);
}

void AsrWsClient::completeConfigWait(bool configured)
{
    // The slot is emptied before resolving, so a waiter that resumes inside resolve finds no
    // pending wait, and a second call does nothing.
    if (std::optional<Completion<bool>> wait = std::exchange(m_configAckWait, std::nullopt))
        wait->resolve(configured);
}

void AsrWsClient::completeFinalWait(const QString &text)
{
    if (std::optional<Completion<QString>> wait = std::exchange(m_finalTextWait, std::nullopt))
        wait->resolve(text);
}

void AsrWsClient::cancelFinalWait()
{
    completeFinalWait(m_lastText);
}

QCoro::Task<bool> AsrWsClient::connect()
{
    // A configured client answers true without a new socket. From disconnected, error or closed a
    // fresh attempt starts.
    if (m_state == AsrWsState::configured)
        co_return true;
    if (m_state == AsrWsState::connected || m_state == AsrWsState::connecting)
        co_return false;

    m_state = AsrWsState::connecting;
    m_isConfigured = false;
    m_lastText.clear();
    cancelFinalWait();
    completeConfigWait(false);
    // Compared with the member after each suspension; a difference means that disconnect or the
    // destructor ran in between.
    const quint64 generation = ++m_generation;

    const std::optional<QString> userId = m_deps.currentUserId ? m_deps.currentUserId() : std::nullopt;
    const QUrl url = buildAsrWsUrl(m_deps.gatewayBaseUrl ? m_deps.gatewayBaseUrl() : QUrl());
    const HeaderList headers{{QStringLiteral("X-Device-Id"), asrDeviceHeader(userId)}};

    QPointer<AsrWsClient> self(this);
    WebSocketConnectResult result =
        co_await connectVexoWebSocket(*m_deps.connectEnvironment, *m_deps.clock, url, headers, QLatin1String(kAsrWsLabel));
    // Must come before the generation check, which reads a member and so needs a living client.
    if (!self)
        co_return false;
    if (generation != m_generation) {
        // Disconnected meanwhile: this late socket is not wanted.
        if (result.socket)
            result.socket->abort();
        co_return false;
    }
    if (!result.ok()) {
        completeConfigWait(false);
        m_state = AsrWsState::error;
        const QString cause = result.error ? result.error->message : QStringLiteral("no socket");
        qWarning().noquote() << "[ASR] connect failed:" << describeWebSocketConnectFailure(result.error.value_or(WebSocketConnectError{})).toLogLine();
        reportError(QStringLiteral("Connect failed: ") + cause);
        co_return false;
    }

    Completion<bool> configWait;
    // The member and the local stand for the same wait: onMessage, errors and disconnect resolve
    // it through the member, while this coroutine awaits the local one.
    m_configAckWait = configWait;
    m_socket = std::move(result.socket);
    QWebSocket *socket = m_socket.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &AsrWsClient::onMessage);
    QObject::connect(socket, &QWebSocket::disconnected, this, &AsrWsClient::onStreamEnd);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &AsrWsClient::onSocketError);

    // Set before the early messages are replayed: an acknowledgement among them moves the state on
    // to configured, which a later assignment would undo.
    m_state = AsrWsState::connected;
    startHeartbeat();
    send(asr_ws::configFrame());
    qInfo("[ASR] config sent, language=chinese");
    // Frames that arrived before the signals were connected are handed over here in order. Each
    // may call the listener, which can disconnect or destroy the client, hence the check on every
    // round.
    for (const QString &early : result.earlyMessages) {
        if (!self || generation != m_generation)
            break;
        onMessage(early);
    }
    if (!self)
        co_return false;

    const std::unique_ptr<ClockTimer> ackTimer = m_deps.clock->createTimer();
    ackTimer->start(configAckTimeoutMs, false, [this, configWait] {
        // Tested before any member is touched: disconnect and the destructor resolve the wait, so
        // a late timeout returns here even if the client is gone.
        if (configWait.isDone())
            return;
        qInfo("[ASR] config ack timeout");
        m_configAckWait.reset();
        configWait.resolve(false);
    });
    const Result<bool> acknowledged = co_await configWait;
    if (!self)
        co_return false;
    // A resolved wait is not enough: the generation and state must also still match, since the
    // socket may have failed or been dropped before this coroutine resumed.
    if (acknowledged.ok() && acknowledged.value() && generation == m_generation && m_state == AsrWsState::configured)
        co_return true;
    if (generation != m_generation)
        co_return false; // the owner disconnected meanwhile; it hears nothing more
    // Reached on a refusal, a timeout or a socket failure during the wait. The error goes out
    // before the teardown, and the listener may delete the client in that call, so it is checked
    // again.
    reportError(QStringLiteral("ASR config ack failed or timed out"));
    if (!self)
        co_return false;
    co_await disconnect();
    co_return false;
}

void AsrWsClient::onMessage(const QString &text)
{
    const AsrDecodeResult decoded = decodeAsrFrame(text);
    // A frame that cannot be decoded is reported but changes neither the state nor a pending wait.
    if (!decoded.frame) {
        reportError(QStringLiteral("Parse error: ") + decoded.error);
        return;
    }
    // Heartbeat answers and empty frames match no branch and are dropped silently.
    std::visit(
        [this](const auto &frame) {
            using T = std::decay_t<decltype(frame)>;
            if constexpr (std::is_same_v<T, AsrConfigAckFrame>) {
                // An acknowledgement without data counts as a refusal.
                if (!frame.data) {
                    completeConfigWait(false);
                    return;
                }
                // Flag and state are set before the wait is resolved, because connect reads the
                // state when it resumes.
                m_isConfigured = frame.data->isSuccess();
                if (m_isConfigured)
                    m_state = AsrWsState::configured;
                qInfo().noquote() << QStringLiteral("[ASR] config ack: %1 %2").arg(frame.data->status, frame.data->message);
                completeConfigWait(m_isConfigured);
            } else if constexpr (std::is_same_v<T, AsrResultFrame>) {
                if (!frame.data)
                    return;
                const AsrResultData &result = *frame.data;
                // Empty texts do not overwrite the last one, which serves as the fallback for the
                // final result.
                if (!result.text.isEmpty())
                    m_lastText = result.text;
                qInfo().noquote() << QStringLiteral("[ASR] result isEnd=%1 fixed=%2 tmp=%3")
                                         .arg(result.isEnd ? QStringLiteral("true") : QStringLiteral("false"),
                                              result.fixedText, result.tmpText);
                QPointer<AsrWsClient> self(this);
                if (m_listener)
                    m_listener->onAsrResult(result);
                // Results "hel" and "hello" followed by an empty one marked as the end give the
                // waiter "hello".
                if (self && result.isEnd)
                    completeFinalWait(result.text.isEmpty() ? m_lastText : result.text);
            } else if constexpr (std::is_same_v<T, AsrVadTimeoutFrame>) {
                qInfo("[ASR] VAD timeout");
                if (m_listener)
                    m_listener->onVadTimeout();
            } else if constexpr (std::is_same_v<T, AsrErrorFrame>) {
                qWarning().noquote() << QStringLiteral("[ASR] error: ") + frame.message;
                // Ends a pending connect now instead of letting it run into the 10 s timeout.
                completeConfigWait(false);
                reportError(frame.message);
            } else if constexpr (std::is_same_v<T, AsrUnknownFrame>) {
                qInfo().noquote() << QStringLiteral("[ASR] unknown event: ") + frame.event;
            }
        },
        *decoded.frame);
}

void AsrWsClient::onSocketError()
{
    const QString message = m_socket ? m_socket->errorString() : QString();
    m_state = AsrWsState::error;
    completeConfigWait(false);
    reportError(QStringLiteral("WS error: ") + message);
}

void AsrWsClient::onStreamEnd()
{
    completeConfigWait(false);
    // A deliberate close stays closed; other states, error included, become disconnected.
    if (m_state != AsrWsState::closed)
        m_state = AsrWsState::disconnected;
}

void AsrWsClient::send(const QString &frame)
{
    if (!m_socket)
        return;
    // sendTextMessage returns the number of bytes sent, so zero or less is a failure.
    if (m_socket->sendTextMessage(frame) <= 0)
        reportError(QStringLiteral("Send failed: ") + m_socket->errorString());
}

void AsrWsClient::sendAudio(const QString &base64Audio, bool isEnd)
{
    // The state is tested as well because a socket error or stream end leaves m_isConfigured true.
    if ((m_state != AsrWsState::connected && m_state != AsrWsState::configured) || !m_isConfigured)
        return;
    send(asr_ws::audioFrame(base64Audio, isEnd));
}

void AsrWsClient::startHeartbeat()
{
    m_heartbeatTimer->stop();
    m_heartbeatTimer->start(heartbeatIntervalMs, true, [this] { heartbeatTick(); });
}

void AsrWsClient::heartbeatTick()
{
    // Only disconnect stops the timer, so ticks still arrive after an error or a lost stream and
    // are ignored here.
    if (m_state != AsrWsState::connected && m_state != AsrWsState::configured)
        return;
    send(asr_ws::heartbeatFrame(m_deps.clock->nowMs()));
}

QCoro::Task<AsrFinalTextResult> AsrWsClient::finishAndAwaitFinalText()
{
    // With no configured connection there is no result to wait for: the last text is returned at
    // once and not marked as timed out.
    if ((m_state != AsrWsState::connected && m_state != AsrWsState::configured) || !m_isConfigured)
        co_return AsrFinalTextResult{m_lastText, false};

    Completion<QString> wait;
    quint64 serial = m_finalWaitSerial;
    if (m_finalTextWait) {
        wait = *m_finalTextWait; // an overlapping call shares the one wait
    } else {
        // The serial names this wait, so a late timer or a resumed caller does not clear a newer
        // one. The wait is stored before the end marker is sent, ready for the answer.
        serial = ++m_finalWaitSerial;
        m_finalTextWait = wait;
        send(asr_ws::audioFrame(QString(), true));
    }
    auto timedOut = std::make_shared<bool>(false);
    QPointer<AsrWsClient> self(this);
    const std::unique_ptr<ClockTimer> timer = m_deps.clock->createTimer();
    timer->start(finalTextTimeoutMs, false, [this, wait, serial, timedOut] {
        // The destructor resolves the wait too, so this test also keeps the callback off a
        // destroyed client.
        if (wait.isDone())
            return;
        *timedOut = true;
        if (m_finalTextWait && m_finalWaitSerial == serial)
            m_finalTextWait.reset();
        wait.resolve(m_lastText);
    });
    const Result<QString> text = co_await wait;
    if (self && m_finalTextWait && m_finalWaitSerial == serial && m_finalTextWait->isDone())
        m_finalTextWait.reset();
    co_return AsrFinalTextResult{text.ok() ? text.value() : QString(), *timedOut};
}

void AsrWsClient::releaseSocket()
{
    // The listener may disconnect from within one of this socket's own signals, so the socket is
    // handed on rather than deleted here.
    releaseWebSocketLater(m_socket, this);
}

QCoro::Task<> AsrWsClient::disconnect()
{
    // Raised before the waits are resolved, so a connect that resumes from them sees it is
    // outdated and reports no error. Nothing in the body suspends, so the teardown is complete
    // once the call returns.
    ++m_generation;
    cancelFinalWait();
    completeConfigWait(false);
    m_heartbeatTimer->stop();
    releaseSocket();
    m_isConfigured = false;
    m_state = AsrWsState::closed;
    co_return;
}

} // namespace vexo
