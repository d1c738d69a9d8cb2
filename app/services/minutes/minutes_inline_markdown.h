#pragma once

#include "services/minutes/minutes_text.h"

namespace vexo {

// block: the lines of a paragraph, list item or quote; heading: the one line of a heading.
enum class MinutesInlineContext { block, tableCell, heading };

// The inline Markdown of a text: "**bold**", "_italic_" ("*" where a word goes on beside it),
// "~~struck~~", "<u>underlined</u>", "`code`", "[text](address)" and "$formula$". Plain text is
// escaped so that reading it back gives the same text; in a table cell the line-start escapes are
// left out, since a cell never starts a block. Line breaks stay in the block: an empty line holds
// a backslash (a hard line break), line breaks at the end and those of a heading are written as
// character references, and code takes each line in a span of its own.
[[nodiscard]] QString inlineMarkdown(const MinutesText &text, MinutesInlineContext context = MinutesInlineContext::block);

} // namespace vexo
