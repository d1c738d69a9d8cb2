#pragma once

#include "models/chat_message.h"
#include "services/media/file_preview_service.h"

#include <QWidget>

#include <functional>

namespace vexo {

class VexoPressable;

// Opens a file of a message through the window's file preview; from: the widget clicked.
using ChatFileOpener = std::function<void(QWidget *from, FilePreviewRequest request)>;

// The user's own message at the trailing edge: its voice items, attachments and text, and the edit
// and delete actions, which fade in while the pointer is over it.
class ChatUserMessage : public QWidget
{
    Q_OBJECT

public:
    // openFile: none leaves file cards inert.
    ChatUserMessage(const ChatMessage &message, std::function<void()> onEdit, std::function<void()> onDelete,
        int maxWidth, QWidget *parent = nullptr, ChatFileOpener openFile = {});

    // The text the message's selectable texts copy when all of it is selected, without building it.
    [[nodiscard]] static QString copiedTextOf(const ChatMessage &message);

    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] QWidget *actionsRow() const { return m_actions; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    QWidget *m_actions = nullptr;
    bool m_hovered = false;
};

} // namespace vexo
