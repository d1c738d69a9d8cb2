/*
 * Carries changes both ways between a QTextEdit and the editor state. An edit in the document is
 * read back, compared with the previous reading and applied to the state as a small transaction; a
 * transaction from elsewhere redraws the whole document. Two flags stop the echo: m_applying while
 * the binding writes to the state, m_rendering while it writes to the QTextEdit. Positions are
 * translated through m_reading, so it must match the document before a selection is mapped in
 * either direction.
 */
#include "widgets/minutes/minutes_editor_binding.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>

namespace vexo {

namespace {

// The table whose every cell the cursor selects, or null.
QTextTable *wholeTableOf(const QTextCursor &cursor)
{
    QTextTable *table = cursor.currentTable();
    if (!table || !cursor.hasComplexSelection())
        return nullptr;
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    // The selection must start at cell (0, 0) and span every row and column: in a 3 by 2 table
    // that is 3 rows and 2 columns. Two of the three rows are an ordinary selection.
    cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    return firstRow == 0 && firstColumn == 0 && rows == table->rows() && columns == table->columns() ? table : nullptr;
}

std::optional<int> topLevelIndexOfTable(const MinutesTextDocumentReading &reading, const QTextDocument &document, const QTextTable &table)
{
    const QTextBlock first = document.findBlock(table.cellAt(0, 0).firstPosition());
    const auto place = reading.placeByBlock.constFind(first.blockNumber());
    if (place == reading.placeByBlock.cend() || place->path.isEmpty())
        return std::nullopt;
    // The first path element is the index of the top-level block that holds the cell.
    return place->path.first();
}

} // namespace

MinutesEditorBinding::MinutesEditorBinding(MinutesEditorState &state, QTextEdit &edit, MinutesTextDocumentStyle style, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_edit(edit)
    , m_style(std::move(style))
{
    // The state keeps the history; a second one in the QTextEdit would undo text without the
    // state's transactions.
    m_edit.setUndoRedoEnabled(false);
    // The connection is to the document the QTextEdit has now, so that document must stay in place
    // for the binding to hear edits.
    connect(m_edit.document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_rendering)
            syncFromDocument();
    });
    connect(&m_edit, &QTextEdit::cursorPositionChanged, this, [this] { syncSelectionFromCursor(); });
    connect(&m_edit, &QTextEdit::selectionChanged, this, [this] { syncSelectionFromCursor(); });
    connect(&m_state, &MinutesEditorState::transactionApplied, this, [this] {
        if (!m_applying)
            rerender();
    });
    connect(&m_state, &MinutesEditorState::selectionChanged, this, [this] {
        if (!m_applying && !m_rendering)
            applyStateSelection();
    });
    rerender();
}

void MinutesEditorBinding::setStyle(const MinutesTextDocumentStyle &style)
{
    m_style = style;
    rerender();
}

void MinutesEditorBinding::rerender()
{
    m_rendering = true;
    MinutesTextDocumentAdapter::render(m_state.document(), *m_edit.document(), m_style);
    // Read back at once, because later edits are compared with what the document yields, which
    // need not equal the state's own blocks. The selection below also needs this reading to find
    // its positions.
    m_reading = MinutesTextDocumentAdapter::read(*m_edit.document());
    m_readRevision = m_edit.document()->revision();
    applyStateSelection();
    m_rendering = false;
    emit rerendered();
}

MinutesTransaction MinutesEditorBinding::transactionFor(const MinutesDocument &next) const
{
    const std::vector<MinutesNode> &before = m_reading.document.blocks();
    const std::vector<MinutesNode> &after = next.blocks();
    MinutesTransaction transaction;
    // Block indexes found by comparing two readings are valid in the state only if the state has
    // as many blocks as the earlier reading.
    const int modelCount = static_cast<int>(m_state.document().blocks().size());
    if (modelCount != static_cast<int>(before.size())) {
        // The drawing did not match the state block for block: take the whole document.
        if (modelCount > 0)
            transaction.deleteNodes({ 0 }, modelCount);
        if (!after.empty())
            transaction.insertNodes({ 0 }, after);
        return transaction;
    }
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    // The suffix stops where the prefix ended, so no block is counted twice. From [A, A] to [A, A,
    // A] the prefix is 2 and the suffix 0, which leaves one block to insert at index 2.
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
        && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const int removed = static_cast<int>(before.size() - prefix - suffix);
    const int added = static_cast<int>(after.size() - prefix - suffix);
    const int at = static_cast<int>(prefix);
    if (removed == 1 && added == 1) {
        const MinutesNode &a = before[prefix];
        const MinutesNode &b = after[prefix];
        // One block with only its text changed becomes a text replacement instead of a delete and
        // insert: [A, B, C] to [A, B2, C] has prefix 1 and suffix 1, so the text at index 1 is
        // replaced.
        if (a.type == b.type && a.attributes == b.attributes && a.children == b.children) {
            transaction.replaceText({ at }, b.text);
            return transaction;
        }
    }
    if (removed > 0)
        transaction.deleteNodes({ at }, removed);
    if (added > 0)
        transaction.insertNodes({ at }, std::vector<MinutesNode>(after.begin() + at, after.begin() + at + added));
    return transaction;
}

