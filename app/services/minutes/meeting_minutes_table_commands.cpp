// The table commands of MeetingMinutesEditorBridge: inserting a table, adding and removing rows
// and columns, clearing a line and switching the header row and column.
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include "services/minutes/meeting_minutes_editor_debug_log.h"
#include "services/minutes/minutes_table_node.h"

#include <algorithm>

namespace vexo {

namespace {

// Writes a path for the debug log, for example [4,2,0].
QString pathText(const MinutesPath &path)
{
    QStringList parts;
    for (int index : path)
        parts.append(QString::number(index));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Gives null, with a log entry, for an empty path, a path without a node or a node of another
// type. The result points into the state's document, so callers finish reading it before they
// apply a transaction.
const MinutesNode *resolveTable(const MinutesEditorState &state, const MinutesPath &path, const char *command)
{
    const MinutesNode *node = path.isEmpty() ? nullptr : state.document().nodeAt(path);
    if (node && node->is(minutes_node::table))
        return node;
    MeetingMinutesEditorDebugLog::tableAction(
        QLatin1String(command) + QStringLiteral(": table node not found path=") + pathText(path));
    return nullptr;
}

MinutesNode emptyCell(int row, int column)
{
    MinutesNode cell = MinutesNode::make(minutes_node::tableCell,
        { { minutes_attr::rowPosition, row }, { minutes_attr::colPosition, column } });
    // The empty paragraph gives the caret a block to stand in; insertTable relies on it when it
    // builds the path of the first cell.
    cell.children.push_back(MinutesNode::make(minutes_node::paragraph));
    return cell;
}

// A copy of the table with rows x columns cells laid out row by row; source(row, column) gives
// the cell that lands there (its positions are rewritten) or null for a new empty one.
template<typename Source>
MinutesNode rebuiltTable(const MinutesNode &table, int rows, int columns, Source source)
{
    // Copying the whole node keeps the table's other attributes, such as its header flags; only
    // the cells and the two lengths are replaced.
    MinutesNode out = table;
    out.children.clear();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const MinutesNode *from = source(r, c);
            MinutesNode cell = from ? *from : emptyCell(r, c);
            // A copied cell still carries its old position, which is wrong once a row or column
            // before it was added or removed.
            cell.attributes.insert(minutes_attr::rowPosition, r);
            cell.attributes.insert(minutes_attr::colPosition, c);
            out.children.push_back(std::move(cell));
        }
    }
    // replaceTable reads these lengths back to clamp the caret and to notice a table without
    // cells, so they must match the cells laid out above.
    out.attributes.insert(minutes_attr::rowsLen, rows);
    out.attributes.insert(minutes_attr::colsLen, columns);
    return out;
}

int rowsOf(const MinutesNode &table)
{
    // A table without the attribute counts as having no rows.
    return static_cast<int>(table.intAttribute(minutes_attr::rowsLen).value_or(0));
}

int columnsOf(const MinutesNode &table)
{
    return static_cast<int>(table.intAttribute(minutes_attr::colsLen).value_or(0));
}

// A caret at the start of the cell's first block, or at the table when the cell is empty.
MinutesSelection caretInCell(const MinutesPath &tablePath, const MinutesNode &table, int row, int column)
{
    // Cells are found by their position attributes, not by their index among the children. A match
    // at child 3 of table [4] gives [4,3,0]; a cell without blocks gives [4,3], and the table's
    // own path is used only when no cell has that position.
    for (int i = 0; i < static_cast<int>(table.children.size()); ++i) {
        const MinutesNode &cell = table.children[static_cast<size_t>(i)];
        if (cell.intAttribute(minutes_attr::rowPosition) == row && cell.intAttribute(minutes_attr::colPosition) == column) {
            MinutesPath path = tablePath;
            path.append(i);
            if (!cell.children.empty())
                path.append(0);
            return MinutesSelection::collapsed(path, 0);
        }
    }
    return MinutesSelection::collapsed(tablePath, 0);
}

// Replaces the table in one undoable step. The caret stays in the cell it was in, moved by the
// change, or goes to the nearest remaining cell; a table left without cells goes away.
void replaceTable(MinutesEditorState &state, const MinutesPath &tablePath, MinutesNode table, int rowShift, int columnShift)
{
    // Read before the transaction is applied, while the selection still refers to the old table.
    const std::optional<MeetingMinutesTableContext> context = MeetingMinutesEditorBridge::tableContext(state);
    MinutesTransaction transaction;
    transaction.deleteNodes(tablePath);
    const int rows = rowsOf(table);
    const int columns = columnsOf(table);
    if (rows == 0 || columns == 0) {
        // Deleting the last row or column ends here. A paragraph takes the table's place, so the
        // caret has a block at the same path.
        transaction.insertNodes(tablePath, { MinutesNode::make(minutes_node::paragraph) });
        transaction.selectionAfter = MinutesSelection::collapsed(tablePath, 0);
    } else {
        if (context && context->tablePath == tablePath) {
            // Clamping covers deletion at the edge: with the caret in row 2 of three rows,
            // deleting row 2 gives a shift of 0, and row 2 is clamped to the new last row, 1.
            const int row = std::clamp(static_cast<int>(context->row) + rowShift, 0, rows - 1);
            const int column = std::clamp(static_cast<int>(context->column) + columnShift, 0, columns - 1);
            // The caret is looked up in the new table, so this has to come before the table is
            // moved into the transaction below.
            transaction.selectionAfter = caretInCell(tablePath, table, row, column);
        } else {
            transaction.selectionAfter = state.selection();
        }
        transaction.insertNodes(tablePath, { std::move(table) });
    }
    state.apply(transaction);
}

// Tells how far the caret's row or column moves: by when it lies at or after index, else 0. A
// caret outside this table gives 0 as well.
int caretShift(const MinutesEditorState &state, const MinutesPath &tablePath, bool rows, int index, int by)
{
    const std::optional<MeetingMinutesTableContext> context = MeetingMinutesEditorBridge::tableContext(state);
    if (!context || context->tablePath != tablePath)
        return 0;
    const qint64 at = rows ? context->row : context->column;
    return at >= index ? by : 0;
}

void setHeaderFlag(MinutesEditorState &state, const MinutesPath &tablePath, QLatin1StringView flag, bool value)
{
    const MinutesNode *table = state.document().nodeAt(tablePath);
    if (!table)
        return;
    MinutesTransaction transaction;
    transaction.updateAttributes(tablePath, { { flag, value } });
    for (int i = 0; i < static_cast<int>(table->children.size()); ++i) {
        const MinutesNode &cell = table->children[static_cast<size_t>(i)];
        if (!cell.is(minutes_node::tableCell))
            continue;
        // Toggling either header overwrites both background colours of a cell with an empty
        // QVariant. Cells with neither attribute are left out of the transaction.
        if (cell.attributes.contains(minutes_attr::rowBackgroundColor) || cell.attributes.contains(minutes_attr::colBackgroundColor)) {
            MinutesPath path = tablePath;
            path.append(i);
            transaction.updateAttributes(path, { { minutes_attr::rowBackgroundColor, QVariant() }, { minutes_attr::colBackgroundColor, QVariant() } });
        }
    }
    // No nodes are added or removed, so the selection's paths still hold. The flag and the cell
    // changes go into one transaction and are applied together.
    transaction.selectionAfter = state.selection();
    state.apply(transaction);
}

} // namespace

