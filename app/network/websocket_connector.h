#pragma once

#include "network/http_types.h"

#include <QAbstractSocket>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWebSocket;

namespace vexo {

class Clock;

using HeaderList = HttpHeaders;

// What a websocket handshake needs from the window's HTTP side: the common headers merged with
// the caller's (a caller never replaces a common header) and the user-session rules.
class WebSocketConnectEnvironment
{
public:
    virtual ~WebSocketConnectEnvironment() = default;
    [[nodiscard]] virtual HeaderList handshakeHeaders(const HeaderList &extra) = 0;
    [[nodiscard]] virtual bool requiresUserSession(const QString &path) const = 0;
    [[nodiscard]] virtual bool hasUserCredentials(const HeaderList &headers) const = 0;
    // Whether a handshake to this URL may carry the user's credentials (only the gateway's own origin).
    [[nodiscard]] virtual bool mayCarryCredentials(const QUrl &url) const = 0;
    // Starts the window's session-lost handling; must not block.
    virtual void handleMissingUserSession(const QString &path) = 0;
    // Brings the system proxy up to date before a handshake.
    virtual QCoro::Task<void> refreshSystemProxy() { co_return; }
    // The proxy for a ws/wss URL, chosen as for the window's HTTP requests to its http/https form.
    // By default the socket's own (the application proxy).
    [[nodiscard]] virtual QNetworkProxy proxyFor(const QUrl &) const { return QNetworkProxy(QNetworkProxy::DefaultProxy); }
};

// Why a connect failed, with the HTTP status of a refused handshake.
struct WebSocketConnectError
{
    enum class Kind
    {
        MissingUserSession, // state error "Missing user session"
        HandshakeRefused,   // the server answered without upgrading
        Timeout,            // no handshake within the limit
        Socket,             // lookup, connection and other transport errors
    };
    Kind kind = Kind::Socket;
    std::optional<int> httpStatus;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;
    QString message;
};

struct WebSocketConnectFailureInfo
{
    QString kind; // "auth", "service", "handshake", "network", "unknown"
    std::optional<int> httpStatus;
    [[nodiscard]] QString toLogLine() const;
};

[[nodiscard]] WebSocketConnectFailureInfo describeWebSocketConnectFailure(const WebSocketConnectError &error);
// For failures that arrive only as text (the message of any other error).
[[nodiscard]] WebSocketConnectFailureInfo describeWebSocketConnectFailure(const QString &errorText);

struct WebSocketConnectResult
{
    std::unique_ptr<QWebSocket> socket; // open on success
    // Text frames that arrived with the handshake, before the caller could listen.
    QStringList earlyMessages;
    std::optional<WebSocketConnectError> error;
    [[nodiscard]] bool ok() const { return socket != nullptr; }
};

inline constexpr qint64 kWebSocketHandshakeTimeoutMs = 30'000;

// A socket address on the gateway: "wss" for an https gateway, else "ws"; its host, its port only
// when it names one, and the path.
[[nodiscard]] QUrl gatewaySocketUrl(const QUrl &gatewayBaseUrl, const QString &path);

// Opens a websocket to the gateway with the common headers plus `extraHeaders`, refusing a
// user-scoped URL without a signed-in user, sending credentials only where the environment allows, through the environment's proxy, and giving up after 30 s on `clock`. The label names
// the connection in logs only. Never retries. Main thread.
QCoro::Task<WebSocketConnectResult> connectVexoWebSocket(WebSocketConnectEnvironment &environment, Clock &clock,
                                                         QUrl url, HeaderList extraHeaders, QString label);

} // namespace vexo
