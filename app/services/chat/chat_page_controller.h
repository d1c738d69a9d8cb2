#pragma once

#include <QString>

#include <optional>

namespace vexo {

// What the shell drives on a chat page that is on show.
class ChatPageHandle
{
public:
    virtual ~ChatPageHandle() = default;
    virtual void startNewChat() = 0;
    virtual void selectConversation(const QString &conversationId) = 0;
    virtual void cancelActiveVoiceInput() = 0;
    virtual void clearTextSelection() = 0;
    [[nodiscard]] virtual std::optional<QString> activeConversationId() const = 0;
};

// The shell's one handle on its chat page for the shell's whole life. A conversation chosen while
// no page exists, or the one a disposed page had open, waits as pending for the next page.
// UI thread only.
class ChatPageController
{
public:
    void startNewChat();
    void selectConversation(const QString &conversationId);
    void cancelActiveVoiceInput();
    void clearTextSelection();
    // The trimmed pending id when not empty; clears it either way.
    [[nodiscard]] std::optional<QString> takePendingConversationId();

    void attach(ChatPageHandle *page) { m_page = page; }
    // Only the attached page detaches; its open conversation becomes pending.
    void detach(ChatPageHandle *page);

    [[nodiscard]] ChatPageHandle *page() const { return m_page; }
    [[nodiscard]] const std::optional<QString> &pendingConversationId() const { return m_pending; }

private:
    ChatPageHandle *m_page = nullptr;
    std::optional<QString> m_pending;
};

} // namespace vexo
