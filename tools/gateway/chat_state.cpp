/*
 * Plays a scripted reply into an open HTTP response and looks up stored conversations. Starting
 * the player enters a loop that writes steps until one asks for a delay, then a single-shot timer
 * re-enters the same loop. The done flag ends playback for good, whether the steps ran out, the
 * socket closed or the reply was stopped. Lookups scan the user's list in order and hand out
 * pointers into it.
 */
#include "tools/gateway/chat_state.h"

#include <QDateTime>

#include <sys/socket.h>

#include <utility>

namespace vexo::gateway {

ChatReplyPlayer::ChatReplyPlayer(std::shared_ptr<QHttpServerResponder> responder, QTcpSocket *socket,
                                 QList<Step> steps, std::function<void()> onComplete)
    : m_responder(std::move(responder)), m_socket(socket), m_steps(std::move(steps)), m_onComplete(std::move(onComplete))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ChatReplyPlayer::next);
}

void ChatReplyPlayer::start()
{
    next();
}

void ChatReplyPlayer::next()
{
    while (!m_done && !m_steps.isEmpty()) {
        if (!m_socket || !m_socket->isOpen()) {
            // The client has gone, so playback ends without running the completion.
            m_done = true;
            return;
        }
        Step &step = m_steps.front();
        if (step.delayMs > 0) {
            // Zeroing the delay lets the same step be written when the timer re-enters: a step
            // with 50 waits 50 ms, then passes the check with 0.
            const int delay = std::exchange(step.delayMs, 0);
            m_timer.start(delay);
            return;
        }
        m_responder->writeBody(step.bytes);
        m_steps.removeFirst();
    }
    if (m_done)
        return;
    // Set before the completion runs, so a stop() made from inside it returns at once.
    m_done = true;
    // The completion may drop the last hold on this player: it runs from a copy of its own, and nothing of
    // the player is touched after it.
    const QPointer<QTcpSocket> socket = m_socket;
    const bool reset = m_resetAtEnd;
    if (const std::function<void()> complete = std::exchange(m_onComplete, {}))
        complete();
    if (!socket)
        return;
    if (!reset) {
        socket->disconnectFromHost();
        return;
    }
    // A zero linger time makes the close send a reset once the frames are out.
    socket->flush();
    const linger immediate{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    // abort() drops whatever is still buffered, hence the flush above.
    socket->abort();
}

void ChatReplyPlayer::stop()
{
    if (m_done)
        return;
    m_done = true;
    m_timer.stop();
    if (m_socket)
        m_socket->disconnectFromHost();
}

ChatState::Conversation *ChatState::find(const QString &userId, const QString &conversationId)
{
    QList<Conversation> &list = byUser[userId];
    for (Conversation &conversation : list) {
        if (conversation.conversationId == conversationId)
            return &conversation;
    }
    return nullptr;
}

ChatState::Conversation &ChatState::create(const QString &userId, const QString &title)
{
    QList<Conversation> &list = byUser[userId];
    list.append(Conversation{nextId(QStringLiteral("conv")), title, QDateTime::currentMSecsSinceEpoch(), true, {}});
    // Refers into the user's list, so it holds until that list next changes.
    return list.back();
}

std::optional<std::pair<ChatState::Conversation *, qsizetype>> ChatState::findMessage(const QString &userId,
                                                                                     const QString &messageId)
{
    // The lookup adds an empty list for an unknown user, and the scan then finds nothing.
    for (Conversation &conversation : byUser[userId]) {
        for (qsizetype i = 0; i < conversation.messages.size(); ++i) {
            if (conversation.messages[i].value(QStringLiteral("messageId")).toString() == messageId)
                return std::make_pair(&conversation, i);
        }
    }
    return std::nullopt;
}

} // namespace vexo::gateway
