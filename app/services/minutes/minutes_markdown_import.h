#pragma once

#include "services/minutes/minutes_document.h"
#include "services/minutes/minutes_markdown_normalize.h"

#include <vector>

namespace vexo {

// The blocks of minutes Markdown: hint comment lines are taken out first and put back as the
// "align" attribute of the block that starts on the next line and as the header flags of the
// next table; other HTML comments are dropped; the rest is normalised, given missing table
// separator rows, and read with the GitHub-flavoured reader.
[[nodiscard]] std::vector<MinutesNode> importMinutesMarkdownNodes(const QString &markdown);

// The same as a document: never empty (one empty paragraph at least), older table header
// colours turned into flags.
[[nodiscard]] MinutesDocument importMinutesMarkdownDocument(const QString &markdown);

// Inserts "|" + " --- |" per column after the first row of a run of table rows that lacks a
// separator row; line origins are kept, inserted rows have none.
void ensureMinutesTableSeparators(QList<MinutesSourceLine> &lines);

} // namespace vexo
