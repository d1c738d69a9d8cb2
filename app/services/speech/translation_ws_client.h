#pragma once

#include "services/speech/translation_records.h"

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

inline constexpr auto kTranslationWsPath = "/quarnasst-translate/translate";

enum class WsConnectionState
{
    disconnected,
    connecting,
    connected,
    error,
    closed,
};

// The owner of a translation socket (the face-to-face page). Calls come from the socket's
// handlers and the client's timers, on the event loop.
class TranslationWsListener
{
public:
    virtual ~TranslationWsListener() = default;
    virtual void onChatId(const ChatIdData &data) = 0;
    virtual void onAsrText(const AsrTextData &data) = 0;
    virtual void onTranslateStopAck(const StopAckData &data) = 0;
    virtual void onBackError(const ErrorData &data) = 0;
    virtual void onError(const QString &message) = 0;
    virtual void onConnectionStateChanged(WsConnectionState state) = 0;
};

struct TranslationWsClientDeps
{
    WebSocketConnectEnvironment *connectEnvironment = nullptr;
    Clock *clock = nullptr;
    std::function<QUrl()> gatewayBaseUrl;
    // The signed-in user's id; none without a session. Read at every connect.
    std::function<std::optional<QString>()> currentUserId;
};

// The face-to-face translation socket: typed events to one listener, a heartbeat every 30 s and,
// after a failure, a retry on a growing delay until the owner disconnects. Main thread only.
class TranslationWsClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 heartbeatIntervalMs = 30'000;

    explicit TranslationWsClient(TranslationWsClientDeps deps, QObject *parent = nullptr);
    ~TranslationWsClient() override;

    // Set once after construction; must outlive the client or be cleared.
    void setListener(TranslationWsListener *listener) { m_listener = listener; }

    // True once the socket is (or already was) open; false while another open is under way or when
    // this one failed (reported, and a retry scheduled).
    QCoro::Task<bool> connect() { return open(false); }
    // Ends the connection for good: no retry follows, and the state stays `closed`.
    QCoro::Task<> disconnect();

    void sendAsrTranslateConfig(const QString &sourceLanguage, const QString &targetLanguage);
    void sendTranslateStop(const QString &chatId);

    [[nodiscard]] WsConnectionState state() const { return m_state; }
    // Retries scheduled since the last open or the last connect the owner asked for.
    [[nodiscard]] int retryCount() const { return m_retryCount; }
    [[nodiscard]] bool retryPending() const;

    // The wait before retry n (0-based): 16 s doubling up to 512 s, then 120 s from the seventh on.
    [[nodiscard]] static qint64 retryDelayMs(int n);
    [[nodiscard]] static QUrl buildUrl(const QUrl &gatewayBaseUrl, const std::optional<QString> &userId);
    [[nodiscard]] static QString deviceHeader(const std::optional<QString> &userId);
    [[nodiscard]] static QString envelope(const char *event, const class QCborMap &pdata);

private:
    QCoro::Task<bool> open(bool asRetry);
    void send(const char *event, const QCborMap &pdata);
    void onText(const QString &text);
    void dispatch(const QString &text);
    void onSocketError(QWebSocket *socket);
    void onSocketDone(QWebSocket *socket);
    void handleDisconnect(QWebSocket *socket);
    void scheduleReconnect();
    void tearDownTransport();
    void setState(WsConnectionState state);
    void reportError(const QString &message);

    TranslationWsClientDeps m_deps;
    TranslationWsListener *m_listener = nullptr;
    WsConnectionState m_state = WsConnectionState::disconnected;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<ClockTimer> m_heartbeat;
    std::unique_ptr<ClockTimer> m_retry;
    bool m_closedByOwner = false;
    int m_retryCount = 0;
    quint64 m_generation = 0;
};

} // namespace vexo
