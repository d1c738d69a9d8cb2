#pragma once

#include "services/chat/asr_ws_protocol.h"
#include "services/media/audio_task.h"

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

enum class AsrWsState
{
    disconnected,
    connecting,
    connected,  // socket open, configuration sent
    configured, // the server acknowledged the configuration
    error,
    closed,
};

[[nodiscard]] const char *asrWsStateName(AsrWsState state);

// Receives what one recognition session reports. Never called after disconnect.
class AsrWsListener
{
public:
    virtual ~AsrWsListener() = default;
    virtual void onAsrResult(const AsrResultData &result) = 0;
    virtual void onVadTimeout() = 0;
    virtual void onError(const QString &message) = 0;
};

struct AsrFinalTextResult
{
    QString text;
    // The final result did not come in time; text is the last non-empty one instead.
    bool timedOut = false;
};

struct AsrWsClientDeps
{
    WebSocketConnectEnvironment *connectEnvironment = nullptr;
    Clock *clock = nullptr;
    std::function<QUrl()> gatewayBaseUrl;
    // The signed-in user's id; none without a session.
    std::function<std::optional<QString>()> currentUserId;
};

// One voice input's connection to the streaming speech recognition: configure, stream PCM
// frames once acknowledged, heartbeat, and wait for the final text. A new client per recording;
// it is never reused. Main thread only.
class AsrWsClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 heartbeatIntervalMs = 10'000;
    static constexpr qint64 configAckTimeoutMs = 10'000;
    static constexpr qint64 finalTextTimeoutMs = 30'000;

    explicit AsrWsClient(AsrWsClientDeps deps, QObject *parent = nullptr);
    ~AsrWsClient() override;

    // Set before connect; must outlive the client or be cleared.
    void setListener(AsrWsListener *listener) { m_listener = listener; }

    // True once the server acknowledged the configuration; false at once while another
    // connection is under way.
    QCoro::Task<bool> connect();
    // One audio frame (Base64 PCM); dropped unless the configuration was acknowledged.
    void sendAudio(const QString &base64Audio, bool isEnd = false);
    // Sends the end marker once and waits up to 30 s for the final result.
    QCoro::Task<AsrFinalTextResult> finishAndAwaitFinalText();
    // A pending final wait gets the last non-empty text now.
    void cancelFinalWait();
    // Tears everything down; no listener call follows. Ends in `closed`.
    QCoro::Task<> disconnect();

    [[nodiscard]] AsrWsState state() const { return m_state; }
    [[nodiscard]] bool isConfigured() const { return m_isConfigured; }
    [[nodiscard]] const QString &lastText() const { return m_lastText; }

private:
    void onMessage(const QString &text);
    void onSocketError();
    void onStreamEnd();
    void send(const QString &frame);
    void startHeartbeat();
    void heartbeatTick();
    void completeConfigWait(bool configured);
    void completeFinalWait(const QString &text);
    void releaseSocket();
    void reportError(const QString &message);

    AsrWsClientDeps m_deps;
    AsrWsListener *m_listener = nullptr;
    AsrWsState m_state = AsrWsState::disconnected;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<ClockTimer> m_heartbeatTimer;
    bool m_isConfigured = false;
    std::optional<Completion<bool>> m_configAckWait;
    QString m_lastText;
    std::optional<Completion<QString>> m_finalTextWait;
    quint64 m_finalWaitSerial = 0;
    quint64 m_generation = 0;
};

} // namespace vexo
