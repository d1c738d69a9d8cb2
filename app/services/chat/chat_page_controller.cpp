/*
 * Forwards the shell's commands to the attached page and remembers a conversation id while there
 * is none.
 */
#include "services/chat/chat_page_controller.h"

namespace vexo {

void ChatPageController::startNewChat()
{
    // Cleared even without a page, so the next page doesn't open an earlier choice.
    m_pending.reset();
    if (m_page)
        m_page->startNewChat();
}

void ChatPageController::selectConversation(const QString &conversationId)
{
    if (m_page) {
        m_page->selectConversation(conversationId);
        return;
    }
    const QString trimmed = conversationId.trimmed();
    // A blank id also discards an id that was waiting.
    m_pending = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

void ChatPageController::cancelActiveVoiceInput()
{
    if (m_page)
        m_page->cancelActiveVoiceInput();
}

void ChatPageController::clearTextSelection()
{
    if (m_page)
        m_page->clearTextSelection();
}

std::optional<QString> ChatPageController::takePendingConversationId()
{
    const QString id = m_pending.value_or(QString()).trimmed();
    m_pending.reset();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

void ChatPageController::detach(ChatPageHandle *page)
{
    // A page that detaches after its successor attached is ignored, so the new page stays
    // connected.
    if (!page || page != m_page)
        return;
    const QString open = page->activeConversationId().value_or(QString()).trimmed();
    // Without an open conversation, an already pending id is kept.
    if (!open.isEmpty())
        m_pending = open;
    m_page = nullptr;
}

} // namespace vexo
