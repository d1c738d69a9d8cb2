#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace vexo::gateway {

// The parsed head of an HTTP request that asks for a websocket upgrade.
struct UpgradeRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case

    [[nodiscard]] QByteArray header(const char *name) const { return headers.value(QByteArray(name).toLower()); }
};

// Listening socket in front of the HTTP server: it peeks at each new connection's request head;
// websocket upgrades for registered paths go to their handler (which may refuse, stall or accept),
// everything else is passed on untouched to the HTTP server bound to this front.
class GatewaySocketFront : public QTcpServer
{
    Q_OBJECT

public:
    // Takes the socket (still holding the unread handshake) and its lifetime: answer, keep or hand on.
    using UpgradeHandler = std::function<void(const UpgradeRequest &, QTcpSocket *)>;
    using UpgradeLookup = std::function<const UpgradeHandler *(const QByteArray &path)>;

    explicit GatewaySocketFront(UpgradeLookup lookup, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void inspect(QTcpSocket *socket);

    UpgradeLookup m_lookup;
};

} // namespace vexo::gateway
