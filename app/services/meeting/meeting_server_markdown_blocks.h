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
    // A piece of a long list or table after its first: it stands right under the piece before.
    bool continues = false;
    // The pieces of a cut table share their columns' widths: each column's share of the whole.
    QList<double> columnShares;
};

// A list of more items than this is cut into pieces of this many, so no single block is laid out
// at once in full; a table's rows take longer to lay out, so its pieces hold fewer.
inline constexpr int kMeetingServerMarkdownPieceSize = 40;
inline constexpr int kMeetingServerMarkdownTablePieceRows = 20;

// The text's top-level blocks in order, parsed once (reference links resolve across blocks). Long
// lists keep their numbering across the pieces; only a table's first piece has its header row.
[[nodiscard]] QList<MeetingServerMarkdownBlock> meetingServerMarkdownBlocks(const QString &markdown);

} // namespace vexo