void MeetingMinutesEditorBridge::insertRowAt(MinutesEditorState &state, const MinutesPath &tablePath, int index)
{
    const MinutesNode *table = resolveTable(state, tablePath, "insertRowAt");
    if (!table)
        return;
    const int rows = rowsOf(*table);
    // An index equal to the row count appends a row; values outside the range are pulled to the
    // nearest end.
    index = std::clamp(index, 0, rows);
    MinutesNode rebuilt = rebuiltTable(*table, rows + 1, columnsOf(*table), [&](int r, int c) -> const MinutesNode * {
        // With two rows and index 1, new row 0 comes from old row 0, row 1 is empty and row 2
        // comes from old row 1. minutesTableCellAt takes the column before the row.
        return r == index ? nullptr : minutesTableCellAt(*table, c, r < index ? r : r - 1);
    });
    // A caret in the row at index moves down with its text, since the new row goes in above it.
    const int shift = caretShift(state, tablePath, true, index, 1);
    replaceTable(state, tablePath, std::move(rebuilt), shift, 0);
}

void MeetingMinutesEditorBridge::insertColumnAt(MinutesEditorState &state, const MinutesPath &tablePath, int index)
{
    const MinutesNode *table = resolveTable(state, tablePath, "insertColumnAt");
    if (!table)
        return;
    const int columns = columnsOf(*table);
    index = std::clamp(index, 0, columns);
    MinutesNode rebuilt = rebuiltTable(*table, rowsOf(*table), columns + 1, [&](int r, int c) -> const MinutesNode * {
        // Columns before the new one keep their number, and those after it are read one to the
        // left.
        return c == index ? nullptr : minutesTableCellAt(*table, c < index ? c : c - 1, r);
    });
    const int shift = caretShift(state, tablePath, false, index, 1);
    replaceTable(state, tablePath, std::move(rebuilt), 0, shift);
}

