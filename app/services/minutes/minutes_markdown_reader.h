#pragma once

#include "services/minutes/minutes_node.h"

#include <vector>

namespace vexo {

// A top-level block read from Markdown and the 0-based line of the text it starts on.
struct MinutesReadBlock
{
    MinutesNode node;
    int line = 0;
    // The last line it takes.
    int endLine = 0;
};

// Reads GitHub-flavoured Markdown (tables, task lists, strikethrough, autolinks) into minutes
// blocks. Lists become one node per item with nested items as children; a table nested in a
// list item or quote is placed as a top-level block right after the block that held it. Inside
// table cells "<br>" tags and the "{{vexo-br}}" placeholder become line breaks; "<u>",
// "<strong>", "<em>", "<del>" and their closing tags switch their formats; "$…$" stays literal
// text. What the editor cannot edit is kept as written: other HTML, pictures, titled links,
// footnote references and hard line breaks as raw runs; code, HTML blocks and quotes holding a
// table as raw blocks. Footnote definitions are left out (the import takes them from the source).
[[nodiscard]] std::vector<MinutesReadBlock> readMinutesMarkdown(const QString &markdown);

} // namespace vexo
