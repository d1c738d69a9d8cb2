#pragma once

#include "services/meeting/meeting_ws_listener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <deque>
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
    sent,   // on the wire; kept until the server confirms it
    held,   // the connection is opening; sent once the meeting id arrives
    unsent, // the caller keeps it (gap store)
};

// The one websocket of a recording: connect with resume context, 5 s heartbeat, inbound watchdog
// (cut after 15 s of silence), capped back-off reconnect, requests, and events to one listener.
//
// Audio is never swallowed: every offered frame is sent, held for the opening connection, or
// handed back. Sent frames stay in a bounded replay ring until the server has provably read
// them (a heartbeat answer, the stop acknowledgement, or the saved position on resume); frames
// a dead socket lost are handed back through onAudioReturned. The client's own reconnects
// resume the meeting it last received. Main thread only.
class MeetingWsClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 heartbeatIntervalMs = 5'000;
    static constexpr qint64 watchdogTickMs = 5'000;
    static constexpr qint64 watchdogSilenceMs = 15'000;
    static constexpr qint64 reconnectBaseMs = 3'000;
    static constexpr qint64 reconnectCapMs = 120'000;
    // Replay ring and opening hold, in frames of 320 ms (120 s and 60 s).
    static constexpr int maxUnconfirmedFrames = 375;
    static constexpr int maxHeldFrames = 188;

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
    [[nodiscard]] int unconfirmedFrameCount() const;
    [[nodiscard]] int heldFrameCount() const;

    // Offers the frame at positionMs of the audio timeline (frame count x 320 ms). The owner
    // offers every captured frame in order and keeps those answered `unsent`.
    MeetingAudioOffer offerAudioFrame(qint64 positionMs, const QByteArray &pcm);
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
    struct RingFrame
    {
        qint64 positionMs = 0;
        QByteArray pcm;
        QString meetingId;
        bool sent = false;
    };
    struct Beat
    {
        qint64 timestamp = 0;
        qint64 boundaryMs = 0; // frames below this were sent before the beat
    };

    bool send(const char *event, const QJsonObject &fields = {});
    void onMessage(const QString &text);
    void onDone();
    void onStreamError();
    void handleMeetingId(const BackMeetingIdData &data);
    void dispatch(const MeetingWsInboundEvent &event);
    void lostConnection();
    void tearDown();
    void setState(MeetingWsConnectionState state);
    void startHeartbeat();
    void stopHeartbeat();
    void heartbeatTick();
    void watchdogTick();
    void scheduleReconnect();
    void reportError(MeetingWsError::Kind kind, const QString &message,
                     std::optional<WebSocketConnectError> connectError = {});
    void confirmBelow(qint64 boundaryMs);
    void returnFramesFrom(qint64 fromMs, bool sentOnly);
    void returnHeld();
    void returnAll();
    void deliverReturned(QList<RingFrame> frames);
    void resync();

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
    std::deque<RingFrame> m_ring;        // sent-unconfirmed, then held, by position
    std::optional<qint64> m_nextOfferMs; // position after the last offered frame
    qint64 m_connectionStartMs = 0;      // where the server places this connection's first frame
    qint64 m_liveCursorMs = 0;
    QString m_connectionMeetingId;
    std::deque<Beat> m_beats;
    QList<MeetingReturnedAudio> m_returnedWithoutListener;
};

} // namespace vexo
