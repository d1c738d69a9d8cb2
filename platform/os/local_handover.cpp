/*
 * Passes messages from a later instance to the one already running, over a local socket. The
 * sending side connects, asks the probe question, then sends one message at a time and waits for
 * its eight-byte answer before the next. The receiving side gathers bytes per connection until a
 * whole frame is there, calls one of its two callbacks and writes the answer back. The sender
 * blocks under a single deadline, while the receiver is driven by socket signals and so needs a
 * running event loop.
 */
#include "platform/os/local_handover.h"

#include "platform/os/single_instance_lock.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

namespace vexo::os {
namespace {

// Bounds what a peer can make us buffer.
constexpr quint32 kMaxPayload = 1 << 20;

// Kind 1 with a three-byte payload becomes 01 00 00 00, 03 00 00 00 and the payload, 11 bytes in
// all.
QByteArray frame(const HandoverMessage &message)
{
    QByteArray out(8, Qt::Uninitialized);
    qToLittleEndian<quint32>(message.kind, out.data());
    qToLittleEndian<quint32>(static_cast<quint32>(message.payload.size()), out.data() + 4);
    return out + message.payload;
}

// Every wait of one hand-over shares the same deadline.
bool readExactly(QLocalSocket &socket, qint64 n, QByteArray &out, const QDeadlineTimer &deadline)
{
    out.clear();
    while (out.size() < n) {
        // Bytes already buffered are used first, since the wait reports only newly arriving data
        // and could run out while the answer lies ready.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        // Reads no more than what is missing; an answer may come in several pieces, and anything
        // beyond it stays in the socket.
        out += socket.read(n - out.size());
    }
    return true;
}

bool exchange(QLocalSocket &socket, const HandoverMessage &message, qint64 &result, const QDeadlineTimer &deadline)
{
    socket.write(frame(message));
    // One wait may write only part of the frame, so it repeats until nothing is left to send.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    QByteArray answer;
    if (!readExactly(socket, 8, answer, deadline))
        return false;
    result = qFromLittleEndian<qint64>(answer.constData());
    return true;
}

} // namespace

QString handoverSocketPath(const QString &name)
{
    QString path = SingleInstanceLock::lockFilePath(name);
    // Takes off the five characters of the ending, so app.lock becomes app.window and the socket
    // lies beside the lock file.
    path.chop(5); // ".lock"
    return path + QStringLiteral(".window");
}

HandoverServer::HandoverServer(std::function<bool()> isFindable, std::function<qint64(const HandoverMessage &)> handle,
                               QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QLocalServer>())
    , m_isFindable(std::move(isFindable))
    , m_handle(std::move(handle))
{
    // Limits the socket to the same user. It has to be set before listen(), which creates the
    // socket with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &HandoverServer::onConnection);
}

HandoverServer::~HandoverServer() = default;

bool HandoverServer::listen(const QString &name)
{
    const QString path = handoverSocketPath(name);
    // Only the single-instance holder gets here, so a socket file left behind is stale.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qWarning("[Host] cannot listen for hand-over on %s: %s", qPrintable(path),
                 qPrintable(m_server->errorString()));
        return false;
    }
    return true;
}

void HandoverServer::onConnection()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Each connection has its own buffer, so half-received frames of two senders cannot mix.
        // The handler's shared pointer keeps it alive as long as the connection exists.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // A single readyRead may bring part of a frame or several frames; whole ones are
            // handled in order and a remainder waits for the next signal.
            while (buffer->size() >= 8) {
                const quint32 kind = qFromLittleEndian<quint32>(buffer->constData());
                const quint32 size = qFromLittleEndian<quint32>(buffer->constData() + 4);
                // Checked as soon as the header is there, before any payload is waited for.
                // Exactly 1048576 bytes still pass.
                if (size > kMaxPayload) {
                    qWarning("[Host] hand-over message too large; connection dropped");
                    socket->abort();
                    return;
                }
                if (buffer->size() < 8 + qsizetype(size))
                    return;
                HandoverMessage message{kind, buffer->mid(8, size)};
                buffer->remove(0, 8 + size);
                // The probe is answered here with 1 or 0 and never reaches m_handle.
                const qint64 result = kind == kHandoverProbe ? (m_isFindable() ? 1 : 0) : m_handle(message);
                QByteArray answer(8, Qt::Uninitialized);
                qToLittleEndian<qint64>(result, answer.data());
                socket->write(answer);
            }
        });
    }
}

HandoverResult sendHandover(const QString &name, const QList<HandoverMessage> &messages, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    socket.connectToServer(handoverSocketPath(name));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return deadline.hasExpired() ? HandoverResult::noAnswer : HandoverResult::noWindow;
    // A peer that closes is gone; one that stays silent past the deadline is hung.
    const auto failed = [&] {
        // Both conditions are needed for a hung peer: a connection that has closed counts as no
        // window even when the deadline has passed too.
        return deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState ? HandoverResult::noAnswer
                                                                                       : HandoverResult::noWindow;
    };
    qint64 found = 0;
    if (!exchange(socket, {kHandoverProbe, {}}, found, deadline))
        return failed();
    // Asked before any message goes out, so an instance without a window to show gets none of
    // them.
    if (found != 1)
        return HandoverResult::noWindow;
    for (const HandoverMessage &message : messages) {
        qint64 result = 0;
        if (!exchange(socket, message, result, deadline)) {
            if (failed() == HandoverResult::noAnswer)
                return HandoverResult::noAnswer;
            break;
        }
    }
    socket.disconnectFromServer();
    return HandoverResult::delivered;
}

} // namespace vexo::os
