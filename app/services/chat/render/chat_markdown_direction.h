#pragma once

#include "services/chat/render/chat_markdown_document.h"

#include <Qt>

#include <optional>

namespace vexo {

// The direction a block of a reply reads in, from its first strongly directional letter (the
// Unicode rule paragraphs follow): an Arabic list in an English window is laid out right to left,
// an English one in an Arabic window left to right. None when the block holds no such letter (a
// number, a formula, code), so it takes its surroundings' direction.
[[nodiscard]] std::optional<Qt::LayoutDirection> chatMarkdownBlockDirection(const ChatMarkdownBlock &block);

} // namespace vexo
