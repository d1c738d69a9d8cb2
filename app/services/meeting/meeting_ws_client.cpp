#include "services/meeting/meeting_ws_client.h"

#include "common/clock.h"

#include <QPointer>
#include <QWebSocket>
#include <QtDebug>

#include <limits>

namespace vexo {

const char *meetingWsStateName(MeetingWsConnectionState state)
{
    switch (state) {
    case MeetingWsConnectionState::disconnected: return "disconnected";
    case MeetingWsConnectionState::connecting: return "connecting";
    case MeetingWsConnectionState::connected: return "connected";
    case MeetingWsConnectionState::closed: return "closed";
    case MeetingWsConnectionState::error: return "error";
    }
    return "unknown";
}

MeetingWsClient::MeetingWsClient(MeetingWsClientDeps deps, std::optional<QString> scheduleId,
                                 std::optional<QString> scheduleTitle, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_scheduleId(std::move(scheduleId))
    , m_scheduleTitle(std::move(scheduleTitle))
    , m_heartbeatTimer(m_deps.clock->createTimer())
    , m_watchdogTimer(m_deps.clock->createTimer())
    , m_reconnectTimer(m_deps.clock->createTimer())
{
}

MeetingWsClient::~MeetingWsClient()
{
    m_listener = nullptr;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

int MeetingWsClient::unconfirmedFrameCount() const
{
    int count = 0;
    for (const RingFrame &f : m_ring)
        count += f.sent ? 1 : 0;
    return count;
}

int MeetingWsClient::heldFrameCount() const
{
    return int(m_ring.size()) - unconfirmedFrameCount();
}

void MeetingWsClient::setResumeContext(std::optional<QString> meetingId, std::optional<qint64> clientRecordElapsedMs)
{
    m_resumeMeetingId = meetingId && !meetingId->isEmpty() ? meetingId : std::nullopt;
    m_resumeElapsedMs = clientRecordElapsedMs;
}

void MeetingWsClient::cancelAutoReconnect()
{
    m_reconnectTimer->stop();
    m_pendingReconnectDelayMs.reset();
    m_autoReconnect = false;
}

void MeetingWsClient::setState(MeetingWsConnectionState state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (m_listener)
        m_listener->onConnectionStateChanged(state);
}

void MeetingWsClient::reportError(MeetingWsError::Kind kind, const QString &message,
                                  std::optional<WebSocketConnectError> connectError)
{
    if (m_listener)
        m_listener->onError(MeetingWsError{kind, message, std::move(connectError)});
}

QCoro::Task<bool> MeetingWsClient::connect(bool scheduleReconnectOnFailure)
{
    m_closedByOwner = false;
    m_reconnectTimer->stop();
    m_pendingReconnectDelayMs.reset();
    if (scheduleReconnectOnFailure)
        m_autoReconnect = true;
    if (m_state == MeetingWsConnectionState::connected)
        co_return true;
    if (m_state == MeetingWsConnectionState::connecting)
        co_return false;

    m_meetingIdReceived = false;
    setState(MeetingWsConnectionState::connecting);
    const quint64 generation = ++m_generation;

    const MeetingWsUser user = m_deps.currentUser ? m_deps.currentUser() : MeetingWsUser{};
    MeetingWsUrlParams params;
    params.hasSession = user.hasSession;
    params.userId = user.userId;
    params.meetingId = m_resumeMeetingId;
    // A resumed stream continues at the next frame this client will be offered, so live audio
    // lands at its own position; the owner's figure serves before any frame was offered.
    if (m_resumeMeetingId)
        params.clientRecordElapsedMs = m_nextOfferMs ? m_nextOfferMs : m_resumeElapsedMs;
    else
        params.clientRecordElapsedMs = m_resumeElapsedMs;
    params.scheduleId = m_scheduleId;
    params.scheduleTitle = m_scheduleTitle;
    m_connectionMeetingId = m_resumeMeetingId.value_or(QString());
    m_connectionStartMs = m_resumeMeetingId ? params.clientRecordElapsedMs.value_or(-1) : 0;

    const QUrl url = buildMeetingWsUrl(m_deps.baseUrl ? m_deps.baseUrl() : QUrl(), params);
    const HeaderList headers{{QStringLiteral("X-Device-Id"), meetingWsDeviceHeader(user.hasSession ? user.userId : std::nullopt)}};

    QPointer<MeetingWsClient> self(this);
    WebSocketConnectResult result = co_await connectVexoWebSocket(*m_deps.connectEnvironment, *m_deps.clock, url,
                                                                  headers, QLatin1String(kMeetingWsLabel));
    if (!self)
        co_return false;
    if (generation != m_generation || m_closedByOwner) {
        // The owner closed or restarted meanwhile; this late socket is not wanted.
        if (result.socket)
            result.socket->abort();
        co_return false;
    }
    if (!result.ok()) {
        const WebSocketConnectError error = result.error.value_or(WebSocketConnectError{});
        reportError(MeetingWsError::Kind::connect, error.message, error);
        if (!self)
            co_return false;
        setState(MeetingWsConnectionState::error);
        tearDown();
        if (scheduleReconnectOnFailure)
            scheduleReconnect();
        co_return false;
    }

    const QStringList early = result.earlyMessages;
    m_socket = std::move(result.socket);
    QWebSocket *socket = m_socket.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &MeetingWsClient::onMessage);
    QObject::connect(socket, &QWebSocket::disconnected, this, &MeetingWsClient::onDone);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &MeetingWsClient::onStreamError);
    setState(MeetingWsConnectionState::connected);
    m_reconnectAttempt = 0;
    m_lastInboundAt = m_deps.clock->nowMs();
    startHeartbeat();
    for (const QString &text : early) {
        if (!self || !m_socket)
            break;
        onMessage(text);
    }
    co_return self && m_state == MeetingWsConnectionState::connected;
}

QCoro::Task<> MeetingWsClient::disconnect()
{
    if (m_state == MeetingWsConnectionState::closed && !m_socket && !m_heartbeatRunning)
        co_return;
    m_closedByOwner = true;
    ++m_generation;
    m_reconnectTimer->stop();
    m_pendingReconnectDelayMs.reset();
    stopHeartbeat();
    tearDown();
    setState(MeetingWsConnectionState::closed);
}

void MeetingWsClient::dispose()
{
    m_closedByOwner = true;
    ++m_generation;
    m_reconnectTimer->stop();
    m_pendingReconnectDelayMs.reset();
    stopHeartbeat();
    tearDown();
    setState(MeetingWsConnectionState::closed);
    returnAll();
}

void MeetingWsClient::tearDown()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        // We may be inside one of the socket's own signals.
        m_socket.release()->deleteLater();
    }
    m_meetingIdReceived = false;
    m_beats.clear();
    returnHeld();
}

