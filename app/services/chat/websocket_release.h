#pragma once

#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace vexo {

// Closes the socket and lets it delete itself once closed (or after a second): the caller may be
// inside one of the socket's own signals. `owner`'s connections to it are cut first.
inline void releaseWebSocketLater(std::unique_ptr<QWebSocket> &socket, QObject *owner)
{
    if (!socket)
        return;
    socket->disconnect(owner);
    QWebSocket *closing = socket.release();
    QObject::connect(closing, &QWebSocket::disconnected, closing, &QObject::deleteLater);
    QTimer::singleShot(1000, closing, &QObject::deleteLater);
    closing->close();
}

} // namespace vexo
