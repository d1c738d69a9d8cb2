/*
 * Runs a meeting's websocket as a state machine: connect opens the socket, onMessage decodes and
 * dispatches what arrives, and lostConnection closes it and schedules a retry with growing delays.
 * Audio goes through offerAudioFrame into a ledger shared by sending, resuming and closing, which
 * tracks frames held before the meeting id and frames sent but unsettled. With unsettled frames in
 * the ledger, a reconnect is first a probe that learns what the server holds; reopenAfterProbe
 * then opens the real stream. Audio flows once the socket is connected and the meeting id has
 * arrived. Listener callbacks run synchronously and may delete the client, hence the QPointer
 * checks.
 */
#include "services/meeting/meeting_ws_client.h"

#include "common/async_context.h"
#include "common/clock.h"

#include <QPointer>
#include <QWebSocket>
#include <QtDebug>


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
    // Reached for a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new state lacks its case.
    return "unknown";
}

// The timers are created from m_deps, not from the moved-from parameter, which works because
// m_deps is declared before them in the class. The clock is dereferenced here, so it must be set.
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

// The listener is dropped first so that nothing is reported during destruction. Frames still in
// the ledger are not handed back here; an owner that wants them calls dispose or
// takeUnconfirmedAudio beforehand.
MeetingWsClient::~MeetingWsClient()
{
    m_listener = nullptr;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Takes effect at the next connect and leaves an open stream alone. An empty id is stored as no
// id, so connect can test the optional alone; a meeting id received later replaces the one set
// here.
void MeetingWsClient::setResumeContext(std::optional<QString> meetingId, std::optional<qint64> clientRecordElapsedMs)
{
    m_resumeMeetingId = meetingId && !meetingId->isEmpty() ? meetingId : std::nullopt;
    m_resumeElapsedMs = clientRecordElapsedMs;
}

// Stops a waiting retry and blocks later ones until enableAutoReconnect or a connect that
// schedules retries sets the flag again. An open socket or a running attempt is left as it is.
void MeetingWsClient::cancelAutoReconnect()
{
    m_reconnectTimer->stop();
    m_pendingReconnectDelayMs.reset();
    m_autoReconnect = false;
}

// The new state is stored before the callback, so a listener that reads state() sees the value it
// is told. Setting the current state again reports nothing.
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

// Calling this withdraws an earlier owner close and replaces a waiting retry, even when it then
// returns early because a socket is open or opening. With false, m_autoReconnect stays as it was,
// so a cancelled auto-reconnect is not revived.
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
    m_lastConnectSchedulesRetry = scheduleReconnectOnFailure;
    setState(MeetingWsConnectionState::connecting);
    // Identifies this attempt across the await. If the owner disconnects and connects again
    // meanwhile, m_closedByOwner is false once more, and the changed number alone tells the old
    // attempt that its socket is stale.
    const quint64 generation = ++m_generation;

    const MeetingWsUser user = m_deps.currentUser ? m_deps.currentUser() : MeetingWsUser{};
    MeetingWsUrlParams params;
    params.hasSession = user.hasSession;
    params.userId = user.userId;
    params.meetingId = m_resumeMeetingId;
    params.scheduleId = m_scheduleId;
    params.scheduleTitle = m_scheduleTitle;
    // Until the server answers, this is the meeting asked for. Held frames handed back in the
    // meantime carry it, and handleMeetingId compares it with the id received.
    m_connectionMeetingId = m_resumeMeetingId.value_or(QString());
    m_probeAtMs.reset();
    if (m_resumeMeetingId) {
        // A resumed stream continues at the next frame this client holds or will be offered, so
        // live audio lands at its own position; the owner's figure serves before any offer.
        m_streamStartMs = m_ledger.firstHeldMs();
        if (!m_streamStartMs)
            m_streamStartMs = m_ledger.nextOfferMs() ? m_ledger.nextOfferMs() : m_resumeElapsedMs;
        // Unsettled frames of this meeting: ask to resume at the oldest first, which tells how
        // many of them the server holds.
        m_probeAtMs = m_ledger.firstUnsettledMs(*m_resumeMeetingId);
        // Example: frames at 0, 320 and 640 ms are unsettled, none is held and the next offer is
        // 960. The stream is to start at 960, but this connection asks for 0. Without unsettled
        // frames it asks for the stream start directly.
        params.clientRecordElapsedMs = m_probeAtMs ? m_probeAtMs : m_streamStartMs;
    } else {
        m_streamStartMs = 0; // a new meeting starts at its beginning
        params.clientRecordElapsedMs = m_resumeElapsedMs;
    }

    const QUrl url = buildMeetingWsUrl(m_deps.baseUrl ? m_deps.baseUrl() : QUrl(), params);
    const HeaderList headers{{QStringLiteral("X-Device-Id"), meetingWsDeviceHeader(user.hasSession ? user.userId : std::nullopt)}};

    // The client can be deleted while the coroutine is suspended, so members may be touched after
    // the await only once this pointer has been checked.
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
        // The error callback may have deleted the client.
        if (!self)
            co_return false;
        setState(MeetingWsConnectionState::error);
        tearDown();
        if (scheduleReconnectOnFailure)
            scheduleReconnect();
        co_return false;
    }

    // These messages arrived before the handlers below were attached, so no signal will bring
    // them; they are replayed once the client is ready.
    const QStringList early = result.earlyMessages;
    m_socket = std::move(result.socket);
    QWebSocket *socket = m_socket.get();
    // Qt's socket delivers some of these from its own queued calls, outside the code that opened
    // the stream: each runs as that code.
    const AsyncContext opener = AsyncContext::current();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, opener](const QString &text) { opener.run([&] { onMessage(text); }); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, opener] { opener.run([this] { onDone(); }); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, opener](QAbstractSocket::SocketError) { opener.run([this] { onStreamError(); }); });
    // Must come before the early messages: one of them may be the meeting id, whose handler sends
    // held frames, and send refuses unless the state is connected.
    setState(MeetingWsConnectionState::connected);
    m_reconnectAttempt = 0;
    // Starts the silence count at the opening. While it is unset the watchdog does nothing, so a
    // server that stays mute from the start would go unnoticed.
    m_lastInboundAt = m_deps.clock->nowMs();
    startHeartbeat();
    for (const QString &text : early) {
        // A replayed message can close the socket, as the answer to a probe does, or lead the
        // listener to delete the client; the remaining messages belong to the old stream.
        if (!self || !m_socket)
            break;
        onMessage(text);
    }
    // A probe answered among the early messages has already reopened the stream.
    co_return self && (m_state == MeetingWsConnectionState::connected || m_state == MeetingWsConnectionState::connecting);
}

