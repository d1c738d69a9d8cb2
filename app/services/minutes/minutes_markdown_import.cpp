/*
 * Turns minutes Markdown into nodes by sending a list of source lines through several passes and
 * then through the reader. Each line carries its index in the text that is left once the hint
 * comments are out, so hints and untouched source can still be found after a pass has inserted or
 * rewritten lines. The order matters: hints leave first, the untouched lines are copied before
 * other comments are blanked, and separator rows are added before headers are widened. The reader
 * reports positions in the prepared text, which the stored index maps back to set alignment,
 * header flags and raw source.
 */
#include "services/minutes/minutes_markdown_import.h"

#include "services/meeting/minutes_table_data.h"
#include "services/minutes/minutes_markdown_normalize.h"
#include "services/minutes/minutes_markdown_reader.h"
#include "services/minutes/minutes_table_node.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace vexo {

namespace {

const QLatin1String alignPrefix("<!-- align:");
const QLatin1String commentEnd("-->");

bool isTableRow(const QString &trimmed)
{
    // A lone "|" would pass both pipe tests with the same character, hence the minimum of two.
    return trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('|')) && trimmed.endsWith(QLatin1Char('|'));
}

QString withoutOuterPipes(QString line)
{
    // At most one pipe goes from each end, so "|| a |" keeps its empty first cell.
    if (line.startsWith(QLatin1Char('|')))
        line.remove(0, 1);
    if (line.endsWith(QLatin1Char('|')))
        line.chop(1);
    return line;
}

// Holds when every piece between the pipes is dashes with an optional colon at either end:
// "|---|:-:|" passes, while "||" gives one empty piece and fails.
bool isSeparatorRow(const QString &trimmed)
{
    static const QRegularExpression cell(QStringLiteral("^:?-{1,}:?$"));
    for (const QString &piece : withoutOuterPipes(trimmed).split(QLatin1Char('|'))) {
        if (!cell.match(piece.trimmed()).hasMatch())
            return false;
    }
    return true;
}

// Splits at every pipe, giving 2 for "| a | b |". A row with nothing between its outer pipes gives
// 0, which keeps ensureMinutesTableSeparators from adding a separator to it.
qsizetype columnCount(const QString &line)
{
    const QString inner = withoutOuterPipes(line.trimmed());
    return inner.isEmpty() ? 0 : inner.split(QLatin1Char('|')).size();
}

// Both maps are keyed by a line's origin, not by its place in the list, because later passes
// insert lines and shift the places.
struct CommentPass
{
    QList<MinutesSourceLine> lines;
    QHash<int, QString> alignByLine;
    QHash<int, MeetingMinutesTableHint> tableHintByLine;
};

CommentPass takeOutHintComments(const QString &markdown)
{
    CommentPass pass;
    QString pendingAlign;
    // Hints accumulate until a table takes them; with none the defaults hold.
    MeetingMinutesTableHint pendingTable;
    bool inTable = false;
    for (const QString &line : markdown.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(alignPrefix) && t.endsWith(commentEnd)) {
            const QString value = t.mid(alignPrefix.size(), t.size() - alignPrefix.size() - commentEnd.size()).trimmed();
            // Every value but "right" counts as left, so a pending hint is never an empty string
            // and isEmpty() can stand for "no hint".
            pendingAlign = value == QLatin1String("right") ? QStringLiteral("right") : QStringLiteral("left");
            continue;
        }
        if (MeetingMinutesTableHint::isCommentLine(t)) {
            pendingTable = pendingTable.applied(t);
            continue;
        }
        // Hint lines skipped above are not counted, so the index matches both this list and the
        // copy of it that originalLines reads from.
        const int index = static_cast<int>(pass.lines.size());
        // A blank line between the comment and its block leaves the hint with the block, as the
        // topics reader has it.
        if (!pendingAlign.isEmpty() && t.isEmpty()) {
            pass.lines.append(MinutesSourceLine { line, index });
            inTable = false;
            continue;
        }
        if (!pendingAlign.isEmpty())
            pass.alignByLine.insert(index, pendingAlign);
        if (isTableRow(t)) {
            if (!inTable) {
                // Only the first row of a run gets the hint, as that is where the reader says the
                // table starts. The reset below keeps these flags off the next table.
                pass.tableHintByLine.insert(index, pendingTable);
                inTable = true;
                pendingTable = MeetingMinutesTableHint();
            }
        } else {
            inTable = false;
        }
        pass.lines.append(MinutesSourceLine { line, index });
        pendingAlign.clear();
    }
    return pass;
}