void MeetingWsClient::startHeartbeat()
{
    m_heartbeatRunning = true;
    m_heartbeatTimer->start(heartbeatIntervalMs, true, [this] { heartbeatTick(); });
    m_watchdogTimer->start(watchdogTickMs, true, [this] { watchdogTick(); });
}

void MeetingWsClient::stopHeartbeat()
{
    m_heartbeatRunning = false;
    m_heartbeatTimer->stop();
    m_watchdogTimer->stop();
    m_lastInboundAt.reset();
}

void MeetingWsClient::heartbeatTick()
{
    if (m_state != MeetingWsConnectionState::connected)
        return;
    const qint64 now = m_deps.clock->nowMs();
    if (send(meeting_ws::reqHeartbeat, meeting_ws_fields::heartbeat(now)) && m_meetingIdReceived) {
        m_beats.push_back(Beat{now, m_liveCursorMs});
        while (m_beats.size() > 64)
            m_beats.pop_front();
    }
}

void MeetingWsClient::watchdogTick()
{
    if (m_state != MeetingWsConnectionState::connected || m_closedByOwner || !m_lastInboundAt)
        return;
    const qint64 silentMs = m_deps.clock->nowMs() - *m_lastInboundAt;
    if (silentMs < watchdogSilenceMs)
        return;
    QPointer<MeetingWsClient> self(this);
    reportError(MeetingWsError::Kind::watchdog,
                QStringLiteral("WebSocket inbound watchdog timeout: %1s").arg(silentMs / 1000));
    if (!self)
        return;
    stopHeartbeat();
    lostConnection();
}

