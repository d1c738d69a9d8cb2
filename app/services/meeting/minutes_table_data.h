#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vexo {

// One pipe table of the minutes Markdown, with its header flags.
struct MeetingMinutesTableData
{
    QList<QStringList> rows; // separator rows excluded
    bool m08HeaderRow = true;
    bool m08HeaderColumn = false;

    [[nodiscard]] static MeetingMinutesTableData parse(const QString &text, bool headerRow, bool headerColumn);
    // Rows are the lines that start with "|". Reads hint comment lines itself; other lines are dropped.
    [[nodiscard]] static MeetingMinutesTableData parseBlock(const QString &text);

    [[nodiscard]] qsizetype columnCount() const;
    [[nodiscard]] QString toMarkdown() const;
};

// Header flags given by "<!-- vexo-table: ... -->" comment lines.
struct MeetingMinutesTableHint
{
    bool headerRow = true;
    bool headerColumn = false;

    [[nodiscard]] static bool isCommentLine(const QString &trimmedLine);
    // Applies the line's tokens on top of these flags.
    [[nodiscard]] MeetingMinutesTableHint applied(const QString &trimmedLine) const;
};

} // namespace vexo
