#pragma once

#include "services/chat/render/chat_markdown_document.h"

#include <QString>

#include <vector>

namespace vexo {

// The text a reply's Markdown copies when all of it is selected, worked out from its parse without
// building a widget, as its shown blocks give it: a paragraph or heading a line, each block of a
// list item or a quote a line, a table's rows a line each with their cells apart by a tab (a line
// break inside a cell a space), a code block as it stands, a formula by its source, a rule nothing.
[[nodiscard]] QString chatMarkdownCopiedText(const std::vector<ChatMarkdownBlock> &blocks);
// The same for Markdown as a reply holds it (prepared here).
[[nodiscard]] QString chatMarkdownCopiedText(const QString &markdown, bool softLineBreaks);

} // namespace vexo
