#pragma once

#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace vexo::gateway {

// Open silent-push event streams; control routes write events into them.
class PushState
{
public:
    struct Subscriber
    {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        QString userId;
    };

    void add(Subscriber subscriber) { m_subscribers.append(std::move(subscriber)); }
    // Writes one frame to every open stream (of one user when userId is not empty); the number reached.
    int broadcast(const QByteArray &frame, const QString &userId = {});
    // Ends every stream by closing its connection.
    int closeAll();
    [[nodiscard]] int openCount();

private:
    void prune();
    QList<Subscriber> m_subscribers;
};

} // namespace vexo::gateway