void MeetingMinutesEditorBridge::deleteRowAt(MinutesEditorState &state, const MinutesPath &tablePath, int index)
{
    const MinutesNode *table = resolveTable(state, tablePath, "deleteRowAt");
    // Unlike insertion, an index out of range does nothing: clamping it would delete a row that
    // was not asked for.
    if (!table || index < 0 || index >= rowsOf(*table))
        return;
    MinutesNode rebuilt = rebuiltTable(*table, rowsOf(*table) - 1, columnsOf(*table), [&](int r, int c) {
        // Rows from index on are read one further down: deleting row 1 of three builds new row 1
        // from old row 2. For the only row the result has no cells, and replaceTable puts a
        // paragraph there.
        return minutesTableCellAt(*table, c, r < index ? r : r + 1);
    });
    // Only carets below the deleted row move up, hence index + 1. A caret in the deleted row keeps
    // its number and so lands in the row that followed.
    const int shift = caretShift(state, tablePath, true, index + 1, -1);
    replaceTable(state, tablePath, std::move(rebuilt), shift, 0);
}

void MeetingMinutesEditorBridge::deleteColumnAt(MinutesEditorState &state, const MinutesPath &tablePath, int index)
{
    const MinutesNode *table = resolveTable(state, tablePath, "deleteColumnAt");
    if (!table || index < 0 || index >= columnsOf(*table))
        return;
    MinutesNode rebuilt = rebuiltTable(*table, rowsOf(*table), columnsOf(*table) - 1, [&](int r, int c) {
        return minutesTableCellAt(*table, c < index ? c : c + 1, r);
    });
    // As with rows, a caret in the deleted column stays at that number, in the column that moved
    // into its place.
    const int shift = caretShift(state, tablePath, false, index + 1, -1);
    replaceTable(state, tablePath, std::move(rebuilt), 0, shift);
}

// Empties the cells of one row or column but keeps the cells themselves, so the table's size is
// unchanged. All edits are gathered in one transaction and applied at the end.
void MeetingMinutesEditorBridge::clearTableLine(MinutesEditorState &state, const MinutesPath &tablePath, int index, MeetingMinutesTableAxis axis)
{
    const MinutesNode *table = resolveTable(state, tablePath, "clearTableLine");
    if (!table)
        return;
    MinutesTransaction transaction;
    for (int i = 0; i < static_cast<int>(table->children.size()); ++i) {
        const MinutesNode &cell = table->children[static_cast<size_t>(i)];
        const bool onLine = axis == MeetingMinutesTableAxis::row
            ? cell.intAttribute(minutes_attr::rowPosition).value_or(0) == index
            : cell.intAttribute(minutes_attr::colPosition).value_or(0) == index;
        if (!cell.is(minutes_node::tableCell) || !onLine)
            continue;
        MinutesPath cellPath = tablePath;
        cellPath.append(i);
        MinutesPath first = cellPath;
        first.append(0);
        if (cell.children.empty()) {
            transaction.insertNodes(first, { MinutesNode::make(minutes_node::paragraph) });
            continue;
        }
        // Only the text is replaced, so the first block keeps its type, and a block that is
        // already empty adds no step.
        if (!cell.children.front().text.isEmpty())
            transaction.replaceText(first, MinutesText());
        if (cell.children.size() > 1) {
            MinutesPath rest = cellPath;
            rest.append(1);
            // For a cell with three blocks this deletes two, starting at block 1.
            transaction.deleteNodes(rest, static_cast<int>(cell.children.size()) - 1);
        }
    }
    // A caret in a removed block moves to the start of its cell's remaining one.
    std::optional<MinutesSelection> selection = state.selection();
    if (selection) {
        for (MinutesPosition *end : { &selection->start, &selection->end }) {
            // The length test picks paths that reach at least to a block inside a cell. For table
            // [4], an end at [4,3,2] with offset 5 is cut to three parts and becomes [4,3,0] with
            // offset 0.
            if (end->path.size() > tablePath.size() + 1 && end->path.mid(0, tablePath.size()) == tablePath) {
                end->path = end->path.mid(0, tablePath.size() + 2);
                end->path.back() = 0;
                end->offset = 0;
            }
        }
    }
    transaction.selectionAfter = selection;
    state.apply(transaction);
}

