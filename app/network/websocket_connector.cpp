/*
 * Opens a WebSocket with the session's headers and proxy, and sorts failures into a few short
 * kinds. connectVexoWebSocket() checks the session, strips credentials for other origins, waits
 * for the proxy refresh, and then lets socket signals and a timer race to settle one
 * HandshakeWatch. The winner decides whether the result carries the open socket or an error. The
 * describe functions map such an error, or a bare error text, to a kind with an optional HTTP
 * status.
 */
#include "network/websocket_connector.h"

#include "common/async_context.h"
#include "common/clock.h"
#include "common/next_signal.h"
#include "network/http_interceptors.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QWebSocket>
#include <QtDebug>


namespace vexo {

namespace {

// Settles once, on the first of: socket open, socket error, time-out.
class HandshakeWatch : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Pending,
        Open,
        Failed,
        TimedOut
    };
    Outcome outcome = Outcome::Pending;

    void settle(Outcome value)
    {
        // The first outcome wins. One failure can raise both an error and a disconnect, and a late
        // timer must not overwrite an open.
        if (outcome != Outcome::Pending)
            return;
        outcome = value;
        emit settled();
    }

signals:
    void settled();
};

// found tells whether the phrase was there at all, apart from whether its number was usable.
// Digits too large for an int give found as true but no status, which classifyStatus() files under
// "handshake".
std::optional<int> statusInText(const QString &text, bool *found)
{
    // QtWebSockets reports an answer without upgrade as "...Unhandled http status code: 503 (...)".
    static const QRegularExpression re(QStringLiteral("http status code:\\s*(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    *found = m.hasMatch();
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int status = m.captured(1).toInt(&ok);
    return ok ? std::optional<int>(status) : std::nullopt;
}

// 401 and 403 give "auth", 500 and above give "service", and the rest, such as 404 or an
// unreadable status, give "handshake".
WebSocketConnectFailureInfo classifyStatus(std::optional<int> status)
{
    if (status && (*status == 401 || *status == 403))
        return {QStringLiteral("auth"), status};
    if (status && *status >= 500)
        return {QStringLiteral("service"), status};
    return {QStringLiteral("handshake"), status};
}

} // namespace

QString WebSocketConnectFailureInfo::toLogLine() const
{
    QString line = QStringLiteral("kind=") + kind;
    if (httpStatus)
        line += QStringLiteral(" httpStatus=") + QString::number(*httpStatus);
    return line;
}

WebSocketConnectFailureInfo describeWebSocketConnectFailure(const QString &errorText)
{
    bool found = false;
    const auto status = statusInText(errorText, &found);
    // A status in the text is taken first: it shows that a server answered, so words like
    // "timeout" elsewhere in the message must not turn it into a network failure.
    if (found)
        return classifyStatus(status);
    const QString lower = errorText.toLower();
    for (const char *word : {"timeout", "socketexception", "failed host lookup", "connection refused",
                             "network is unreachable", "connection reset"}) {
        if (lower.contains(QLatin1String(word)))
            return {QStringLiteral("network"), std::nullopt};
    }
    return {QStringLiteral("unknown"), std::nullopt};
}

WebSocketConnectFailureInfo describeWebSocketConnectFailure(const WebSocketConnectError &error)
{
    switch (error.kind) {
    case WebSocketConnectError::Kind::MissingUserSession: return {QStringLiteral("auth"), std::nullopt};
    case WebSocketConnectError::Kind::HandshakeRefused: return classifyStatus(error.httpStatus);
    case WebSocketConnectError::Kind::Timeout: return {QStringLiteral("network"), std::nullopt};
    case WebSocketConnectError::Kind::Socket:
        switch (error.socketError) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::RemoteHostClosedError:
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        // What Qt reports when an HTTP proxy refuses the tunnel (403/405).
        case QAbstractSocket::SocketAccessError:
        case QAbstractSocket::TemporaryError: return {QStringLiteral("network"), std::nullopt};
        // Other socket codes say too little by themselves, so the message text is searched for a
        // status or a known phrase.
        default: return describeWebSocketConnectFailure(error.message);
        }
    }
    return {QStringLiteral("unknown"), std::nullopt};
}