// QCoro tasks start at the call and nothing is awaited here, so the close is complete when the
// call returns. Raising the generation makes a connect still in flight discard its socket. Sent
// but unsettled frames stay in the ledger for a later resume, while held ones are handed back by
// tearDown.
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

// Closes like disconnect, then empties the ledger too. The listener hears of the closed state
// before the last frames come back, so it must still accept audio then. Frames already reported at
// risk can arrive again here as returned.
void MeetingWsClient::dispose()
{
    m_closedByOwner = true;
    ++m_generation;
    m_reconnectTimer->stop();
    m_pendingReconnectDelayMs.reset();
    stopHeartbeat();
    tearDown();
    setState(MeetingWsConnectionState::closed);
    deliverReturned(m_ledger.takeAll(m_connectionMeetingId));
}

// Drops the socket and hands back held frames unless keepHeld is set. State, timers and retries
// are left to the callers, which need different outcomes.
void MeetingWsClient::tearDown(bool keepHeld)
{
    if (m_socket) {
        // Signals are cut before the abort; otherwise its disconnected signal would re-enter
        // through onDone and start a second loss handling.
        m_socket->disconnect(this);
        m_socket->abort();
        // We may be inside one of the socket's own signals.
        m_socket.release()->deleteLater();
        // What the dead socket may have lost lives only here until the next resume tells.
        if (m_listener) {
            for (const MeetingReturnedAudio &run : m_ledger.markAtRisk())
                m_listener->onAudioAtRisk(run);
        }
    }
    m_meetingIdReceived = false;
    if (!keepHeld)
        deliverReturned(m_ledger.takeHeld(m_connectionMeetingId));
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

// The timer can keep running after a lost connection, because onDone and onStreamError do not stop
// it. The state check turns those ticks into no-ops until startHeartbeat arms the timer again.
void MeetingWsClient::heartbeatTick()
{
    if (m_state != MeetingWsConnectionState::connected)
        return;
    send(meeting_ws::reqHeartbeat, meeting_ws_fields::heartbeat(m_deps.clock->nowMs()));
}

// Silence is checked once per tick, so the cut comes somewhat after the limit. With ticks at 15 s
// and 20 s and the last message at 1 s, the first sees 14 s and passes, the second sees 19 s and
// cuts.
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
    // Stopping also clears m_lastInboundAt, so the old silence cannot count against the next
    // connection.
    stopHeartbeat();
    lostConnection();
}

