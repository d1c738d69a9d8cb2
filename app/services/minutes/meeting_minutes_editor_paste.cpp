// Clipboard support of MeetingMinutesEditorBridge: deciding what pasted text is, pasting blocks
// at the caret, the blocks a copy takes, and the section height estimate.
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include "services/meeting/minutes_table_data.h"
#include "services/minutes/minutes_table_node.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// Marks a line break inside the text of a table cell; restoreCellBreaks() turns it back into a
// newline.
const QLatin1String cellBreakMark("{{vexo-br}}");

bool isMarkdownTableLine(const QString &trimmed)
{
    // The size test rules out a single "|", which would otherwise count as both the opening and
    // the closing bar.
    return trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('|')) && trimmed.endsWith(QLatin1Char('|'));
}

// The outer bars are optional, but each piece between bars must be dashes with an optional colon
// at either end. "| :-- | --: |" passes; "|---||" fails because its second piece is empty.
bool isMarkdownSeparatorLine(const QString &trimmed)
{
    static const QRegularExpression dashes(QStringLiteral("^:?-{1,}:?$"));
    QString inner = trimmed;
    if (inner.startsWith(QLatin1Char('|')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char('|')))
        inner.chop(1);
    const QStringList pieces = inner.split(QLatin1Char('|'));
    return std::all_of(pieces.begin(), pieces.end(), [](const QString &piece) { return dashes.match(piece.trimmed()).hasMatch(); });
}

// The position must lie between 0 and the length of the text; pasteNodes() clamps the caret before
// calling this.
MinutesText spliced(const MinutesText &text, qsizetype at, const MinutesText &inserted)
{
    MinutesText out = text.slice(0, at);
    out.append(inserted);
    out.append(text.slice(at, text.length()));
    return out;
}

MinutesText concatenated(MinutesText head, const MinutesText &tail)
{
    head.append(tail);
    return head;
}