void MeetingWsClient::scheduleReconnect()
{
    if (m_closedByOwner || !m_autoReconnect)
        return;
    m_reconnectTimer->stop();
    const int n = qMin(m_reconnectAttempt, 16);
    const qint64 delay = qMin(reconnectBaseMs << n, reconnectCapMs);
    ++m_reconnectAttempt;
    m_pendingReconnectDelayMs = delay;
    m_reconnectTimer->start(delay, false, [this] {
        m_pendingReconnectDelayMs.reset();
        if (m_closedByOwner || !m_autoReconnect)
            return;
        (void)connect(); // detached: its own failure schedules the next retry
    });
}

void MeetingWsClient::lostConnection()
{
    if (m_closedByOwner)
        return;
    tearDown();
    setState(MeetingWsConnectionState::error);
    scheduleReconnect();
}

void MeetingWsClient::onDone()
{
    lostConnection();
}

void MeetingWsClient::onStreamError()
{
    const QString message = m_socket ? m_socket->errorString() : QString();
    QPointer<MeetingWsClient> self(this);
    reportError(MeetingWsError::Kind::stream, message);
    if (self)
        lostConnection();
}

bool MeetingWsClient::send(const char *event, const QJsonObject &fields)
{
    if (m_state != MeetingWsConnectionState::connected || !m_socket)
        return false;
    const QString text = encodeMeetingWsRequest(event, fields);
    if (m_socket->sendTextMessage(text) <= 0 && !text.isEmpty()) {
        reportError(MeetingWsError::Kind::send, QStringLiteral("send failed: %1").arg(QLatin1String(event)));
        return false;
    }
    return true;
}

void MeetingWsClient::sendPause()
{
    send(meeting_ws::reqPause);
}

void MeetingWsClient::sendResume()
{
    send(meeting_ws::reqResume);
}

void MeetingWsClient::sendStop(int needSave)
{
    send(meeting_ws::reqStop, meeting_ws_fields::stop(needSave));
}

void MeetingWsClient::sendMark(qint64 offsetMs)
{
    send(meeting_ws::reqMark, meeting_ws_fields::mark(offsetMs));
}

void MeetingWsClient::sendSpeakerRename(const QString &segmentId, const std::optional<QString> &speakerId,
                                        const QString &speakerName)
{
    send(meeting_ws::reqSpeakerRename, meeting_ws_fields::speakerRename(segmentId, speakerId, speakerName));
}

void MeetingWsClient::sendMeetingTranslate(bool enabled, const std::optional<QString> &targetLanguage)
{
    if (canSendAudio())
        send(meeting_ws::reqTranslate, meeting_ws_fields::translate(enabled, targetLanguage));
}

void MeetingWsClient::sendRealtimeInterpret(bool enabled)
{
    if (canSendAudio())
        send(meeting_ws::reqRealtimeInterpret, meeting_ws_fields::realtimeInterpret(enabled));
}

MeetingAudioOffer MeetingWsClient::offerAudioFrame(qint64 positionMs, const QByteArray &pcm)
{
    m_nextOfferMs = positionMs + kMeetingFrameMs;
    if (canSendAudio()) {
        if (positionMs != m_liveCursorMs || heldFrameCount() > 0) {
            // The server would file this frame elsewhere; start over at the right position.
            qWarning().noquote() << QStringLiteral("[MEETING] audio position %1 off stream position %2, resuming")
                                        .arg(positionMs)
                                        .arg(m_liveCursorMs);
            lostConnection();
            return MeetingAudioOffer::unsent;
        }
        if (unconfirmedFrameCount() >= maxUnconfirmedFrames) {
            qWarning().noquote() << "[MEETING] server confirms no audio, resuming to settle the replay ring";
            lostConnection();
            return MeetingAudioOffer::unsent;
        }
        if (!send(meeting_ws::reqAudioData, meeting_ws_fields::audio(QString::fromLatin1(pcm.toBase64()))))
            return MeetingAudioOffer::unsent;
        m_ring.push_back(RingFrame{positionMs, pcm, m_connectionMeetingId, true});
        m_liveCursorMs += kMeetingFrameMs;
        return MeetingAudioOffer::sent;
    }
    const bool opening = m_state == MeetingWsConnectionState::connecting
                         || (m_state == MeetingWsConnectionState::connected && !m_meetingIdReceived);
    if (opening && heldFrameCount() < maxHeldFrames) {
        const RingFrame *lastHeld = m_ring.empty() || m_ring.back().sent ? nullptr : &m_ring.back();
        const bool contiguous = lastHeld ? positionMs == lastHeld->positionMs + kMeetingFrameMs
                                         : (m_connectionStartMs < 0 || positionMs == m_connectionStartMs);
        if (contiguous) {
            m_ring.push_back(RingFrame{positionMs, pcm, QString(), false});
            return MeetingAudioOffer::held;
        }
    }
    return MeetingAudioOffer::unsent;
}

