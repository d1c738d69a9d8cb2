#pragma once

#include "services/chat/composer_attachment.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// What the composer hands to the chat session when the user sends.
struct ChatComposerSend
{
    QString text; // trimmed
    bool deepThinking = false;
    bool webSearch = false;
    QString forceMode;
    // The uploaded attachments in order; none when there are none.
    std::optional<QList<ComposerAttachment>> attachments;
    // The sent user message being edited.
    std::optional<QString> originalMessageId;
};

// The chat session's send entry point as the composer sees it. Main thread only.
class ChatSendSink
{
public:
    virtual ~ChatSendSink() = default;
    // True when the session took the message (the composer then empties itself); false leaves
    // the composer's text and attachments as they were.
    [[nodiscard]] virtual bool sendMessage(const ChatComposerSend &message) = 0;
};

} // namespace vexo