void MinutesEditorBinding::syncFromDocument()
{
    MinutesTextDocumentReading next = MinutesTextDocumentAdapter::read(*m_edit.document());
    // Must run before m_reading is overwritten, as it compares against the old reading; the cursor
    // is mapped after, as it needs the new one.
    MinutesTransaction transaction = transactionFor(next.document);
    m_reading = std::move(next);
    m_readRevision = m_edit.document()->revision();
    const std::optional<MinutesSelection> selection = selectionOfCursor();
    m_applying = true;
    if (!transaction.isEmpty()) {
        transaction.selectionAfter = selection;
        m_state.apply(transaction);
    }
    // Also covers an edit that left the blocks equal, where no transaction carries the selection.
    m_state.setSelection(selection);
    m_applying = false;
}

std::optional<MinutesSelection> MinutesEditorBinding::selectionOfCursor() const
{
    const QTextCursor cursor = m_edit.textCursor();
    if (QTextTable *table = wholeTableOf(cursor)) {
        // A whole table is written as offsets 0 to 1 on the table's own path, not as positions in
        // its cells. applyStateSelection turns the same form back into a cell selection.
        if (const std::optional<int> index = topLevelIndexOfTable(m_reading, *m_edit.document(), *table))
            return MinutesSelection { { { *index }, 0 }, { { *index }, 1 } };
    }
    const QTextDocument &document = *m_edit.document();
    const std::optional<MinutesPosition> anchor = MinutesTextDocumentAdapter::minutesPosition(document, m_reading, cursor.anchor());
    const std::optional<MinutesPosition> position = MinutesTextDocumentAdapter::minutesPosition(document, m_reading, cursor.position());
    if (!anchor || !position)
        return std::nullopt;
    return MinutesSelection { *anchor, *position };
}

void MinutesEditorBinding::syncSelectionFromCursor()
{
    // Mid-edit the cursor may already point into text the reading has not seen yet.
    if (m_rendering || m_applying || m_edit.document()->revision() != m_readRevision)
        return;
    m_applying = true;
    m_state.setSelection(selectionOfCursor());
    m_applying = false;
}

void MinutesEditorBinding::applyStateSelection()
{
    // rerender calls this with the flag already set, so the earlier value is restored rather than
    // cleared.
    const bool wasRendering = m_rendering;
    m_rendering = true;
    QTextCursor cursor = m_edit.textCursor();
    const std::optional<MinutesSelection> &selection = m_state.selection();
    const MinutesNode *node = selection ? m_state.document().nodeAt(selection->start.path) : nullptr;
    if (!selection) {
        cursor.clearSelection();
    } else if (node && node->is(minutes_node::table) && selection->start.path == selection->end.path) {
        // The whole table: every cell selected.
        const QTextBlock first = [&] {
            const std::optional<int> at = MinutesTextDocumentAdapter::documentPosition(*m_edit.document(), m_reading, selection->start);
            return m_edit.document()->findBlock(at.value_or(0));
        }();
        QTextCursor inTable(first);
        // If the mapped block lies in no table, the cursor keeps its place.
        if (QTextTable *table = inTable.currentTable()) {
            cursor.setPosition(table->cellAt(0, 0).firstPosition());
            // Anchor in the first cell and position in the last make Qt select the full rectangle
            // of cells.
            cursor.setPosition(table->cellAt(table->rows() - 1, table->columns() - 1).lastPosition(), QTextCursor::KeepAnchor);
        }
    } else {
        const std::optional<int> anchor = MinutesTextDocumentAdapter::documentPosition(*m_edit.document(), m_reading, selection->start);
        const std::optional<int> position = MinutesTextDocumentAdapter::documentPosition(*m_edit.document(), m_reading, selection->end);
        if (anchor && position) {
            cursor.setPosition(*anchor);
            cursor.setPosition(*position, QTextCursor::KeepAnchor);
        }
    }
    // Set under m_rendering, so the cursor signals this raises are not written back to the state.
    m_edit.setTextCursor(cursor);
    m_rendering = wasRendering;
}

} // namespace vexo
