#pragma once

#include "services/meeting/meeting_audio_ledger.h"
#include "services/meeting/meeting_ws_listener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace vexo {

class Clock;
class ClockTimer;

// The signed-in user as the meeting stream needs it.
struct MeetingWsUser
{
    bool hasSession = false;
    std::optional<QString> userId;
};

struct MeetingWsClientDeps
{
    WebSocketConnectEnvironment *connectEnvironment = nullptr;
    Clock *clock = nullptr;
    std::function<QUrl()> baseUrl;
    std::function<MeetingWsUser()> currentUser;
};

enum class MeetingAudioOffer
{
    sent,   // on the wire; kept until the server is known to hold it
    held,   // the connection is opening; sent once the meeting id arrives
    unsent, // the caller keeps it (gap store)
};

// The one websocket of a recording: connect with resume context, 5 s heartbeat, inbound watchdog
// (cut after 15 s of silence), capped back-off reconnect, requests, and events to one listener.
//
// Audio is never swallowed: every offered frame is sent, held for the opening connection, or
// handed back. Sent frames stay in the ledger until the server is known to hold them. After a
// lost connection the client cannot tell how far the server got, so it first resumes at its
// oldest unsettled frame: the server either accepts (it holds none of them, all are handed
// back) or refuses with its saved position (the frames below it are settled, the rest handed
// back). Either way the stream then resumes at the next frame. Frames a dead socket lost reach
// the owner through onAudioReturned; a copy of them goes to the owner at once when the socket
// dies (onAudioAtRisk), so a window that ends before the resume loses none. The client's own
// reconnects resume the meeting it last received. Main thread only.
class MeetingWsClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 heartbeatIntervalMs = 5'000;
    static constexpr qint64 watchdogTickMs = 5'000;
    static constexpr qint64 watchdogSilenceMs = 15'000;
    static constexpr qint64 reconnectBaseMs = 3'000;
    static constexpr qint64 reconnectCapMs = 120'000;

    MeetingWsClient(MeetingWsClientDeps deps, std::optional<QString> scheduleId = {},
                    std::optional<QString> scheduleTitle = {}, QObject *parent = nullptr);
    ~MeetingWsClient() override;

    void setListener(MeetingWsListener *listener) { m_listener = listener; }
    [[nodiscard]] MeetingWsListener *listener() const { return m_listener; }

    // True when the socket is open (or already was); false while another connect runs or when
    // this attempt failed.
    QCoro::Task<bool> connect(bool scheduleReconnectOnFailure = true);
    // Closes on the owner's behalf and ends in `closed`. Unconfirmed audio stays for the next connect.
    QCoro::Task<> disconnect();
    // Final close; everything still unconfirmed is handed back.
    void dispose();
    void cancelAutoReconnect();
    void enableAutoReconnect() { m_autoReconnect = true; }
    void setResumeContext(std::optional<QString> meetingId = {}, std::optional<qint64> clientRecordElapsedMs = {});

    [[nodiscard]] bool canSendAudio() const
    {
        return m_state == MeetingWsConnectionState::connected && m_meetingIdReceived;
    }
    [[nodiscard]] MeetingWsConnectionState state() const { return m_state; }
    [[nodiscard]] std::optional<QString> resumeMeetingId() const { return m_resumeMeetingId; }
    [[nodiscard]] int reconnectAttempt() const { return m_reconnectAttempt; }
    [[nodiscard]] std::optional<qint64> pendingReconnectDelayMs() const { return m_pendingReconnectDelayMs; }
    [[nodiscard]] int unconfirmedFrameCount() const { return m_ledger.unsettledCount(); }
    [[nodiscard]] int heldFrameCount() const { return m_ledger.heldCount(); }

    // Offers the frame at positionMs of the audio timeline (frame count x 320 ms). The owner
    // offers every captured frame in order and keeps those answered `unsent`. `base64` is the
    // frame's base64 text when the caller has it already (it is encoded here otherwise).
    MeetingAudioOffer offerAudioFrame(qint64 positionMs, const QByteArray &pcm, const QString &base64 = {});
    // Everything held or unconfirmed, handed back now (at stop, when the server never confirmed).
    [[nodiscard]] QList<MeetingReturnedAudio> takeUnconfirmedAudio();

    void sendPause();
    void sendResume();
    void sendStop(int needSave);
    void sendMark(qint64 offsetMs);
    void sendSpeakerRename(const QString &segmentId, const std::optional<QString> &speakerId,
                           const QString &speakerName);
    void sendMeetingTranslate(bool enabled, const std::optional<QString> &targetLanguage);
    void sendRealtimeInterpret(bool enabled);

private:
    bool send(const char *event, const QJsonObject &fields = {});
    void onMessage(const QString &text);
    void onDone();
    void onStreamError();
    // False for the answer to a probe, which the owner never sees.
    bool handleMeetingId(const BackMeetingIdData &data);
    void dispatch(const MeetingWsInboundEvent &event);
    void lostConnection();
    void tearDown(bool keepHeld = false);
    void setState(MeetingWsConnectionState state);
    void startHeartbeat();
    void stopHeartbeat();
    void heartbeatTick();
    void watchdogTick();
    void scheduleReconnect();
    void reportError(MeetingWsError::Kind kind, const QString &message,
                     std::optional<WebSocketConnectError> connectError = {});
    // A refused resume of our own oldest unsettled frame: settles what the server holds.
    bool settleRefusedProbe(const BackMeetingErrorData &error);
    // The probe is answered: the stream proper opens at the next frame.
    void reopenAfterProbe();
    void deliverReturned(const QList<MeetingReturnedAudio> &runs);
    void deliverHeldByServer(const QList<MeetingAudioSpan> &spans);

    MeetingWsClientDeps m_deps;
    std::optional<QString> m_scheduleId;
    std::optional<QString> m_scheduleTitle;
    MeetingWsListener *m_listener = nullptr;
    MeetingWsConnectionState m_state = MeetingWsConnectionState::disconnected;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<ClockTimer> m_heartbeatTimer;
    std::unique_ptr<ClockTimer> m_watchdogTimer;
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    std::optional<qint64> m_lastInboundAt;
    std::optional<qint64> m_pendingReconnectDelayMs;
    bool m_closedByOwner = false;
    bool m_heartbeatRunning = false;
    int m_reconnectAttempt = 0;
    bool m_meetingIdReceived = false;
    std::optional<QString> m_resumeMeetingId;
    std::optional<qint64> m_resumeElapsedMs;
    bool m_autoReconnect = true;
    quint64 m_generation = 0;

    // Audio bookkeeping.
    MeetingAudioLedger m_ledger;
    std::optional<qint64> m_streamStartMs; // where this connection's first frame lands; none: unknown
    std::optional<qint64> m_probeAtMs;     // this connection resumes at the oldest unsettled frame
    bool m_lastConnectSchedulesRetry = true;
    qint64 m_liveCursorMs = 0;
    QString m_connectionMeetingId;
    QList<MeetingReturnedAudio> m_returnedWithoutListener;
};

} // namespace vexo