// Other HTML comments carry nothing for the reader; their line breaks stay so that every line
// keeps its place.
void stripHtmlComments(QList<MinutesSourceLine> &lines)
{
    // The lazy match stops at the first "-->", so text between two comments survives; a comment
    // that is never closed stays as it is.
    static const QRegularExpression comment(QStringLiteral("<!--[\\s\\S]*?-->"));
    QString text = joinMinutesSourceLines(lines);
    if (!text.contains(QLatin1String("<!--")))
        return;
    QString out;
    qsizetype last = 0;
    for (auto it = comment.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // A comment over three lines leaves its two line breaks behind, so the split below gives
        // one piece per line and each piece returns to its own origin.
        out += QString(m.captured().count(QLatin1Char('\n')), QLatin1Char('\n'));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    const QStringList stripped = out.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && i < stripped.size(); ++i)
        lines[i].text = stripped[i];
}

// Cells of a table row; "\\|" stays inside its cell.
qsizetype cellCount(const QString &line)
{
    const QString inner = withoutOuterPipes(line.trimmed());
    qsizetype cells = 1;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // Skipping the character after a backslash makes "| a \| b | c |" count as 2 cells, where
        // a plain split would give 3.
        if (inner.at(i) == QLatin1Char('\\'))
            ++i;
        else if (inner.at(i) == QLatin1Char('|'))
            ++cells;
    }
    return cells;
}

// The reader keeps as many cells per row as the header row has; a row with more would lose
// the rest, so the header and separator rows get empty cells up to the widest row.
void widenTableHeaders(QList<MinutesSourceLine> &lines)
{
    qsizetype i = 0;
    while (i < lines.size()) {
        if (!isTableRow(lines[i].text.trimmed()) || i + 1 >= lines.size() || !isSeparatorRow(lines[i + 1].text.trimmed())) {
            ++i;
            continue;
        }
        qsizetype end = i + 2;
        qsizetype widest = 0;
        while (end < lines.size() && isTableRow(lines[end].text.trimmed()))
            widest = std::max(widest, cellCount(lines[end++].text));
        // With a header of 2 cells over a row of 3, one is missing: "| a | b |" becomes "| a | b |
        // |" and the separator gains one " --- |". Both rows grow by the same number because a
        // table is recognised only when they have equally many cells. Without longer rows the
        // result is zero or negative and nothing changes.
        const qsizetype missing = widest - cellCount(lines[i].text);
        if (missing > 0) {
            lines[i].text = lines[i].text.trimmed() + QStringLiteral("  |").repeated(missing);
            lines[i + 1].text = lines[i + 1].text.trimmed() + QStringLiteral(" --- |").repeated(missing);
        }
        i = end;
    }
}

// The placeholder must stay the same string as cellBreakPlaceholder in the reader, which turns it
// into a line break in every run of a cell, code included, where a tag would be read as literal
// text.
void protectCellLineBreaks(QList<MinutesSourceLine> &lines)
{
    static const QRegularExpression breakTag(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    for (MinutesSourceLine &line : lines) {
        if (isTableRow(line.text.trimmed()))
            line.text.replace(breakTag, QStringLiteral("{{vexo-br}}"));
    }
}

// The lines [first, last] as they came, before the passes that prepare them for the reader.
QString originalLines(const QStringList &original, const QList<MinutesSourceLine> &lines, int first, int last)
{
    int from = -1;
    int to = -1;
    for (int i = std::max(first, 0); i <= last && i < lines.size(); ++i) {
        // Lines added by a pass have no source; skipping them keeps an inserted separator row from
        // cutting the range short or showing up in the result.
        if (lines[i].origin < 0)
            continue;
        if (from < 0)
            from = lines[i].origin;
        to = lines[i].origin;
    }
    if (from < 0)
        return QString();
    QStringList kept = original.mid(from, to - from + 1);
    while (!kept.isEmpty() && kept.back().trimmed().isEmpty())
        kept.removeLast();
    return kept.join(QLatin1Char('\n'));
}

bool isFence(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"));
}

// Footnote definitions ("[^label]: text" and the lines that continue it), as line ranges.
QList<std::pair<int, int>> footnoteDefinitions(const QList<MinutesSourceLine> &lines)
{
    static const QRegularExpression start(QStringLiteral("^ {0,3}\\[\\^[^\\]\\s]+\\]:"));
    QList<std::pair<int, int>> found;
    bool fenced = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].text.trimmed();
        // A line in a code fence that looks like a definition is not one, so the fence state is
        // tracked until the closing line.
        if (isFence(t))
            fenced = !fenced;
        if (fenced || !start.match(lines[i].text).hasMatch())
            continue;
        int end = i;
        for (int k = i + 1; k < lines.size(); ++k) {
            const QString &text = lines[k].text;
            if (start.match(text).hasMatch())
                break;
            if (!text.trimmed().isEmpty()) {
                // After a blank line only indented lines still belong to it.
                if (end + 1 < k && !text.startsWith(QLatin1String("    ")) && !text.startsWith(QLatin1Char('\t')))
                    break;
                // Only a line with text moves the end, so trailing blank lines stay out. For
                // "[^1]: a", "", "    b", "", "c" the range is 0 to 2.
                end = k;
            }
        }
        found.append({ i, end });
        i = end;
    }
    return found;
}

} // namespace

