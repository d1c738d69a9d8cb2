/*
 * Sorts incoming TCP connections by their request head, without consuming it, into WebSocket
 * upgrades and plain HTTP. A new socket waits in inspect until the head is complete, then goes
 * either to the handler that the lookup finds for its path or into the server's pending
 * connections.
 */
#include "tools/gateway/socket_front.h"

#include <QMetaObject>
#include <QTcpSocket>

namespace vexo::gateway {

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;

std::optional<UpgradeRequest> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> requestLine = lines[0].trimmed().split(' ');
    if (requestLine.size() < 2)
        return std::nullopt;
    UpgradeRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming removes the '\r' left by splitting at '\n'.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Names are lowercased to match lookups such as header("upgrade"). Cutting at the first
        // colon keeps later ones, as in "localhost:8080".
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return request;
}
} // namespace

GatewaySocketFront::GatewaySocketFront(UpgradeLookup lookup, QObject *parent)
    : QTcpServer(parent)
    , m_lookup(std::move(lookup))
{
}

void GatewaySocketFront::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this); // owned by the front until handed on
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void GatewaySocketFront::inspect(QTcpSocket *socket)
{
    const QByteArray peeked = socket->peek(kMaxHead);
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    // A head that fills kMaxHead without ending is not waited for any longer; what has arrived is
    // parsed.
    if (end < 0 && peeked.size() < kMaxHead)
        return; // wait for the rest of the head
    // Stops later data from inspecting a socket that has already been handed on.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    const auto request = parseHead(peeked.left(end < 0 ? peeked.size() : end));
    if (request && request->header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        const QByteArray path = request->target.split('?').value(0);
        if (const UpgradeHandler *handler = m_lookup(path)) {
            // The handler takes over the socket's lifetime, so the automatic deletion is removed
            // first.
            disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
            (*handler)(*request, socket);
            return;
        }
    }
    // Hand the untouched connection to the HTTP server and replay the readiness it missed.
    disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
    addPendingConnection(socket);
    emit newConnection();
    // Queued so that the signal comes after the newConnection handlers have returned; with the
    // socket as context, the call is dropped if it is deleted before then.
    QMetaObject::invokeMethod(
        socket, [socket] { emit socket->readyRead(); }, Qt::QueuedConnection);
}

} // namespace vexo::gateway
