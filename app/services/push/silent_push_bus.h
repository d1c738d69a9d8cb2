#pragma once

#include "services/push/silent_push_event.h"

#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <QSet>

namespace vexo {

// The last silent push and a number that goes up by one on every publish. Listeners set up later
// never see earlier events. One per engine instance, owned by its context.
class SilentPushBus : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void publish(SilentPushEvent event);
    // Sign-out: the last event is forgotten; the number keeps counting so nothing is replayed.
    void clear();
    [[nodiscard]] quint64 sequence() const { return m_sequence; }
    [[nodiscard]] const std::optional<SilentPushEvent> &last() const { return m_last; }

    // Calls onEvent for every event published from now on, while receiver lives.
    QMetaObject::Connection listen(QObject *receiver, std::function<void(const SilentPushEvent &)> onEvent);

signals:
    void published(quint64 sequence);

private:
    quint64 m_sequence = 0;
    std::optional<SilentPushEvent> m_last;
};

// Drops repeats by message id (the last 200 ids), then publishes on the bus. Every push source
// delivers here.
class SilentPushDispatcher
{
public:
    static constexpr std::size_t kRememberedIds = 200;

    explicit SilentPushDispatcher(SilentPushBus &bus) : m_bus(bus) {}

    // False when the event was a repeat.
    bool dispatch(SilentPushEvent event);
    // A raw payload (the event stream's data text); false when it is a repeat or unreadable.
    bool dispatchPayload(const QString &json);
    void reset();

private:
    SilentPushBus &m_bus;
    std::deque<QString> m_order;
    QSet<QString> m_seen;
};

} // namespace vexo
