/*
 * Fans event frames out to the open streams and keeps a backlog for users who have none. Both
 * broadcast and the keep-alive timer send through write, which prunes closed streams first.
 * Changes to the streams or the interval end in syncKeepAlive, so the timer runs only while it has
 * work.
 */
#include "tools/gateway/push_state.h"

#include <QTimer>

namespace vexo::gateway {

PushState::PushState()
    : m_keepAlive(std::make_unique<QTimer>())
{
    QObject::connect(m_keepAlive.get(), &QTimer::timeout, [this] {
        write(": keep-alive\n\n", {});
        // Counts timer ticks, not streams: one tick over three streams adds 1.
        ++m_keepAlivesSent;
        syncKeepAlive();
    });
}

// Defined here because the header only forward-declares QTimer, and unique_ptr needs the full type
// to delete it.
PushState::~PushState() = default;

void PushState::prune()
{
    m_subscribers.removeIf([](const Subscriber &s) { return !s.socket || !s.socket->isOpen(); });
}

void PushState::syncKeepAlive()
{
    prune();
    if (m_keepAliveMs > 0 && !m_subscribers.isEmpty()) {
        // Restarting a running timer would reset its countdown, so a new subscriber leaves it
        // alone.
        if (!m_keepAlive->isActive() || m_keepAlive->interval() != m_keepAliveMs)
            m_keepAlive->start(m_keepAliveMs);
    } else {
        m_keepAlive->stop();
    }
}

void PushState::setKeepAliveIntervalMs(int intervalMs)
{
    m_keepAliveMs = intervalMs;
    syncKeepAlive();
}

void PushState::add(Subscriber subscriber)
{
    // take removes the whole backlog, so expired frames are dropped here for good.
    QList<Pending> waiting = m_backlog.take(subscriber.userId);
    for (const Pending &pending : std::as_const(waiting)) {
        if (!pending.expiry.hasExpired())
            subscriber.responder->writeBody(pending.frame);
    }
    m_subscribers.append(std::move(subscriber));
    syncKeepAlive();
}

int PushState::write(const QByteArray &frame, const QString &userId)
{
    prune();
    int reached = 0;
    for (const Subscriber &subscriber : std::as_const(m_subscribers)) {
        if (!userId.isEmpty() && subscriber.userId != userId)
            continue;
        subscriber.responder->writeBody(frame);
        ++reached;
    }
    return reached;
}

int PushState::broadcast(const QByteArray &frame, const QString &userId)
{
    const int reached = write(frame, userId);
    // A frame meant for all users is not kept when it reaches nobody.
    if (reached == 0 && !userId.isEmpty()) {
        QList<Pending> &waiting = m_backlog[userId];
        waiting.removeIf([](const Pending &pending) { return pending.expiry.hasExpired(); });
        waiting.append({frame, QDeadlineTimer(kBacklogAgeMs)});
        while (waiting.size() > kBacklogSize)
            waiting.removeFirst();
    }
    return reached;
}

int PushState::closeAll()
{
    prune();
    const int count = int(m_subscribers.size());
    for (const Subscriber &subscriber : std::as_const(m_subscribers))
        subscriber.socket->disconnectFromHost();
    m_subscribers.clear();
    syncKeepAlive();
    return count;
}

int PushState::openCount()
{
    prune();
    return int(m_subscribers.size());
}

} // namespace vexo::gateway