// Delays double from 3 s: 3, 6, 12, 24, 48, 96, then 120 s, where 192 s meets the cap. A
// successful open resets the count. Nothing is scheduled after an owner close or a cancelled
// auto-reconnect.
void MeetingWsClient::scheduleReconnect()
{
    if (m_closedByOwner || !m_autoReconnect)
        return;
    m_reconnectTimer->stop();
    // Bounds the shift so that a long outage cannot overflow the product; the delay has reached
    // its cap long before 16.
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

// Common end of a connection the owner did not close. The socket is gone before the error state is
// reported, so a listener reacting to that state finds no half-open stream.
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
    // Read before anything is torn down, since the text lives in the socket.
    const QString message = m_socket ? m_socket->errorString() : QString();
    QPointer<MeetingWsClient> self(this);
    reportError(MeetingWsError::Kind::stream, message);
    if (self)
        lostConnection();
}

// True means Qt accepted the text for sending, not that the server has it; that is why sent audio
// stays in the ledger. Without a connection it returns false and reports nothing, whereas a failed
// write is reported as a send error.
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

// The control requests from here on ignore the result of send: one made while disconnected is
// dropped, not queued for the next connection.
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

// Needs the meeting id as well as the open socket, as does sendRealtimeInterpret. A switch made
// earlier is dropped, so the owner has to repeat it after onMeetingId.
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

MeetingAudioOffer MeetingWsClient::offerAudioFrame(qint64 positionMs, const QByteArray &pcm, const QString &base64)
{
    // Noted before the outcome is known, so that a reconnect started below resumes after this
    // frame, which stays with the caller if it is unsent.
    m_ledger.noteOffered(positionMs);
    if (canSendAudio()) {
        // Frames carry no position on the wire, so the stream must have no gaps. If the send at
        // 6400 fails, the cursor stays there, and the next frame at 6720 no longer matches and
        // forces a resume. Frames still held would likewise be overtaken by this one.
        if (positionMs != m_liveCursorMs || heldFrameCount() > 0) {
            // The server would file this frame elsewhere; start over at the right position.
            qWarning().noquote() << QStringLiteral("[MEETING] audio position %1 off stream position %2, resuming")
                                        .arg(positionMs)
                                        .arg(m_liveCursorMs);
            lostConnection();
            return MeetingAudioOffer::unsent;
        }
        if (!send(meeting_ws::reqAudioData,
                  meeting_ws_fields::audio(base64.isEmpty() ? QString::fromLatin1(pcm.toBase64()) : base64)))
            return MeetingAudioOffer::unsent;
        m_ledger.recordSent(positionMs, pcm, m_connectionMeetingId);
        m_liveCursorMs += kMeetingFrameMs;
        return MeetingAudioOffer::sent;
    }
    // Opening lasts beyond the socket connect, up to the meeting id. The ledger may still decline
    // to hold the frame, and then it stays with the caller.
    const bool opening = m_state == MeetingWsConnectionState::connecting
                         || (m_state == MeetingWsConnectionState::connected && !m_meetingIdReceived);
    if (opening && m_ledger.hold(positionMs, pcm, m_streamStartMs))
        return MeetingAudioOffer::held;
    return MeetingAudioOffer::unsent;
}