void MeetingMinutesEditorBridge::toggleHeaderRowForTable(MinutesEditorState &state, const MinutesPath &tablePath)
{
    // The node is checked here because setHeaderFlag tests only that it exists. A wrong path is
    // ignored without a log entry.
    if (const MinutesNode *table = state.document().nodeAt(tablePath); table && table->is(minutes_node::table))
        setHeaderFlag(state, tablePath, minutes_attr::headerRow, !headerRowEnabled(*table));
}

void MeetingMinutesEditorBridge::toggleHeaderColumnForTable(MinutesEditorState &state, const MinutesPath &tablePath)
{
    if (const MinutesNode *table = state.document().nodeAt(tablePath); table && table->is(minutes_node::table))
        setHeaderFlag(state, tablePath, minutes_attr::headerColumn, !headerColumnEnabled(*table));
}

// Puts a new table of two by two cells with a header row at the caret, and the caret in its first
// cell. Depending on the caret's block, the table goes after it, replaces it, goes before it or
// splits it.
void MeetingMinutesEditorBridge::insertTable(MinutesEditorState &state)
{
    // A table is not placed inside another one.
    if (isInTable(state))
        return;
    const MinutesDocument &document = state.document();
    if (!state.selection()) {
        if (document.isEmpty())
            return;
        const int last = static_cast<int>(document.blocks().size()) - 1;
        // Without a selection the table goes to the end of the document: the caret is first set
        // behind the last top-level block's text.
        state.setSelection(MinutesSelection::collapsed({ last }, document.blocks().back().text.length()));
    } else if (!state.selection()->isCollapsed()) {
        // Selected text is kept; the table goes in at the end of the selection.
        const MinutesPosition end = state.selection()->normalized().end;
        state.setSelection(MinutesSelection { end, end });
    }
    const MinutesPosition caret = state.selection()->end;
    const MinutesNode *block = document.nodeAt(caret.path);
    if (!block || caret.path.isEmpty())
        return;

    MinutesNode table = rebuiltTable(MinutesNode::make(minutes_node::table), 2, 2, [](int, int) { return nullptr; });
    table.attributes.insert(minutes_attr::headerRow, true);
    MinutesPath tablePath = caret.path;
    MinutesTransaction transaction;
    // A block that holds no text cannot be split, so the table follows it.
    if (!block->hasText()) {
        tablePath.back() += 1;
        transaction.insertNodes(tablePath, { std::move(table) });
    } else if (block->text.isEmpty()) {
        MinutesPath emptyAfter = caret.path;
        emptyAfter.back() += 1;
        transaction.insertNodes(tablePath, { std::move(table) });
        // The insertion has pushed the empty block one place on: with the block at [3], the table
        // takes [3] and the block to delete is at [4].
        transaction.deleteNodes(emptyAfter);
    } else if (caret.offset <= 0) {
        transaction.insertNodes(tablePath, { std::move(table) });
    } else {
        // Splits the block: with "Agenda" at [2] and the caret at offset 3, "Age" stays at [2],
        // the table goes to [3] and "nda" to [4].
        const qsizetype at = std::min(caret.offset, block->text.length());
        const MinutesText tail = block->text.slice(at, block->text.length());
        transaction.replaceText(caret.path, block->text.slice(0, at));
        tablePath.back() += 1;
        std::vector<MinutesNode> inserted { std::move(table) };
        // With the caret at the end of the text there is no tail, and no empty block is added
        // after the table.
        if (!tail.isEmpty()) {
            MinutesNode rest = *block;
            // The tail copies the block's type and attributes, but nested children stay with the
            // first half; keeping them here would duplicate them.
            rest.children.clear();
            rest.text = tail;
            inserted.push_back(std::move(rest));
        }
        transaction.insertNodes(tablePath, std::move(inserted));
    }
    MinutesPath firstCell = tablePath;
    // The two zeros are the first cell and the paragraph that emptyCell put into it.
    firstCell.append({ 0, 0 });
    transaction.selectionAfter = MinutesSelection::collapsed(firstCell, 0);
    state.apply(transaction);
}

} // namespace vexo
