#pragma once

#include <QList>
#include <QString>

namespace vexo {

// One top-level block of server Markdown: its HTML, made as meetingServerMarkdownHtml makes the
// whole text's, and its source lines (what a height is estimated from before it is laid out).
struct MeetingServerMarkdownBlock
{
    QString html;
    QString source;
};

// The text's top-level blocks in order, parsed once (reference links resolve across blocks).
[[nodiscard]] QList<MeetingServerMarkdownBlock> meetingServerMarkdownBlocks(const QString &markdown);

} // namespace vexo