// Without a listener the runs are stored instead of lost, and takeUnconfirmedAudio returns them
// later. The listener is read anew for each run because a callback may change it.
void MeetingWsClient::deliverReturned(const QList<MeetingReturnedAudio> &runs)
{
    for (const MeetingReturnedAudio &run : runs) {
        qInfo().noquote() << QStringLiteral("[MEETING] audio handed back %1 frames from %2ms")
                                 .arg(run.frames.size())
                                 .arg(run.startMs());
        if (m_listener)
            m_listener->onAudioReturned(run);
        else
            m_returnedWithoutListener.append(run);
    }
}

void MeetingWsClient::deliverHeldByServer(const QList<MeetingAudioSpan> &spans)
{
    for (const MeetingAudioSpan &span : spans) {
        if (m_listener)
            m_listener->onAudioHeldByServer(span);
    }
}

// Detaching the listener makes deliverReturned collect the frames in m_returnedWithoutListener, so
// they come back as the result and not through onAudioReturned as well. Runs stored earlier are
// included, and the store is left empty.
QList<MeetingReturnedAudio> MeetingWsClient::takeUnconfirmedAudio()
{
    MeetingWsListener *listener = std::exchange(m_listener, nullptr);
    deliverReturned(m_ledger.takeAll(m_connectionMeetingId));
    m_listener = listener;
    return std::exchange(m_returnedWithoutListener, {});
}

// Both callers empty the unsettled frames first, so the connect below finds nothing to probe and
// opens at the stream position instead of probing again.
void MeetingWsClient::reopenAfterProbe()
{
    m_probeAtMs.reset();
    // Carries over the retry choice of the probing connect, but not if auto-reconnect was
    // cancelled since, because connect(true) would switch it back on.
    const bool retry = m_lastConnectSchedulesRetry && m_autoReconnect;
    // Frames held meanwhile open the stream proper.
    tearDown(true);
    // Assigned directly so the listener is not told of a disconnect. It has to change, since
    // connect returns early while the state is connected or connecting.
    m_state = MeetingWsConnectionState::disconnected; // passes through to connecting at once
    (void)connect(retry);
}

// Returns true when the error merely answers the probe and must be kept from the owner. Example:
// with frames at 0, 320 and 640 unsettled and 640 ms saved, 0 and 320 are settled, 640 is handed
// back, and the stream reopens at the next frame.
bool MeetingWsClient::settleRefusedProbe(const BackMeetingErrorData &error)
{
    if (!m_probeAtMs || m_meetingIdReceived || !error.isResumeClientBehindServer() || !error.serverSavedAudioMs)
        return false;
    const qint64 saved = *error.serverSavedAudioMs;
    // Audio beyond anything this client produced is a real refusal, the owner's to handle.
    if (saved > m_ledger.nextOfferMs().value_or(0))
        return false;
    qInfo().noquote() << QStringLiteral("[MEETING] server holds %1ms of the resumed meeting").arg(saved);
    deliverHeldByServer(m_ledger.settleBelow(m_connectionMeetingId, saved));
    deliverReturned(m_ledger.takeUnsettled());
    reopenAfterProbe();
    return true;
}

