#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

class QTimer;

namespace vexo::gateway {

// Open silent-push event streams; control routes write events into them. Like a real server, it
// writes a keep-alive comment on every stream at a fixed interval, and keeps a short backlog of each
// user's pushes that found no open stream, delivered when that user subscribes again.
class PushState
{
public:
    static constexpr int kKeepAliveIntervalMs = 15000;
    static constexpr int kBacklogSize = 32;
    static constexpr int kBacklogAgeMs = 5 * 60 * 1000;

    struct Subscriber
    {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        QString userId;
    };

    PushState();
    ~PushState();

    // Takes the stream and hands it the user's backlog.
    void add(Subscriber subscriber);
    // Writes one frame to every open stream (of one user when userId is not empty); the number reached.
    // A user's frame that reached no stream waits in the backlog.
    int broadcast(const QByteArray &frame, const QString &userId = {});
    // Ends every stream by closing its connection.
    int closeAll();
    [[nodiscard]] int openCount();
    // Tests shorten the keep-alive interval; 0 stops the keep-alives.
    void setKeepAliveIntervalMs(int intervalMs);
    [[nodiscard]] int backlogSize(const QString &userId) const { return int(m_backlog.value(userId).size()); }
    [[nodiscard]] int keepAlivesSent() const { return m_keepAlivesSent; }

    // Device tokens (push channel URIs) bound to each user, with the platform each was bound for.
    QHash<QString, QHash<QString, QString>> deviceTokens;

private:
    struct Pending
    {
        QByteArray frame;
        QDeadlineTimer expiry;
    };
    void prune();
    void syncKeepAlive();
    int write(const QByteArray &frame, const QString &userId);

    QList<Subscriber> m_subscribers;
    QHash<QString, QList<Pending>> m_backlog;
    std::unique_ptr<QTimer> m_keepAlive;
    int m_keepAliveMs = kKeepAliveIntervalMs;
    int m_keepAlivesSent = 0;
};

} // namespace vexo::gateway
