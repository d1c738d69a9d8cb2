#pragma once

#include <QByteArray>
#include <QObject>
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
class WebSocketConnectEnvironment;
namespace json {
class WireValue;
}

inline constexpr auto kCommonTtsWsPath = "/quarnasst-voice/common/tts";

enum class CommonTtsWsState
{
    disconnected,
    connecting,
    connected,
    error,
    closed,
};

// The payload of a flag message: "START" when synthesis began, "FINISH" once all audio is sent.
struct CommonTtsFlagData
{
    std::optional<QString> finishFlag;

    // "finishFlag" of a flag message's pdata; none when absent or not text.
    [[nodiscard]] static CommonTtsFlagData fromJson(const json::WireValue &pdata);
};

// What one synthesis reports to its owner. Calls come synchronously from the socket's handlers
// and the coalescing timer.
class CommonTtsWsListener
{
public:
    virtual ~CommonTtsWsListener() = default;
    // A coalesced block of PCM16 LE 24 kHz mono audio; its length may be odd.
    virtual void onBinaryPcm(const QByteArray &pcm) = 0;
    virtual void onTtsFlag(const CommonTtsFlagData &flag) = 0;
    virtual void onError(const QString &message) = 0;
    virtual void onConnectionStateChanged(CommonTtsWsState) {}
};

struct CommonTtsWsClientDeps
{
    WebSocketConnectEnvironment *connectEnvironment = nullptr;
    Clock *clock = nullptr;
    std::function<QUrl()> gatewayBaseUrl;
    // The signed-in user's id; none without a session.
    std::function<std::optional<QString>()> currentUserId;
};

// The speech-synthesis websocket: one text per connection, audio coalesced into blocks of 8192
// bytes or 16 ms, a heartbeat every 15 s, never a reconnect of its own. The owner disconnects,
// connects and sends for every synthesis. Main thread only.
class CommonTtsWsClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 heartbeatIntervalMs = 15'000;
    static constexpr qsizetype coalesceBytes = 8192;
    static constexpr qint64 coalesceMs = 16;

    explicit CommonTtsWsClient(CommonTtsWsClientDeps deps, QObject *parent = nullptr);
    ~CommonTtsWsClient() override;

    // Set right after construction; must outlive the client or be cleared.
    void setListener(CommonTtsWsListener *listener) { m_listener = listener; }

    // True once a socket is open; false when it failed (already reported) or was overtaken.
    QCoro::Task<bool> connect();
    // One synthesis request; skipped with a log line when not connected.
    void sendTtsText(int platform, const QString &text, const QString &voiceId = {});
    // Flushes held audio to the listener, closes the socket and ends in `closed`. Never fails.
    QCoro::Task<> disconnect();

    [[nodiscard]] CommonTtsWsState state() const { return m_state; }

    // ws/wss on the gateway's host (and its port when it names one), the synthesis path, and
    // "deviceId" then "userId" (only when there is one).
    [[nodiscard]] static QUrl buildUrl(const QUrl &gatewayBaseUrl, const std::optional<QString> &userId);
    [[nodiscard]] static QString deviceId(const std::optional<QString> &userId);
    [[nodiscard]] static QString textRequestFrame(int platform, const QString &text, const QString &voiceId);

private:
    void onText(const QString &text);
    void onBinary(const QByteArray &pcm);
    void onSocketError();
    void onStreamEnd();
    // `logged` stands for the frame in the log when given.
    void send(const QString &frame, const QString &logged = {});
    void flush();
    void setState(CommonTtsWsState state);
    void reportError(const QString &message);
    void releaseSocket();

    CommonTtsWsClientDeps m_deps;
    CommonTtsWsListener *m_listener = nullptr;
    CommonTtsWsState m_state = CommonTtsWsState::disconnected;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<ClockTimer> m_heartbeat;
    std::unique_ptr<ClockTimer> m_coalesce;
    QByteArray m_buffer;
    qint64 m_frames = 0;
    qint64 m_bytes = 0;
    qint64 m_flushes = 0;
    quint64 m_generation = 0;
};

} // namespace vexo
