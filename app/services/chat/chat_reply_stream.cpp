/*
 * Passes a producer's events to the listener's handlers and closes each subscription at most once,
 * with either an error or done; cancelling silences all three.
 */
#include "services/chat/chat_reply_stream.h"

#include <QDebug>

namespace vexo {

void ChatReplySubscription::deliver(const ChatStreamEvent &event)
{
    if (!m_cancelled && !m_ended && m_handlers.onEvent)
        m_handlers.onEvent(event);
}

void ChatReplySubscription::fail(const QString &error)
{
    if (m_cancelled || m_ended)
        return;
    // Set before the handler runs, so a handler that calls back in finds the subscription already
    // closed.
    m_ended = true;
    if (m_handlers.onError)
        m_handlers.onError(error);
}

void ChatReplySubscription::finish()
{
    if (m_cancelled || m_ended)
        return;
    m_ended = true;
    if (m_handlers.onDone)
        m_handlers.onDone();
}

std::shared_ptr<ChatReplySubscription> ChatReplyStream::listen(ChatReplySubscription::Handlers handlers)
{
    auto subscription = std::make_shared<ChatReplySubscription>(std::move(handlers));
    if (!m_producer) {
        subscription->finish();
        return subscription;
    }
    // Producer and sink are parameters, not captures: parameters live in the coroutine frame,
    // while the temporary lambda is gone after this statement.
    [](Producer producer, std::shared_ptr<ChatReplySubscription> sink) -> QCoro::Task<void> {
        try {
            co_await producer(sink);
        } catch (const std::exception &error) {
            qWarning().noquote() << "[Chat] reply stream failed:" << error.what();
            sink->fail(QString::fromUtf8(error.what()));
            co_return;
        }
        sink->finish();
    }(m_producer, subscription);
    return subscription;
}

} // namespace vexo
