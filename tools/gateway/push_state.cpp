#include "tools/gateway/push_state.h"

namespace vexo::gateway {

void PushState::prune()
{
    m_subscribers.removeIf([](const Subscriber &s) { return !s.socket || !s.socket->isOpen(); });
}

int PushState::broadcast(const QByteArray &frame, const QString &userId)
{
    prune();
    int reached = 0;
    for (const Subscriber &subscriber : m_subscribers) {
        if (!userId.isEmpty() && subscriber.userId != userId)
            continue;
        subscriber.responder->writeBody(frame);
        ++reached;
    }
    return reached;
}

int PushState::closeAll()
{
    prune();
    const int count = int(m_subscribers.size());
    for (const Subscriber &subscriber : m_subscribers)
        subscriber.socket->disconnectFromHost();
    m_subscribers.clear();
    return count;
}

int PushState::openCount()
{
    prune();
    return int(m_subscribers.size());
}

} // namespace vexo::gateway
