/*
 * Turns a tree of minutes blocks into Markdown. Siblings are written in order, each together with
 * its successor, because the separator after a block depends on both. Bulleted and numbered items
 * carry their indent down the recursion, while other children are written at column 0 and shifted
 * right afterwards. The writer holds no fields, so all context travels in arguments, and the
 * joined text passes through the normaliser once at the end.
 */
#include "services/minutes/minutes_markdown_writer.h"

#include "services/minutes/minutes_inline_markdown.h"
#include "services/minutes/minutes_markdown_normalize.h"
#include "services/minutes/minutes_table_node.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace vexo {

namespace {

bool isListItem(const MinutesNode &node)
{
    return node.isNestableList() || node.is(minutes_node::todoList);
}

// Whether an empty line must follow the block so that the next one reads back on its own: a
// list or quote would take a following paragraph in as continuation text (so would a bulleted
// item a number other than 1), and two tables in a row would read back as one.
bool needsEmptyLineBefore(const MinutesNode &block, const MinutesNode &next)
{
    if (block.is(minutes_node::quote))
        return true;
    if (block.is(minutes_node::table))
        return next.is(minutes_node::table);
    if (!isListItem(block))
        return false;
    if (!isListItem(next))
        return true;
    // Markdown lets an ordered list interrupt a paragraph only when it starts at 1, so 3 after a
    // bullet needs the empty line, and a missing number, taken as 1, does not.
    return !block.is(minutes_node::numberedList) && next.is(minutes_node::numberedList)
        && next.intAttribute(minutes_attr::number).value_or(1) != 1;
}

// The marker's length sets the indent of the item's children: "9. " takes three characters and
// "10. " four.
QString numberMarker(const MinutesNode &node)
{
    return QString::number(node.intAttribute(minutes_attr::number).value_or(1)) + QStringLiteral(". ");
}

// Empty lines get no padding, so the empty piece after a final line break adds no stray blanks:
// "a\n\nb\n" by 2 gives "  a\n\n  b\n".
QString indented(const QString &text, qsizetype indent)
{
    const QString pad(indent, QLatin1Char(' '));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (!line.isEmpty())
            line.prepend(pad);
    }
    return lines.join(QLatin1Char('\n'));
}

class Writer
{
public:
    QString siblings(const std::vector<MinutesNode> &nodes, bool inTable = false)
    {
        QString out;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const MinutesNode *next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
            out += node(nodes[i], next, inTable);
        }
        return out;
    }