void ensureMinutesTableSeparators(QList<MinutesSourceLine> &lines)
{
    QList<MinutesSourceLine> out;
    out.reserve(lines.size() + 4);
    qsizetype i = 0;
    while (i < lines.size()) {
        if (!isTableRow(lines[i].text.trimmed())) {
            out.append(lines[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < lines.size() && isTableRow(lines[end].text.trimmed()))
            ++end;
        out.append(lines[i]);
        const qsizetype columns = columnCount(lines[i].text);
        // A single row is left alone, as it may not be a table at all. With two or more, "| a | b
        // |" gets "| --- | --- |" below it, marked -1 so that originalLines passes over it.
        if (end - i >= 2 && !isSeparatorRow(lines[i + 1].text.trimmed()) && columns >= 1)
            out.append(MinutesSourceLine { QLatin1Char('|') + QStringLiteral(" --- |").repeated(columns), -1 });
        for (qsizetype k = i + 1; k < end; ++k)
            out.append(lines[k]);
        i = end;
    }
    lines = std::move(out);
}

std::vector<MinutesNode> importMinutesMarkdownNodes(const QString &markdown)
{
    CommentPass pass = takeOutHintComments(markdown);
    QList<MinutesSourceLine> &lines = pass.lines;
    // Taken before any pass changes the text and indexed by origin. The passes also rewrite lines
    // inside code blocks, which is why raw blocks are restored from this copy.
    QStringList original;
    original.reserve(lines.size());
    for (const MinutesSourceLine &line : lines)
        original.append(line.text);
    stripHtmlComments(lines);
    normalizeMeetingMinutesLines(lines);
    ensureMinutesTableSeparators(lines);
    widenTableHeaders(lines);
    protectCellLineBreaks(lines);

    std::vector<MinutesReadBlock> blocks = readMinutesMarkdown(joinMinutesSourceLines(lines));
    // Code, HTML and the like come back exactly as the server wrote them.
    for (MinutesReadBlock &block : blocks) {
        if (block.node.is(minutes_node::raw)) {
            // An empty result means that no line of the block has a source; the text rendered by
            // the reader then stays.
            if (const QString source = originalLines(original, lines, block.line, block.endLine); !source.isEmpty())
                block.node.text = MinutesText(source);
        }
    }
    for (const auto &[first, last] : footnoteDefinitions(lines)) {
        // Placing each definition before the first block that starts after it restores source
        // order, since the reader leaves definitions out. With no later block it goes to the end.
        const auto at = std::find_if(blocks.begin(), blocks.end(), [first](const MinutesReadBlock &b) { return b.line > first; });
        MinutesNode footnote = MinutesNode::make(minutes_node::raw, {}, MinutesText(originalLines(original, lines, first, last)));
        blocks.insert(at, MinutesReadBlock { std::move(footnote), first, last });
    }

    std::vector<MinutesNode> nodes;
    for (MinutesReadBlock &block : blocks) {
        // The reader's line is a place in the prepared list, while the hints are keyed by origin.
        // An added line gives -1, which no hint has as its key.
        const int origin = block.line >= 0 && block.line < lines.size() ? lines[block.line].origin : -1;
        MinutesNode &node = block.node;
        if (node.isFormattable() && pass.alignByLine.contains(origin))
            node.attributes.insert(minutes_attr::align, pass.alignByLine.value(origin));
        if (node.is(minutes_node::table)) {
            const MeetingMinutesTableHint hint = pass.tableHintByLine.value(origin, MeetingMinutesTableHint());
            node.attributes.insert(minutes_attr::headerRow, hint.headerRow);
            node.attributes.insert(minutes_attr::headerColumn, hint.headerColumn);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

MinutesDocument importMinutesMarkdownDocument(const QString &markdown)
{
    std::vector<MinutesNode> nodes = importMinutesMarkdownNodes(markdown);
    if (nodes.empty())
        nodes.push_back(MinutesNode::make(minutes_node::paragraph));
    // Looking at the top level is enough: the reader lifts tables out of list items and keeps a
    // quote that holds one as raw text.
    for (MinutesNode &node : nodes) {
        if (node.is(minutes_node::table))
            migrateLegacyTableHeaders(node);
    }
    return MinutesDocument(std::move(nodes));
}

} // namespace vexo