// Break tags and the placeholder in a cell's first block become line breaks.
void restoreCellBreaks(MinutesNode &node)
{
    static const QRegularExpression breakTag(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    // Children are visited first, so cells are found at any depth below the pasted node.
    for (MinutesNode &child : node.children)
        restoreCellBreaks(child);
    if (!node.is(minutes_node::tableCell) || node.children.empty())
        return;
    MinutesNode &first = node.children.front();
    const QString plain = first.text.plainText();
    // Text without a break mark is left exactly as it was.
    if (!plain.contains(cellBreakMark) && !breakTag.match(plain).hasMatch())
        return;
    MinutesText restored;
    // The replacement is done run by run on copies, so each piece of text keeps its own
    // formatting.
    for (MinutesTextRun run : first.text.runs()) {
        run.text.replace(breakTag, QStringLiteral("\n"));
        run.text.replace(cellBreakMark, QStringLiteral("\n"));
        restored.append(run);
    }
    first.text = restored;
}

// Needs a non-empty path; only the index on the last level changes.
MinutesPath nextTo(MinutesPath path, int by = 1)
{
    path.back() += by;
    return path;
}

// Removes a range inside one text block or across text blocks of one parent; returns the caret
// that is left. Other ranges collapse to their end.
MinutesPosition deleteRange(MinutesEditorState &state)
{
    const MinutesSelection selection = state.selection()->normalized();
    if (selection.isCollapsed())
        return selection.end;
    const MinutesDocument &document = state.document();
    const MinutesNode *first = document.nodeAt(selection.start.path);
    const MinutesNode *last = document.nodeAt(selection.end.path);
    const MinutesPath &a = selection.start.path;
    const MinutesPath &b = selection.end.path;
    // Both ends must be text blocks with the same parent. Otherwise nothing is removed and the
    // paste goes on at the end of the selection.
    if (!first || !last || a.isEmpty() || b.isEmpty() || !first->hasText() || !last->hasText() || a.first(a.size() - 1) != b.first(b.size() - 1))
        return selection.end;
    MinutesTransaction transaction;
    const MinutesText tail = last->text.slice(selection.end.offset, last->text.length());
    // The first block keeps its text before the range and takes over what follows the range in the
    // last block. Within one block, removing 2 to 4 from "abcdef" leaves "abef".
    transaction.replaceText(a, concatenated(first->text.slice(0, selection.start.offset), tail));
    // The blocks after the first one, up to and including the last, go away. For a range from [1]
    // to [3] that is two nodes starting at [2].
    if (b.back() > a.back())
        transaction.deleteNodes(nextTo(a), b.back() - a.back());
    transaction.selectionAfter = MinutesSelection { selection.start, selection.start };
    state.apply(transaction);
    return selection.start;
}

QString plainTextOf(const std::vector<MinutesNode> &nodes)
{
    QStringList lines;
    for (const MinutesNode &node : nodes) {
        if (node.hasText())
            lines.append(node.text.plainText());
        if (!node.children.empty())
            lines.append(plainTextOf(node.children));
    }
    // Blocks without text add no blank lines to the result.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

// Pastes at a collapsed caret in one undoable transaction.
void pasteNodes(MinutesEditorState &state, std::vector<MinutesNode> nodes)
{
    if (nodes.empty() || !state.selection())
        return;
    for (MinutesNode &node : nodes)
        restoreCellBreaks(node);
    // A selected range is removed by a transaction of its own. The caret's block is looked up only
    // afterwards, because applying that transaction changes the document.
    const MinutesPosition caret = deleteRange(state);
    const MinutesNode *block = state.document().nodeAt(caret.path);
    if (!block || caret.path.isEmpty())
        return;
    // The offset may lie outside the block's text, and the slices below need a position within it.
    const qsizetype at = std::clamp<qsizetype>(caret.offset, 0, block->text.length());
    MinutesTransaction transaction;

    const bool oneTextBlock = nodes.size() == 1 && nodes.front().hasText();
    // A table cell takes text only; nested items come along as lines of their own.
    if (MeetingMinutesEditorBridge::isInTable(state) || (oneTextBlock && nodes.front().children.empty())) {
        // A single text block keeps its formatting when it is inserted. Anything else that lands
        // in a table cell is reduced to plain lines.
        MinutesText inserted = oneTextBlock ? nodes.front().text : MinutesText(plainTextOf(nodes));
        if (oneTextBlock && !nodes.front().children.empty()) {
            if (!inserted.isEmpty())
                inserted.append(MinutesText(QStringLiteral("\n")));
            inserted.append(MinutesText(plainTextOf(nodes.front().children)));
        }
        if (inserted.isEmpty() || !block->hasText())
            return;
        transaction.replaceText(caret.path, spliced(block->text, at, inserted));
        // The caret ends up behind the inserted text: "xy" pasted at 3 into "abcdef" gives
        // "abcxydef" with the caret at 5.
        transaction.selectionAfter = MinutesSelection::collapsed(caret.path, at + inserted.length());
        state.apply(transaction);
        return;
    }

    const bool emptyParagraph = block->is(minutes_node::paragraph) && block->text.isEmpty();
    // Covers one block that has to stay a block of its own, such as a table, and one text block
    // with nested items that lands in an empty paragraph. In a paragraph with text, the latter
    // goes on to the code for several blocks.
    if (nodes.size() == 1 && (emptyParagraph || !oneTextBlock)) {
        MinutesPath target = caret.path;
        if (emptyParagraph) {
            transaction.insertNodes(target, nodes);
            // The insert has pushed the empty paragraph one place down, so for a target of [4] it
            // is now removed at [5].
            transaction.deleteNodes(nextTo(target));
        } else {
            target = nextTo(target);
            transaction.insertNodes(target, nodes);
        }
        MinutesPath caretPath = target;
        // For a table the caret goes into the first block of its first cell instead of onto the
        // table.
        if (nodes.front().is(minutes_node::table) && !nodes.front().children.empty())
            caretPath.append({ 0, 0 });
        transaction.selectionAfter = MinutesSelection::collapsed(caretPath, nodes.front().hasText() ? nodes.front().text.length() : 0);
        state.apply(transaction);
        return;
    }

    // Several blocks: the first joins the text before the caret, the text after the caret joins
    // the last.
    const MinutesText tail = block->hasText() ? block->text.slice(at, block->text.length()) : MinutesText();
    MinutesPath insertAt = nextTo(caret.path);
    if (emptyParagraph) {
        // The empty paragraph is deleted before the insert, so the new blocks start at its index
        // and no blank line is left in front of them.
        transaction.deleteNodes(caret.path);
        insertAt = caret.path;
    } else if (block->hasText()) {
        // The caret's block is cut at the caret even if the first pasted block has no text to join
        // to it.
        MinutesText head = block->text.slice(0, at);
        if (nodes.front().hasText()) {
            head.append(nodes.front().text);
            // Only the text joins the caret's block; the items nested under it follow it.
            std::vector<MinutesNode> nested = std::move(nodes.front().children);
            // The nested items are moved out before this, because erasing the first block would
            // destroy them. They then take its place at the front of the list.
            nodes.erase(nodes.begin());
            nodes.insert(nodes.begin(), std::make_move_iterator(nested.begin()), std::make_move_iterator(nested.end()));
        }
        transaction.replaceText(caret.path, head);
    }
    // There is still at least one node here. A single text block without children was handled
    // above, so an erased first block leaves either its nested items or further blocks.
    MinutesNode &last = nodes.back();
    // The end is worked out before the tail is added, so the caret stays between the pasted text
    // and the old text. Pasting "X" and "Y" into "abcd" at 2 gives "abX" and "Ycd" with the caret
    // after "Y".
    const MinutesPosition end { nextTo(insertAt, static_cast<int>(nodes.size()) - 1), last.hasText() ? last.text.length() : 0 };
    if (!tail.isEmpty() && last.hasText()) {
        last.text.append(tail);
    } else if (!tail.isEmpty()) {
        // When the last pasted block takes no text, the tail gets a block of its own behind it,
        // with the type and attributes of the block that was split. The children are cleared
        // because they remain with the original block.
        MinutesNode rest = *block;
        rest.children.clear();
        rest.text = tail;
        nodes.push_back(std::move(rest));
    }
    transaction.insertNodes(insertAt, std::move(nodes));
    transaction.selectionAfter = MinutesSelection { end, end };
    state.apply(transaction);
}

// The node cut to the selection where the selection ends inside its text.
MinutesNode cutToSelection(MinutesNode node, const MinutesPath &path, const MinutesSelection &selection)
{
    // Blocks without text, such as tables, are copied whole.
    if (!node.hasText())
        return node;
    // Only the first and last block of the selection are cut. A block between them matches neither
    // path and keeps its full text; one that holds both ends is cut on both sides.
    const qsizetype from = path == selection.start.path ? selection.start.offset : 0;
    const qsizetype to = path == selection.end.path ? selection.end.offset : node.text.length();
    node.text = node.text.slice(from, to);
    return node;
}

bool isAncestor(const MinutesPath &prefix, const MinutesPath &path)
{
    return prefix.size() < path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Returns the height in units of 28, the factor that estimateSectionHeight() multiplies by. Two
// rows of default height give 1 + 2 * 37 = 75, and with the gutter of 60 and the extra 0.25 about
// 5.07 units, or 142 after scaling.
double tableUnits(const MinutesNode &table)
{
    constexpr double border = 1;
    constexpr double rowHeight = 36;
    double total = border;
    const qint64 rows = table.intAttribute(minutes_attr::rowsLen).value_or(0);
    for (qint64 r = 0; r < rows; ++r) {
        double h = rowHeight;
        if (const MinutesNode *cell = minutesTableCellAt(table, 0, r)) {
            bool ok = false;
            // A stored height counts only if it reads as a finite number. It can raise a row but
            // not lower it, because the sum below takes at least the default height.
            const double stored = cell->attributes.value(QStringLiteral("height")).toString().toDouble(&ok);
            if (ok && std::isfinite(stored))
                h = stored;
        }
        total += std::max(h, rowHeight) + border;
    }
    // The handle gutter: three times twice the built-in tight inline space plus the handle.
    constexpr double gutter = 3 * (2 * 4 + 12);
    return total / 28 + 0.25 + gutter / 28;
}

double blockUnits(const MinutesNode &node, double width)
{
    if (node.is(minutes_node::table))
        return tableUnits(node);
    if (node.is(minutes_node::heading)) {
        switch (node.intAttribute(minutes_attr::level).value_or(1)) {
        case 1:
            return 1.75;
        case 2:
            return 1.55;
        case 3:
            return 1.35;
        default:
            return 1.2;
        }
    }
    // A list item counts as one line, whatever the length of its text or the number of its nested
    // items.
    if (node.isNestableList())
        return 1.15;
    const QString plain = node.text.plainText();
    if (plain.isEmpty())
        return 1.15;
    // Allows 14 of the width for each character, but at least 24 characters to a line. At a width
    // of 700 that is 50 characters, so a line of 120 takes three lines and the block 1.15 * 4 =
    // 4.6 units.
    const double perLine = std::max(std::floor(width / 14), 24.0);
    double lines = 0;
    for (const QString &line : plain.split(QLatin1Char('\n')))
        lines += line.isEmpty() ? 1 : std::ceil(static_cast<double>(line.size()) / perLine);
    return 1.15 * (1 + lines);
}

} // namespace

bool MeetingMinutesEditorBridge::shouldImportAsMeetingMinutesMarkdown(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    // The marker needs white space after it, so "#tag" or "-5" does not count as markdown.
    static const QRegularExpression blockStart(QStringLiteral("^(#{1,6}\\s|[-*+]\\s|\\d+\\.\\s)"));
    int tableRows = 0;
    bool separator = false;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (MeetingMinutesTableHint::isCommentLine(line) || line.startsWith(QLatin1String("<!-- align:")))
            return true;
        if (blockStart.match(line).hasMatch())
            return true;
        if (isMarkdownTableLine(line))
            ++tableRows;
        if (!line.isEmpty() && isMarkdownSeparatorLine(line))
            separator = true;
    }
    // Two lines between bars are enough, and a separator line with outer bars is one of them. A
    // single such line needs a separator without outer bars, such as "--- | ---". A lone "---"
    // does not make a table.
    if (tableRows >= 2 || (tableRows == 1 && separator))
        return true;
    // Math delimiters count anywhere in the text, not just at the start of a line.
    return text.contains(QLatin1String("$$")) || text.contains(QLatin1String("\\[")) || text.contains(QLatin1String("\\("));
}

void MeetingMinutesEditorBridge::pasteMarkdownAtSelection(MinutesEditorState &state, const QString &markdown)
{
    pasteNodes(state, documentNodesFromMeetingMinutesMarkdown(markdown));
}

void MeetingMinutesEditorBridge::pastePlainTextAtSelection(MinutesEditorState &state, const QString &text)
{
    std::vector<MinutesNode> paragraphs;
    for (QString piece : text.split(QLatin1Char('\n'))) {
        // Splitting at the newline leaves the carriage return of Windows line ends on each piece.
        // Blank lines stay as empty paragraphs.
        piece.remove(QLatin1Char('\r'));
        paragraphs.push_back(MinutesNode::make(minutes_node::paragraph, {}, MinutesText(piece)));
    }
    pasteNodes(state, std::move(paragraphs));
}

// Returns false without touching the state when the text is blank or there is no selection. White
// space around the text is dropped before its kind is decided.
bool MeetingMinutesEditorBridge::pasteClipboardText(MinutesEditorState &state, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !state.selection())
        return false;
    if (shouldImportAsMeetingMinutesMarkdown(trimmed))
        pasteMarkdownAtSelection(state, trimmed);
    else
        pastePlainTextAtSelection(state, trimmed);
    return true;
}