private:
    QString node(const MinutesNode &n, const MinutesNode *next, bool inTable)
    {
        QString out = body(n, next, inTable);
        if (!next)
            return out;
        // A block may already end in an empty line, as an item whose last child is a paragraph
        // does; a second one is not added. A block that wrote nothing gets no separator either.
        if (needsEmptyLineBefore(n, *next) && !out.isEmpty() && !out.endsWith(QStringLiteral("\n\n")))
            out += QLatin1Char('\n');
        return out;
    }

    // A null next marks the last sibling, for which headings, tables, images and raw blocks leave
    // out their final line break. Types without a branch, such as page, give an empty string.
    QString body(const MinutesNode &n, const MinutesNode *next, bool inTable)
    {
        const MinutesInlineContext context = inTable ? MinutesInlineContext::tableCell : MinutesInlineContext::block;
        if (n.is(minutes_node::paragraph))
            return paragraph(n, inTable, context);
        if (n.is(minutes_node::heading)) {
            const qint64 level = std::clamp<qint64>(n.intAttribute(minutes_attr::level).value_or(1), 1, 6);
            // Headings and top-level list items keep their alignment too, as the import reads it.
            QString out = alignComment(n) + QString(level, QLatin1Char('#')) + QLatin1Char(' ') + headingText(n.text, context);
            return next ? out + QLatin1Char('\n') : out;
        }
        if (n.is(minutes_node::bulletedList))
            return listNode(n, 0, QStringLiteral("- "));
        if (n.is(minutes_node::numberedList))
            return listNode(n, 0, numberMarker(n));
        if (n.is(minutes_node::table))
            return table(n, next);
        if (n.is(minutes_node::todoList)) {
            const bool checked = n.boolAttribute(minutes_attr::checked).value_or(false);
            // Children go in by 2, the width of "- ": the checkbox belongs to the item's text, not
            // to its marker.
            return (checked ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + inlineMarkdown(n.text) + QLatin1Char('\n')
                + listAwareChildren(n.children, 2);
        }
        if (n.is(minutes_node::quote))
            return quote(n);
        if (n.is(minutes_node::divider))
            return QStringLiteral("---\n");
        if (n.is(minutes_node::raw)) {
            // Kept as the server wrote it; a block of its own.
            const QString source = n.text.plainText();
            if (source.isEmpty())
                return QString();
            return next ? source + QStringLiteral("\n\n") : source;
        }
        if (n.is(minutes_node::image)) {
            // An image is a paragraph of its own; what follows starts after an empty line.
            const QString out = QStringLiteral("![](") + n.textAttribute(minutes_attr::url) + QLatin1Char(')');
            return next ? out + QStringLiteral("\n\n") : out;
        }
        return QString();
    }

    // Hashes that end a heading after a blank would be read as its closing marks.
    static QString headingText(const MinutesText &text, MinutesInlineContext context)
    {
        // Matches only the last run of hashes, and only at the start or after a blank: "Plan ##"
        // becomes "Plan \##", while "C#" stays as it is.
        static const QRegularExpression closing(QStringLiteral("(?:^|[ \\t])(#+)$"));
        QString out = inlineMarkdown(text, context == MinutesInlineContext::block ? MinutesInlineContext::heading : context);
        if (const QRegularExpressionMatch m = closing.match(out); m.hasMatch())
            out.insert(m.capturedStart(1), QLatin1Char('\\'));
        return out;
    }

    static QString alignComment(const MinutesNode &n)
    {
        const QString align = n.textAttribute(minutes_attr::align);
        if (align == QLatin1String("left") || align == QLatin1String("right"))
            return QStringLiteral("<!-- align:") + align + QStringLiteral(" -->\n");
        return QString();
    }

    QString paragraph(const MinutesNode &n, bool inTable, MinutesInlineContext context)
    {
        QString out = alignComment(n);
        QString text = inlineMarkdown(n.text, context);
        const QString children = listAwareChildren(n.children, 2);
        if (text.isEmpty() && children.isEmpty())
            return out;
        if (!inTable)
            text += QStringLiteral("\n\n");
        return out + text + children;
    }

    QString quote(const MinutesNode &n)
    {
        QString out = QStringLiteral("> ") + inlineMarkdown(n.text) + QLatin1Char('\n');
        if (n.children.empty())
            return out;
        // The children stay inside the quote, behind its marker.
        QString inner = siblings(n.children);
        while (inner.endsWith(QLatin1Char('\n')))
            inner.chop(1);
        // The bare ">" line keeps the first child from continuing the quote's own paragraph: text
        // "a" with a paragraph child "b" gives "> a", ">", "> b".
        out += QStringLiteral(">\n");
        for (const QString &line : inner.split(QLatin1Char('\n')))
            out += line.isEmpty() ? QStringLiteral(">\n") : QStringLiteral("> ") + line + QLatin1Char('\n');
        return out;
    }

    // Children line up with the first character after the marker: an item "10. " at indent 2 puts
    // them behind 6 blanks. With fewer, Markdown could read them as standing outside the item.
    QString listNode(const MinutesNode &n, qsizetype indent, const QString &marker)
    {
        const QString lead = (indent == 0 ? alignComment(n) : QString()) + QString(indent, QLatin1Char(' ')) + marker;
        const qsizetype childIndent = indent + marker.size();
        // An item with no text of its own that opens with a heading writes the heading on its marker
        // line: an empty marker line and an empty line after it end the item, and the heading would
        // fall out of the list when the minutes are read again.
        if (n.text.isEmpty() && !n.children.empty() && n.children.front().is(minutes_node::heading)) {
            QString first = siblings({ n.children.front() });
            if (!first.endsWith(QLatin1Char('\n')))
                first += QLatin1Char('\n');
            const std::vector<MinutesNode> rest(n.children.begin() + 1, n.children.end());
            // All lines are indented first, then the first loses its padding because the lead
            // already fills those columns: with "- ", "  # A" becomes "- # A".
            return lead + indented(first, childIndent).mid(childIndent) + listAwareChildren(rest, childIndent);
        }
        return lead + inlineMarkdown(n.text) + QLatin1Char('\n') + listAwareChildren(n.children, childIndent);
    }

    // List items take the indent and pass a deeper one on to their own children. Other blocks are
    // written as if they stood alone at the top level and then shifted, so their nested lines move
    // along with them.
    QString listAwareChildren(const std::vector<MinutesNode> &children, qsizetype indent)
    {
        QString out;
        const MinutesNode *previous = nullptr;
        for (const MinutesNode &child : children) {
            const MinutesNode *before = std::exchange(previous, &child);
            if (child.is(minutes_node::bulletedList)) {
                out += listNode(child, indent, QStringLiteral("- "));
                continue;
            }
            if (child.is(minutes_node::numberedList)) {
                // Numbers that start other than at 1 cannot break into the text above them.
                if (child.intAttribute(minutes_attr::number).value_or(1) != 1 && (!before || !before->is(minutes_node::numberedList)))
                    out += QLatin1Char('\n');
                out += listNode(child, indent, numberMarker(child));
                continue;
            }
            QString alone = siblings({ child });
            if (alone.isEmpty())
                continue;
            if (!alone.endsWith(QLatin1Char('\n')))
                alone += QLatin1Char('\n');
            // Without the empty line a paragraph would continue the item's own text.
            if (!child.is(minutes_node::todoList))
                out += QLatin1Char('\n');
            out += indented(alone, indent);
        }
        return out;
    }

    // Joins the text of the cell's children into one line, since a pipe-table row cannot span
    // lines. A missing cell gives an empty string, so gaps in the grid become blank cells.
    QString cellText(const MinutesNode *cell)
    {
        static const QRegularExpression lineBreak(QStringLiteral("[ \\t]*\\n[ \\t]*"));
        if (!cell)
            return QString();
        QString text;
        for (const MinutesNode &child : cell->children) {
            if (child.hasText())
                text += inlineMarkdown(child.text, MinutesInlineContext::tableCell);
        }
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Only blanks and tabs are trimmed, so a line break at either end survives as "<br>".
        qsizetype from = 0;
        qsizetype to = text.size();
        while (from < to && (text.at(from) == QLatin1Char(' ') || text.at(from) == QLatin1Char('\t')))
            ++from;
        while (to > from && (text.at(to - 1) == QLatin1Char(' ') || text.at(to - 1) == QLatin1Char('\t')))
            --to;
        text = text.mid(from, to - from);
        // Blanks around a break go with it: "a \n b" gives "a<br>b", and two breaks in a row give
        // two tags.
        text.replace(lineBreak, QStringLiteral("<br>"));
        text.replace(QLatin1String("|"), QLatin1String("\\|"));
        return text;
    }

    // The grid comes from the size attributes and each position is looked up, so the cells may
    // stand in any order among the children.
    QString table(const MinutesNode &n, const MinutesNode *next)
    {
        const qint64 rows = n.intAttribute(minutes_attr::rowsLen).value_or(0);
        const qint64 columns = n.intAttribute(minutes_attr::colsLen).value_or(0);
        if (rows < 1 || columns < 1)
            return QString();
        QString out;
        // The hints mark departures from a header row and no header column. A table with neither
        // flag nor colour counts as having no header row and so gets the first hint.
        if (!minutesTableHeaderRowEnabled(n))
            out += QStringLiteral("<!-- vexo-table:no-header-row -->\n");
        if (minutesTableHeaderColumnEnabled(n))
            out += QStringLiteral("<!-- vexo-table:header-column -->\n");
        for (qint64 r = 0; r < rows; ++r) {
            out += QLatin1Char('|');
            for (qint64 c = 0; c < columns; ++c)
                out += QLatin1Char(' ') + cellText(minutesTableCellAt(n, c, r)) + QStringLiteral(" |");
            out += QLatin1Char('\n');
            // A pipe table needs a delimiter line after its first row, so row 0 takes the header's
            // place even when the hint says there is none.
            if (r == 0)
                out += QLatin1Char('|') + QStringLiteral(" --- |").repeated(columns) + QLatin1Char('\n');
        }
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        return next ? out + QLatin1Char('\n') : out;
    }
};

} // namespace

QString minutesMarkdownFromNodes(const std::vector<MinutesNode> &nodes)
{
    if (nodes.empty())
        return QString();
    return normalizeMeetingMinutesMarkdown(Writer().siblings(nodes));
}

} // namespace vexo
