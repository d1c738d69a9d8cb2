#pragma once

#include "models/chat_message.h"
#include "models/chat_stream_event.h"
#include "services/chat/chat_bubble_format.h"

#include <QWidget>

#include <functional>

class QTimer;

namespace vexo {

class ChatIconButton;
class ChatTtsService;
class VexoPopover;

// The row under a finished reply: read aloud (when the window has a reader), copy, like, dislike, the sources chip and a "more" menu with
// regenerate, share and delete; the AI disclaimer under it. Feedback shows at once and follows the
// session's answer when that changes.
class ChatResponseActions : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCopiedResetMs = 1500;

    struct Handlers
    {
        std::function<void(AssistantMessageFeedback)> onFeedback;
        std::function<void()> onShare;
        std::function<void()> onRegenerate;
        std::function<void()> onDelete;
        // The window's reader; without one the row offers no read-aloud.
        ChatTtsService *tts = nullptr;
    };

    ChatResponseActions(const ChatMessage &message, AssistantMessageFeedback feedback, ChatReplySources sources,
        Handlers handlers, QWidget *parent = nullptr);

    // The same reply again: a changed feedback input replaces the one shown.
    void setReply(const ChatMessage &message, AssistantMessageFeedback feedback);

    void copy();
    // Reads the reply aloud, or stops reading it when it is being read.
    void readAloud();
    void tapLike() { tapFeedback(AssistantMessageFeedback::like); }
    void tapDislike() { tapFeedback(AssistantMessageFeedback::dislike); }
    [[nodiscard]] AssistantMessageFeedback shownFeedback() const { return m_feedback; }
    [[nodiscard]] bool copied() const { return m_copied; }
    [[nodiscard]] QList<QString> menuLabels() const;
    [[nodiscard]] VexoPopover *moreMenu() const { return m_more; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void tapFeedback(AssistantMessageFeedback value);
    void restyle();

    ChatMessage m_message;
    AssistantMessageFeedback m_input;
    AssistantMessageFeedback m_feedback;
    Handlers m_handlers;
    ChatIconButton *m_speak = nullptr;
    ChatIconButton *m_copy = nullptr;
    ChatIconButton *m_like = nullptr;
    ChatIconButton *m_dislike = nullptr;
    VexoPopover *m_more = nullptr;
    QTimer *m_copiedReset = nullptr;
    bool m_copied = false;
};

} // namespace vexo
