#pragma once

#include "models/chat_stream_event.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

// The listener side of one reply stream: events in order, then done. cancel() stops delivery and
// tells the producer to stop reading. UI thread only.
class ChatReplySubscription
{
public:
    struct Handlers
    {
        std::function<void(const ChatStreamEvent &)> onEvent;
        std::function<void(const QString &)> onError;
        std::function<void()> onDone;
    };

    explicit ChatReplySubscription(Handlers handlers) : m_handlers(std::move(handlers)) {}

    void cancel() { m_cancelled = true; }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }

    // Called by the producer; nothing once cancelled or ended.
    void deliver(const ChatStreamEvent &event);
    void fail(const QString &error);
    void finish();

private:
    Handlers m_handlers;
    bool m_cancelled = false;
    bool m_ended = false;
};

// A lazily started sequence of reply events: nothing is requested until listen().
class ChatReplyStream
{
public:
    using Producer = std::function<QCoro::Task<void>(std::shared_ptr<ChatReplySubscription>)>;

    explicit ChatReplyStream(Producer producer) : m_producer(std::move(producer)) {}

    // Starts the request; the subscription ends with done (every failure arrives as an error event).
    std::shared_ptr<ChatReplySubscription> listen(ChatReplySubscription::Handlers handlers);

private:
    Producer m_producer;
};

} // namespace vexo