std::vector<MinutesNode> MeetingMinutesEditorBridge::selectedNodes(const MinutesEditorState &state)
{
    if (!state.selection() || state.selection()->isCollapsed())
        return {};
    const MinutesSelection selection = state.selection()->normalized();
    const MinutesDocument &document = state.document();
    const QList<MinutesPath> paths = document.pathsBetween(selection.start.path, selection.end.path);
    std::vector<MinutesNode> nodes;
    for (const MinutesPath &path : paths) {
        // A block is copied together with its children, so a selected child of a selected block
        // would appear twice if it were not skipped.
        const bool nested = std::any_of(paths.begin(), paths.end(), [&](const MinutesPath &other) { return isAncestor(other, path); });
        // A selection inside one table cell copies the cell's text, not the table.
        const MinutesNode *node = document.nodeAt(path);
        if (!nested && node)
            nodes.push_back(cutToSelection(*node, path, selection));
    }
    if (nodes.size() == 1 && (nodes.front().is(minutes_node::table) || nodes.front().is(minutes_node::tableCell))) {
        const MinutesNode *inner = document.nodeAt(selection.end.path);
        // This applies only when both ends lie in the same text block. A selection over several
        // blocks or cells keeps the table or cell as a whole.
        if (selection.start.path == selection.end.path && inner && inner->hasText())
            return { cutToSelection(*inner, selection.end.path, selection) };
    }
    return nodes;
}

QString MeetingMinutesEditorBridge::markdownOfSelection(const MinutesEditorState &state)
{
    const std::vector<MinutesNode> nodes = selectedNodes(state);
    if (nodes.empty())
        return QString();
    // The blank line that separates blocks in a document has no use at the end of a copy.
    QString markdown = markdownFromNodes(nodes);
    while (markdown.endsWith(QLatin1Char('\n')))
        markdown.chop(1);
    return markdown;
}

double MeetingMinutesEditorBridge::estimateSectionHeight(const MinutesEditorState &state, double contentWidth)
{
    constexpr double minimum = 120;
    const std::vector<MinutesNode> &blocks = state.document().blocks();
    if (blocks.empty())
        return minimum;
    double units = 0;
    for (const MinutesNode &block : blocks)
        units += blockUnits(block, contentWidth);
    // Converts the units to a height and adds a fixed 8. Ten empty paragraphs give 28 * 11.5 + 8 =
    // 330, while a single one gives about 40 and is raised to the minimum.
    return std::max(minimum, 28 * units + 8);
}

} // namespace vexo
