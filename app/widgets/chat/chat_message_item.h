#pragma once

#include "services/chat/chat_bubble_format.h"
#include "widgets/chat/chat_bubble.h"

#include <QWidget>

namespace vexo {

class VexoText;

// One message of the list: the time label above it, where its place gives one, and its bubble.
// Paints nothing itself, so a message that grows paints only what it added.
class ChatMessageItem : public QWidget
{
    Q_OBJECT

public:
    // shownWidth: the width the list will give it, when known (0: not known).
    ChatMessageItem(const ChatBubbleInputs &inputs, const ChatBubbleActions &actions, QWidget *parent = nullptr,
                    int shownWidth = 0);

    [[nodiscard]] ChatBubble *bubble() const { return m_bubble; }
    [[nodiscard]] VexoText *timeLabel() const { return m_time; }
    void setTime(const ChatMessageTimeInfo &time);

private:
    VexoText *m_time = nullptr;
    ChatBubble *m_bubble = nullptr;
};

} // namespace vexo
