#pragma once

#include "models/chat_message.h"

#include <QWidget>

namespace vexo {

// The card a reply's card block selects by its name; nullptr when the block's text is not a
// card object, so the caller renders the block text as Markdown instead.
[[nodiscard]] QWidget *createChatReplyCard(const ChatContentBlock &block, QWidget *parent);

} // namespace vexo