// While probing, the requested id coming back means the resume point was accepted. A different id
// means the server opened another meeting, so this connection is kept and the old meeting's
// unsettled frames go back to the owner.
bool MeetingWsClient::handleMeetingId(const BackMeetingIdData &data)
{
    if (m_probeAtMs && data.meetingId == m_connectionMeetingId) {
        // The server resumes at our oldest unsettled frame, so it holds none of them.
        qInfo().noquote() << QStringLiteral("[MEETING] server holds no audio from %1ms").arg(*m_probeAtMs);
        deliverReturned(m_ledger.takeUnsettled());
        reopenAfterProbe();
        return false;
    }
    m_meetingIdReceived = true;
    m_probeAtMs.reset();
    // Compared before m_connectionMeetingId is overwritten below.
    const bool resumed = !m_connectionMeetingId.isEmpty() && m_connectionMeetingId == data.meetingId;
    if (!data.meetingId.isEmpty()) {
        // Our own reconnects continue this meeting rather than opening a new one.
        m_resumeMeetingId = data.meetingId;
    }
    m_connectionMeetingId = data.meetingId;
    // Whatever is still unsettled went to another meeting: back to the owner.
    deliverReturned(m_ledger.takeUnsettled());

    // A different or new meeting begins at zero on the server, whatever position was asked for.
    if (!resumed)
        m_streamStartMs = 0;
    // With no known start, the first held frame sets the position, then the next expected offer,
    // then zero.
    m_liveCursorMs = m_streamStartMs.value_or(m_ledger.firstHeldMs().value_or(m_ledger.nextOfferMs().value_or(0)));

    // Frames held while the connection opened go out now, in order.
    m_liveCursorMs = m_ledger.sendHeld(m_liveCursorMs, m_connectionMeetingId, [this](const MeetingAudioLedger::Frame &f) {
        return send(meeting_ws::reqAudioData, meeting_ws_fields::audio(QString::fromLatin1(f.pcm.toBase64())));
    });
    const QList<MeetingReturnedAudio> leftover = m_ledger.takeHeld(m_connectionMeetingId);
    if (!leftover.isEmpty()) {
        qWarning().noquote() << "[MEETING] held audio does not start at the stream position; handed back";
        deliverReturned(leftover);
    }
    return true;
}

void MeetingWsClient::onMessage(const QString &text)
{
    // Stamped before decoding, so even an unreadable message counts as a sign of life for the
    // watchdog.
    m_lastInboundAt = m_deps.clock->nowMs();
    const MeetingWsDecodeResult decoded = decodeMeetingWsFrame(text);
    if (decoded.unreadable()) {
        reportError(MeetingWsError::Kind::unreadable, decoded.error);
        return;
    }
    if (decoded.event)
        dispatch(*decoded.event);
}

// Meeting id, stop acknowledgement and error are handled even without a listener because they
// settle audio in the ledger; the other events are pure notifications. An event type without a
// branch is ignored silently, so a new one needs its branch here.
void MeetingWsClient::dispatch(const MeetingWsInboundEvent &event)
{
    MeetingWsListener *l = m_listener;
    std::visit(
        [&](const auto &data) {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, BackMeetingIdData>) {
                // The listener is read again because handling the id may have called it, and it
                // may have been replaced.
                if (handleMeetingId(data) && m_listener)
                    m_listener->onMeetingId(data);
            } else if constexpr (std::is_same_v<T, BackMeetingStopAckData>) {
                // Everything sent before the stop has been read by the server.
                deliverHeldByServer(m_ledger.settleAllSent(m_connectionMeetingId));
                if (l)
                    l->onStopAck(data);
            } else if constexpr (std::is_same_v<T, BackMeetingErrorData>) {
                if (settleRefusedProbe(data))
                    return; // the answer to our own probe, not a refusal of the recording
                // A refusal that was not taken as a probe answer: the ledger is settled the same
                // way, but nothing is reopened and the owner still gets the error.
                if (data.serverSavedAudioMs && data.isResumeClientBehindServer()) {
                    deliverHeldByServer(m_ledger.settleBelow(m_connectionMeetingId, *data.serverSavedAudioMs));
                    deliverReturned(m_ledger.takeUnsettled());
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
