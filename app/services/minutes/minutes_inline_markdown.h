#pragma once

#include "services/minutes/minutes_text.h"

namespace vexo {

enum class MinutesInlineContext { block, tableCell };

// The inline Markdown of a text: "**bold**", "_italic_" ("*" where a word goes on beside it),
// "~~struck~~", "<u>underlined</u>", "`code`", "[text](address)" and "$formula$". Plain text is
// escaped so that reading it back gives the same text; in a table cell the line-start escapes are
// left out, since a cell never starts a block.
[[nodiscard]] QString inlineMarkdown(const MinutesText &text, MinutesInlineContext context = MinutesInlineContext::block);

} // namespace vexo
