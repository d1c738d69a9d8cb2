/*
 * Takes silent pushes from raw text or ready events, drops repeated message ids and hands the rest
 * to listeners. dispatchPayload parses and passes on to dispatch, which checks the id and
 * publishes on the bus. The bus stores the event and then signals its number; each listener
 * compares that number with the last one it saw before reading the stored event.
 */
#include "services/push/silent_push_bus.h"

#include "common/wire_tree.h"

#include <QDebug>
#include <QPointer>

namespace vexo {

void SilentPushBus::publish(SilentPushEvent event)
{
    // The event and number must be in place before the signal, because the slots read m_last and
    // not a signal argument.
    m_last = std::move(event);
    ++m_sequence;
    emit published(m_sequence);
}

void SilentPushBus::clear()
{
    m_last.reset();
}

QMetaObject::Connection SilentPushBus::listen(QObject *receiver, std::function<void(const SilentPushEvent &)> onEvent)
{
    // The number at set-up: whatever was already published is not handed over.
    auto seen = std::make_shared<quint64>(m_sequence);
    return connect(this, &SilentPushBus::published, receiver,
                   [this, seen, onEvent = std::move(onEvent)](quint64 sequence) {
                       // If a listener publishes again while being called, the newer number may
                       // arrive here first; the older signal is then skipped instead of delivering
                       // the newer event twice.
                       if (sequence <= *seen || !m_last)
                           return;
                       *seen = sequence;
                       onEvent(*m_last);
                   });
}

bool SilentPushDispatcher::dispatch(SilentPushEvent event)
{
    // Events without an id cannot be compared, so they are published every time.
    if (!event.messageId.isEmpty()) {
        if (m_seen.contains(event.messageId))
            return false;
        m_seen.insert(event.messageId);
        m_order.push_back(event.messageId);
        // m_order holds the ids of m_seen in arrival order. The 201st id pushes out the first,
        // which would then be accepted again.
        while (m_order.size() > kRememberedIds) {
            m_seen.remove(m_order.front());
            m_order.pop_front();
        }
    }
    m_bus.publish(std::move(event));
    return true;
}

bool SilentPushDispatcher::dispatchPayload(const QString &json)
{
    const auto doc = json::WireTree::parse(json.toUtf8());
    if (!doc || !doc->root().isMap()) {
        qWarning() << "[SilentPush] unreadable payload, length" << json.size();
        return false;
    }
    auto event = SilentPushEvent::fromJson(doc->root());
    if (!event) {
        qWarning() << "[SilentPush] payload without kind";
        return false;
    }
    return dispatch(std::move(*event));
}

void SilentPushDispatcher::reset()
{
    m_order.clear();
    m_seen.clear();
}

} // namespace vexo
