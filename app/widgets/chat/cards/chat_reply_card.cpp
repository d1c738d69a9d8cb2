#include "widgets/chat/cards/chat_reply_card.h"

namespace vexo {

QWidget *createChatReplyCard(const ChatContentBlock &block, QWidget *parent)
{
    Q_UNUSED(block);
    Q_UNUSED(parent);
    return nullptr;
}

} // namespace vexo