void MeetingWsClient::confirmBelow(qint64 boundaryMs)
{
    std::erase_if(m_ring, [&](const RingFrame &f) {
        return f.sent && f.meetingId == m_connectionMeetingId && f.positionMs < boundaryMs;
    });
}

void MeetingWsClient::returnFramesFrom(qint64 fromMs, bool sentOnly)
{
    QList<RingFrame> out;
    for (auto it = m_ring.begin(); it != m_ring.end();) {
        if ((!sentOnly || it->sent) && it->positionMs >= fromMs) {
            out.append(std::move(*it));
            it = m_ring.erase(it);
        } else {
            ++it;
        }
    }
    deliverReturned(std::move(out));
}

void MeetingWsClient::returnHeld()
{
    QList<RingFrame> out;
    for (auto it = m_ring.begin(); it != m_ring.end();) {
        if (!it->sent) {
            RingFrame f = std::move(*it);
            f.meetingId = m_connectionMeetingId;
            out.append(std::move(f));
            it = m_ring.erase(it);
        } else {
            ++it;
        }
    }
    deliverReturned(std::move(out));
}

void MeetingWsClient::returnAll()
{
    returnHeld();
    returnFramesFrom(std::numeric_limits<qint64>::min(), true);
}

void MeetingWsClient::deliverReturned(QList<RingFrame> frames)
{
    if (frames.isEmpty())
        return;
    std::stable_sort(frames.begin(), frames.end(),
                     [](const RingFrame &a, const RingFrame &b) { return a.positionMs < b.positionMs; });
    QList<MeetingReturnedAudio> runs;
    for (RingFrame &f : frames) {
        if (runs.isEmpty() || runs.last().meetingId != f.meetingId
            || runs.last().frames.last().positionMs + kMeetingFrameMs != f.positionMs)
            runs.append(MeetingReturnedAudio{f.meetingId, {}});
        runs.last().frames.append(MeetingAudioFrame{f.positionMs, std::move(f.pcm)});
    }
    for (const MeetingReturnedAudio &run : std::as_const(runs)) {
        qInfo().noquote() << QStringLiteral("[MEETING] audio handed back %1 frames from %2ms")
                                 .arg(run.frames.size())
                                 .arg(run.startMs());
        if (m_listener)
            m_listener->onAudioReturned(run);
        else
            m_returnedWithoutListener.append(run);
    }
}

QList<MeetingReturnedAudio> MeetingWsClient::takeUnconfirmedAudio()
{
    MeetingWsListener *listener = std::exchange(m_listener, nullptr);
    returnAll();
    m_listener = listener;
    return std::exchange(m_returnedWithoutListener, {});
}

