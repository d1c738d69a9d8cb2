/*
 * Converts Markdown pipe tables to rows of cells and back, with header settings carried in HTML
 * comment lines beside the table. parseBlock gathers the hints and table lines from a block and
 * passes both to parse; toMarkdown writes the same hints and escapes again, so its output can be
 * fed back to parseBlock.
 */
#include "services/meeting/minutes_table_data.h"

#include <QRegularExpression>

namespace vexo {

namespace {
const QLatin1String hintPrefix("<!-- vexo-table:");
const QLatin1String commentEnd("-->");
} // namespace

bool MeetingMinutesTableHint::isCommentLine(const QString &trimmedLine)
{
    return trimmedLine.startsWith(hintPrefix) && trimmedLine.endsWith(commentEnd);
}

// The line must have passed isCommentLine, since the prefix and ending are cut off by length
// alone. Works on a copy, so hints from several lines add up and a later header-row token
// overrides an earlier one. " no-header-row, header-column " sets both fields; unknown tokens are
// skipped.
MeetingMinutesTableHint MeetingMinutesTableHint::applied(const QString &trimmedLine) const
{
    MeetingMinutesTableHint hint = *this;
    const QString body = trimmedLine.mid(hintPrefix.size(), trimmedLine.size() - hintPrefix.size() - commentEnd.size());
    for (const QString &raw : body.split(QLatin1Char(','))) {
        const QString token = raw.trimmed();
        if (token == QLatin1String("header-row"))
            hint.headerRow = true;
        else if (token == QLatin1String("no-header-row"))
            hint.headerRow = false;
        else if (token == QLatin1String("header-column"))
            hint.headerColumn = true;
    }
    return hint;
}

MeetingMinutesTableData MeetingMinutesTableData::parse(const QString &text, bool headerRow, bool headerColumn)
{
    static const QRegularExpression separatorCell(QStringLiteral("^:?-{1,}:?$"));
    MeetingMinutesTableData table;
    table.m08HeaderRow = headerRow;
    table.m08HeaderColumn = headerColumn;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        QString line = rawLine.trimmed();
        if (!line.startsWith(QLatin1Char('|')))
            continue;
        // Escaped pipes are hidden behind a NUL character before the line is split, and restored
        // per cell. "| a\|b | c |" thus gives the cells "a|b" and "c". Doing this after removing
        // the edge pipes would let an escaped pipe at the end pass for the closing one.
        line.replace(QLatin1String("\\|"), QString(QChar(0)));
        if (line.startsWith(QLatin1Char('|')))
            line.remove(0, 1);
        if (line.endsWith(QLatin1Char('|')))
            line.chop(1);
        QStringList cells;
        bool separator = true;
        for (const QString &rawCell : line.split(QLatin1Char('|'))) {
            QString cell = rawCell.trimmed();
            cell.replace(QChar(0), QLatin1Char('|'));
            // A line is dropped as the separator only if all its cells are dashes with optional
            // alignment colons; one ordinary cell makes it a row.
            separator = separator && separatorCell.match(cell).hasMatch();
            cells.append(cell);
        }
        if (!separator)
            table.rows.append(cells);
    }
    return table;
}

MeetingMinutesTableData MeetingMinutesTableData::parseBlock(const QString &text)
{
    MeetingMinutesTableHint hint;
    QStringList kept;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (MeetingMinutesTableHint::isCommentLine(line))
            hint = hint.applied(line);
        else if (line.startsWith(QLatin1Char('|')))
            kept.append(line);
    }
    // Parsing waits until the whole block is scanned, so a hint applies even when it follows the
    // table.
    return parse(kept.join(QLatin1Char('\n')), hint.headerRow, hint.headerColumn);
}

// The widest row sets the count, as rows may differ in length; no rows gives 0.
qsizetype MeetingMinutesTableData::columnCount() const
{
    qsizetype count = 0;
    for (const QStringList &row : rows)
        count = std::max(count, row.size());
    return count;
}

QString MeetingMinutesTableData::toMarkdown() const
{
    if (rows.isEmpty())
        return QString();
    QStringList hints;
    // Only these two settings need a hint; a header row or a plain first column is left unmarked.
    if (!m08HeaderRow)
        hints.append(QStringLiteral("<!-- vexo-table:no-header-row -->"));
    if (m08HeaderColumn)
        hints.append(QStringLiteral("<!-- vexo-table:header-column -->"));
    QString out;
    if (!hints.isEmpty())
        out += hints.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const qsizetype n = columnCount();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        out += QLatin1Char('|');
        for (qsizetype c = 0; c < n; ++c) {
            // Short rows are padded with empty cells: beside a three-column row, ["d"] is written
            // with two blanks after it.
            QString cell = c < rows[r].size() ? rows[r][c] : QString();
            cell.replace(QLatin1String("|"), QLatin1String("\\|"));
            out += QLatin1Char(' ') + cell + QLatin1String(" |");
        }
        out += QLatin1Char('\n');
        // Markdown needs this line after the first row even when that row is no header, which is
        // why the hint above carries the difference. Two columns give "| --- | --- |".
        if (r == 0 && n > 0)
            out += QLatin1Char('|') + QStringLiteral(" --- |").repeated(n) + QLatin1Char('\n');
    }
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

} // namespace vexo