// Takes only scheme, host and port from the base; a path in the base is replaced by the given one.
// An https base on port 8443 gives "wss" on 8443, and a base without a port leaves the port unset,
// so the scheme's default applies.
QUrl gatewaySocketUrl(const QUrl &gatewayBaseUrl, const QString &path)
{
    QUrl url;
    url.setScheme(gatewayBaseUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(gatewayBaseUrl.host());
    if (gatewayBaseUrl.port() != -1)
        url.setPort(gatewayBaseUrl.port());
    url.setPath(path);
    return url;
}

QCoro::Task<WebSocketConnectResult> connectVexoWebSocket(WebSocketConnectEnvironment &environment, Clock &clock,
                                                         QUrl url, HeaderList extraHeaders, QString label)
{
    WebSocketConnectResult result;
    HeaderList headers = environment.handshakeHeaders(extraHeaders);
    const QString path = url.isValid() ? url.path() : url.toString();
    // Checked on the full headers, before credentials are stripped for another origin. A missing
    // session ends the attempt before a socket is made.
    if (environment.requiresUserSession(path) && !environment.hasUserCredentials(headers)) {
        environment.handleMissingUserSession(path);
        result.error = WebSocketConnectError{WebSocketConnectError::Kind::MissingUserSession, std::nullopt,
                                             QAbstractSocket::UnknownSocketError, QStringLiteral("Missing user session")};
        co_return result;
    }

    // The same rule as for HTTP requests: another origin never sees the session.
    if (!environment.mayCarryCredentials(url))
        headers = withoutCredentials(headers);

    // Taken before the refresh waits: the caller's clock may belong to a page that goes meanwhile, and
    // a timer outlives its clock.
    std::unique_ptr<ClockTimer> timeout = clock.createTimer();
    co_await environment.refreshSystemProxy();

    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name.toUtf8(), value.toUtf8());

    auto socket = std::make_unique<QWebSocket>();
    // Its handshake, messages and errors resume the code that asked for it.
    noteWaitSourceMade(*socket);
    // Asked for after the awaited refresh, because a proxy chosen earlier would miss what the
    // refresh changed.
    socket->setProxy(environment.proxyFor(url));
    // Declared after the socket, so it is destroyed first and its connections are gone before a
    // failed socket is torn down.
    HandshakeWatch watch;
    QObject::connect(socket.get(), &QWebSocket::connected, &watch, [&watch] { watch.settle(HandshakeWatch::Outcome::Open); });
    QObject::connect(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &watch,
                     [&watch](QAbstractSocket::SocketError) { watch.settle(HandshakeWatch::Outcome::Failed); });
    // A close that comes without an error signal must end the wait as well, not run into the
    // time-out.
    QObject::connect(socket.get(), &QWebSocket::disconnected, &watch, [&watch] { watch.settle(HandshakeWatch::Outcome::Failed); });
    // The server may send as soon as the handshake is done, before the caller has connected its
    // own handlers. Such texts are kept in order and handed over with the socket.
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, &watch,
                     [&result](const QString &text) { result.earlyMessages.append(text); });
    // Started before open(), so the limit covers the whole attempt. The callback refers to the
    // local watch, which is why the timer is stopped once the wait is over.
    timeout->start(kWebSocketHandshakeTimeoutMs, false, [&watch] { watch.settle(HandshakeWatch::Outcome::TimedOut); });

    socket->open(request);
    // open() may settle the watch before it returns; waiting then would be for a signal that has
    // already passed.
    if (watch.outcome == HandshakeWatch::Outcome::Pending)
        co_await nextSignal(&watch, &HandshakeWatch::settled);
    timeout->stop();
    // The handlers write to locals of this coroutine, while an open socket lives on with the
    // caller, so they are removed before it is handed over.
    socket->disconnect(&watch);

    if (watch.outcome == HandshakeWatch::Outcome::Open) {
        result.socket = std::move(socket);
        co_return result;
    }
    WebSocketConnectError error;
    // The time-out comes from our own timer and the socket knows nothing of it, so the error is
    // filled in by hand.
    if (watch.outcome == HandshakeWatch::Outcome::TimedOut) {
        error.kind = WebSocketConnectError::Kind::Timeout;
        error.socketError = QAbstractSocket::SocketTimeoutError;
        error.message = QStringLiteral("WebSocket handshake timeout after 30s");
    } else {
        // Read before abort() below, while the socket still holds the state of the failure.
        error.socketError = socket->error();
        error.message = socket->errorString();
        bool found = false;
        // Only a status phrase in the message marks the handshake as refused. Otherwise the kind
        // keeps its default, and the socket error tells what happened.
        error.httpStatus = statusInText(error.message, &found);
        if (found)
            error.kind = WebSocketConnectError::Kind::HandshakeRefused;
    }
    // Nothing of a failed attempt stays open.
    socket->abort();
    qInfo().noquote() << QStringLiteral("[RuntimeDiag] %1 connect failed: %2 (%3)")
                             .arg(label, describeWebSocketConnectFailure(error).toLogLine(), error.message);
    result.error = error;
    co_return result;
}

} // namespace vexo

#include "websocket_connector.moc"