void MeetingWsClient::handleMeetingId(const BackMeetingIdData &data)
{
    m_meetingIdReceived = true;
    const bool resumed = !m_connectionMeetingId.isEmpty() && m_connectionMeetingId == data.meetingId;
    if (!data.meetingId.isEmpty()) {
        // Our own reconnects continue this meeting rather than opening a new one.
        m_resumeMeetingId = data.meetingId;
    }
    m_connectionMeetingId = data.meetingId;

    // Frames sent into earlier connections: those below the server's saved position arrived,
    // the rest did not. Without a saved position nothing is known, so everything goes back.
    const qint64 saved = resumed && data.serverSavedAudioMs ? *data.serverSavedAudioMs : std::numeric_limits<qint64>::min();
    std::erase_if(m_ring, [&](const RingFrame &f) { return f.sent && f.meetingId == data.meetingId && f.positionMs < saved; });
    returnFramesFrom(std::numeric_limits<qint64>::min(), true);

    if (!resumed)
        m_connectionStartMs = 0;
    else if (m_connectionStartMs < 0)
        m_connectionStartMs = data.serverSavedAudioMs.value_or(0);
    m_liveCursorMs = m_connectionStartMs;

    // Frames held while the connection opened go out now, in order.
    bool mismatch = false;
    for (RingFrame &f : m_ring) {
        if (f.sent)
            continue;
        if (f.positionMs != m_liveCursorMs) {
            mismatch = true;
            break;
        }
        if (!send(meeting_ws::reqAudioData, meeting_ws_fields::audio(QString::fromLatin1(f.pcm.toBase64()))))
            break;
        f.sent = true;
        f.meetingId = m_connectionMeetingId;
        m_liveCursorMs += kMeetingFrameMs;
    }
    returnHeld();
    if (mismatch)
        qWarning().noquote() << "[MEETING] held audio does not start at the stream position; handed back";
}

void MeetingWsClient::onMessage(const QString &text)
{
    m_lastInboundAt = m_deps.clock->nowMs();
    const MeetingWsDecodeResult decoded = decodeMeetingWsFrame(text);
    if (decoded.unreadable()) {
        reportError(MeetingWsError::Kind::unreadable, decoded.error);
        return;
    }
    if (decoded.event)
        dispatch(*decoded.event);
}

void MeetingWsClient::dispatch(const MeetingWsInboundEvent &event)
{
    MeetingWsListener *l = m_listener;
    std::visit(
        [&](const auto &data) {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, BackMeetingIdData>) {
                handleMeetingId(data);
                if (m_listener)
                    m_listener->onMeetingId(data);
            } else if constexpr (std::is_same_v<T, MeetingWsHeartbeatAck>) {
                while (!m_beats.empty()) {
                    const Beat beat = m_beats.front();
                    m_beats.pop_front();
                    if (!data.timestamp || beat.timestamp == *data.timestamp) {
                        confirmBelow(beat.boundaryMs);
                        break;
                    }
                }
            } else if constexpr (std::is_same_v<T, BackMeetingStopAckData>) {
                // Everything sent before the stop has been read by the server.
                confirmBelow(std::numeric_limits<qint64>::max());
                if (l)
                    l->onStopAck(data);
            } else if constexpr (std::is_same_v<T, BackMeetingErrorData>) {
                if (data.serverSavedAudioMs && data.isResumeClientBehindServer()) {
                    confirmBelow(*data.serverSavedAudioMs);
                    returnFramesFrom(std::numeric_limits<qint64>::min(), true);
                }
                if (m_listener)
                    m_listener->onBackError(data);
            } else if (!l) {
                return;
            } else if constexpr (std::is_same_v<T, BackMeetingAsrTextData>) {
                l->onAsrText(data);
            } else if constexpr (std::is_same_v<T, BackMeetingSegmentCompleteData>) {
                l->onSegmentComplete(data);
            } else if constexpr (std::is_same_v<T, MeetingWsPauseAck>) {
                l->onPauseAck();
            } else if constexpr (std::is_same_v<T, MeetingWsResumeAck>) {
                l->onResumeAck();
            } else if constexpr (std::is_same_v<T, BackMeetingMarkAckData>) {
                l->onMarkAck(data);
            } else if constexpr (std::is_same_v<T, BackMeetingRealtimeInterpretAckData>) {
                l->onInterpretAck(data);
            } else if constexpr (std::is_same_v<T, BackMeetingRealtimeInterpretData>) {
                l->onInterpretPacket(data);
            } else if constexpr (std::is_same_v<T, BackMeetingTranslateAckData>) {
                l->onTranslateAck(data);
            } else if constexpr (std::is_same_v<T, BackMeetingSegmentTranslateData>) {
                l->onSegmentTranslate(data);
            } else if constexpr (std::is_same_v<T, BackMeetingSpeakerRenameAckData>) {
                l->onSpeakerRenameAck(data);
            }
        },
        event.data);
}

} // namespace vexo
