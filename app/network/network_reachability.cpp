/*
 * Tests reachability by opening a TCP connection, without sending a request. The probe from
 * gatewayProbe() hands the HTTP client's base URL to check(), which reduces it to host and port
 * for connectTcp().
 */
#include "network/network_reachability.h"

#include "common/async_context.h"
#include "network/http_manager.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUrl>

#include <qcoro/qcoroabstractsocket.h>

#include <chrono>

namespace vexo {

QCoro::Task<bool> NetworkReachability::check(QString url, int timeoutMs)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        co_return true;
    const int port = parsed.port(parsed.scheme() == QLatin1String("http") ? 80 : 443);
    co_return co_await connectTcp(parsed.host(), port, timeoutMs);
}

NetworkReachability::Probe NetworkReachability::gatewayProbe(HttpManager &http)
{
    return [&http]() -> QCoro::Task<bool> {
        if (!http.hasClient())
            http.init();
        // The base URL is read at each run, after init(). Nothing captured is used past the
        // co_await: the reference lives in the lambda object, not in the coroutine's frame.
        const bool reachable = co_await check(http.config().baseUrl);
        co_return reachable;
    };
}

QCoro::Task<bool> NetworkReachability::connectTcp(QString host, int port, int timeoutMs)
{
    // Checked before the cast to quint16 below, which would turn 65616 into port 80.
    if (host.isEmpty() || port < 1 || port > 65535)
        co_return false;
    QTcpSocket socket;
    // Its answer resumes the window that probes.
    noteWaitSourceMade(socket);
    // The probe must go straight to the host, whatever proxy the app uses.
    socket.setProxy(QNetworkProxy::NoProxy);
    const bool connected =
        co_await qCoro(socket).connectToHost(host, quint16(port), QIODevice::ReadWrite,
                                                         QAbstractSocket::AnyIPProtocol, std::chrono::milliseconds(timeoutMs));
    if (connected)
        socket.abort();
    co_return connected;
}

} // namespace vexo
