/*
 * Turns keys, clicks and clipboard text into edits of the minutes, with typing and structural
 * commands taking different routes. Typing changes the QTextDocument and the binding carries it
 * into the state; list, table and paste commands change the state, and the binding redraws the
 * text. Each key press is offered to undo and redo, then tables, then Enter, then list nesting,
 * and last to QTextEdit. The row and column handles are no widgets: their rectangles are computed
 * from the caret's cell whenever they are painted or clicked.
 */
#include "widgets/minutes/minutes_rich_text_edit.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/meeting_minutes_editor_debug_log.h"
#include "services/minutes/meeting_minutes_merged_undo_redo.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <cmath>

namespace vexo {

namespace {

using Bridge = MeetingMinutesEditorBridge;

// Accepts the platform's redo shortcut as well as Ctrl+Y and Ctrl+Shift+Z. Masking the modifiers
// drops bits such as the keypad flag, which would otherwise spoil the exact comparison.
bool isRedoKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return event->matches(QKeySequence::Redo) || (event->key() == Qt::Key_Y && mods == Qt::ControlModifier)
        || (event->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

bool isUndoKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // The exact match leaves Ctrl+Shift+Z to redo, although undo is tested first.
    return event->key() == Qt::Key_Z && mods == Qt::ControlModifier;
}

// Start and end on the same path is not enough, since a caret or a range within one paragraph has
// that too; the node there must be a table.
bool isWholeTableSelection(const MinutesEditorState &state)
{
    const std::optional<MinutesSelection> &selection = state.selection();
    if (!selection || selection->start.path != selection->end.path)
        return false;
    const MinutesNode *node = state.document().nodeAt(selection->start.path);
    return node && node->is(minutes_node::table);
}

// Replaces the selected table by an empty paragraph in one undoable step.
void deleteSelectedTable(MinutesEditorState &state)
{
    // The state must hold a whole-table selection here, as it is read without a check. The path is
    // copied because applying the transaction changes that selection. With the table at [2], the
    // paragraph goes in at [2] and the caret lands at its start.
    const MinutesPath path = state.selection()->start.path;
    MinutesTransaction transaction;
    transaction.deleteNodes(path);
    transaction.insertNodes(path, { MinutesNode::make(minutes_node::paragraph) });
    transaction.selectionAfter = MinutesSelection::collapsed(path, 0);
    state.apply(transaction);
}

void selectWholeTable(MinutesEditorState &state, const MinutesPath &tablePath)
{
    // Offsets 0 and 1 on the table's path are the form the binding reads as every cell selected.
    state.setSelection(MinutesSelection { { tablePath, 0 }, { tablePath, 1 } });
}

} // namespace

MinutesRichTextEdit::MinutesRichTextEdit(MinutesEditorState &state, MeetingMinutesMergedUndoRedo &history,
    MinutesTextDocumentStyle style, QWidget *parent)
    : QTextEdit(parent)
    , m_history(history)
    , m_style(std::move(style))
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps Tab as a key press for nesting and cell moves instead of a focus change.
    setTabChangesFocus(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Without a margin the document's height is that of its content alone.
    document()->setDocumentMargin(0);
    // The binding draws the state's document in its constructor, so the widget is set up before
    // it.
    m_binding = new MinutesEditorBinding(state, *this, m_style, this);
    connect(m_binding, &MinutesEditorBinding::rerendered, viewport(), qOverload<>(&QWidget::update));
    // The handles follow the caret's cell, so a caret move has to repaint the whole viewport and
    // not just the text near the caret.
    connect(this, &QTextEdit::cursorPositionChanged, viewport(), qOverload<>(&QWidget::update));
}

MinutesRichTextEdit::~MinutesRichTextEdit() = default;

void MinutesRichTextEdit::setTextStyle(const MinutesTextDocumentStyle &style)
{
    // Both copies must change together: this one colours the handles and styles the text after a
    // heading, the binding's one draws the document.
    m_style = style;
    m_binding->setStyle(style);
}

int MinutesRichTextEdit::contentHeight() const
{
    // Rounded up, so a height of 100.2 asks for 101 pixels and the last line is not cut.
    return static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
}

int MinutesRichTextEdit::heightForContent() const
{
    const QMargins frame = contentsMargins();
    const QMargins viewportFrame = viewportMargins();
    // Adds what lies between the widget's edge and the text: content of 101 with 2 pixels of
    // contents margin above and below and no viewport margins gives 105.
    return contentHeight() + frame.top() + frame.bottom() + viewportFrame.top() + viewportFrame.bottom();
}

void MinutesRichTextEdit::keyPressEvent(QKeyEvent *event)
{
    MinutesEditorState &editor = state();
    if (isUndoKey(event)) {
        // Goes to the shared history, since the QTextEdit's own undo is switched off by the
        // binding.
        m_history.undo();
        return event->accept();
    }
    if (isRedoKey(event)) {
        m_history.redo();
        return event->accept();
    }
    // Tables come before the list keys below, so that Tab inside a table moves between cells and
    // does not nest a list item.
    if (handleTableKey(event) || handleEnter(event))
        return event->accept();
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        // Taken also when nothing can be nested: Tab never leaves the editor.
        if (Bridge::canIndent(editor))
            Bridge::indent(editor);
        return event->accept();
    }
    if (event->key() == Qt::Key_Backtab) {
        if (Bridge::canOutdent(editor))
            Bridge::outdent(editor);
        return event->accept();
    }
    // What is left, such as plain characters, edits the document, and the binding reads the change
    // from there.
    QTextEdit::keyPressEvent(event);
}

bool MinutesRichTextEdit::handleTableKey(QKeyEvent *event)
{
    MinutesEditorState &editor = state();
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // Tested before the caret's table, because erasing through the cursor would empty the cells
    // and leave the table standing.
    if (erase && isWholeTableSelection(editor)) {
        deleteSelectedTable(editor);
        return true;
    }
    QTextCursor cursor = textCursor();
    QTextTable *table = cursor.currentTable();
    if (table && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        moveToCell(event->key() == Qt::Key_Tab ? 1 : -1);
        return true;
    }
    // The first press selects the caret's table; with the table already selected, the key falls
    // through and QTextEdit selects the whole text.
    if (table && event->matches(QKeySequence::SelectAll) && !isWholeTableSelection(editor)) {
        if (const std::optional<MeetingMinutesTableContext> context = Bridge::tableContext(editor))
            selectWholeTable(editor, context->tablePath);
        return true;
    }
    // Backspace right after a table, or Delete right before one, selects it first.
    if (erase && !table && !cursor.hasSelection()) {
        const bool back = event->key() == Qt::Key_Backspace;
        // Only a caret at the very edge of its block can touch a table. Elsewhere the key erases a
        // character as usual.
        if ((back && cursor.atBlockStart()) || (!back && cursor.atBlockEnd())) {
            QTextCursor beside(document());
            // Looks one position across the block's edge: Backspace at position 40 probes 39. At
            // position 0 the probe is -1 and the range test drops it.
            const int probe = back ? cursor.position() - 1 : cursor.position() + 1;
            if (probe >= 0 && probe < document()->characterCount()) {
                beside.setPosition(probe);
                if (beside.currentTable()) {
                    const std::optional<MinutesPosition> at
                        = MinutesTextDocumentAdapter::minutesPosition(*document(), m_binding->reading(), probe);
                    if (at && !at->path.isEmpty()) {
                        // Only selects; a second press then meets the whole-table case at the top
                        // and deletes it.
                        selectWholeTable(editor, { at->path.first() });
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

bool MinutesRichTextEdit::handleEnter(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    QTextCursor cursor = textCursor();
    // A cell keeps one block: Enter starts a new line inside it.
    if (cursor.currentTable() || (event->modifiers() & Qt::ShiftModifier)) {
        cursor.insertText(QString(QChar::LineSeparator));
        return true;
    }
    const QTextBlock block = cursor.block();
    if (QTextList *list = block.textList(); list && block.text().isEmpty()) {
        // Enter on an empty item moves it out one level, or out of the list.
        MinutesEditorState &editor = state();
        // Outdenting goes through the state and redraws. The other branch edits the document
        // directly and reaches the state through the binding.
        if (Bridge::canOutdent(editor)) {
            Bridge::outdent(editor);
        } else {
            list->remove(block);
            // Read after the removal, when the format no longer refers to the list; an earlier
            // copy would put the block back into it. QTextList::remove gives the block the list's
            // indent, hence the reset to 0.
            QTextBlockFormat plain = block.blockFormat();
            plain.setIndent(0);
            plain.setMarker(QTextBlockFormat::MarkerType::NoMarker);
            cursor.setBlockFormat(plain);
        }
        return true;
    }
    // Only at the heading's end. Enter in its middle is left to QTextEdit, which splits the block.
    if (block.blockFormat().headingLevel() > 0 && cursor.atBlockEnd()) {
        // A heading is followed by body text, held by the list item or quote that holds the heading.
        QTextBlockFormat paragraph;
        paragraph.setProperty(MinutesTextDocumentAdapter::kindProperty, QString(minutes_node::paragraph));
        paragraph.setBottomMargin(4);
        paragraph = MinutesTextDocumentAdapter::heldAs(block.blockFormat(), paragraph);
        QTextCharFormat body;
        body.setFont(m_style.body);
        body.setForeground(m_style.text);
        cursor.insertBlock(paragraph, body);
        setTextCursor(cursor);
        return true;
    }
    return false;
}

void MinutesRichTextEdit::moveToCell(int step)
{
    QTextCursor cursor = textCursor();
    QTextTable *table = cursor.currentTable();
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(cursor);
    // Cells are numbered row by row. With 3 columns, a step of 1 from row 1, column 2 gives 1 * 3
    // + 2 + 1 = 6, which is row 2, column 0.
    int index = cell.row() * table->columns() + cell.column() + step;
    if (index >= table->rows() * table->columns()) {
        // Tab in the last cell adds a row, as a table in any editor does.
        if (const std::optional<MeetingMinutesTableContext> context = Bridge::tableContext(state())) {
            Bridge::insertRowAt(state(), context->tablePath, table->rows());
            // The table is fetched again, since inserting the row through the state redraws the
            // document and the old pointer may no longer be valid.
            if (QTextTable *grown = textCursor().currentTable()) {
                QTextCursor next = grown->cellAt(grown->rows() - 1, 0).firstCursorPosition();
                setTextCursor(next);
            }
        }
        return;
    }
    // Backtab in the first cell gives -1 and so stays in that cell.
    index = std::max(index, 0);
    const QTextTableCell target = table->cellAt(index / table->columns(), index % table->columns());
    QTextCursor next = target.firstCursorPosition();
    // Selects the cell's content, so that typing replaces it.
    next.setPosition(target.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    setTextCursor(next);
}

// Gives a cell's rectangle in viewport coordinates, for the table that holds the caret. It joins
// the rectangles of the cell's first and last block and widens them by the padding, so a padding
// of 6 adds 7 pixels on each side. With no table or an index past its end the result is an empty
// rectangle.
QRect MinutesRichTextEdit::cellRect(int row, int column) const
{
    QTextTable *table = textCursor().currentTable();
    if (!table || row >= table->rows() || column >= table->columns())
        return {};
    const QTextTableCell cell = table->cellAt(row, column);
    QRectF rect = document()->documentLayout()->blockBoundingRect(document()->findBlock(cell.firstPosition()));
    const QTextBlock last = document()->findBlock(cell.lastPosition());
    rect = rect.united(document()->documentLayout()->blockBoundingRect(last));
    const double pad = m_style.cellPadding + 1;
    rect.adjust(-pad, -pad, pad, pad);
    return rect.toAlignedRect().translated(0, -verticalScrollBar()->value());
}

QRect MinutesRichTextEdit::rowHandleRect() const
{
    QTextTable *table = textCursor().currentTable();
    if (!table || !hasFocus())
        return {};
    const QTextTableCell cell = table->cellAt(textCursor());
    const QRect first = cellRect(cell.row(), 0);
    // The strip stands left of the table, level with the caret's row. For a first cell at left 30,
    // top 100 and height 30 it is x 16, y 104, 8 wide and 22 high, which leaves 6 pixels before
    // the cell. Low rows still get a height of 8.
    return QRect(first.left() - 14, first.top() + 4, 8, std::max(8, first.height() - 8));
}

QRect MinutesRichTextEdit::columnHandleRect() const
{
    QTextTable *table = textCursor().currentTable();
    if (!table || !hasFocus())
        return {};
    const QTextTableCell cell = table->cellAt(textCursor());
    const QRect top = cellRect(0, cell.column());
    // The same strip laid flat above the table: a top cell at left 30, top 100 and width 120 gives
    // x 34, y 86, 112 wide and 8 high.
    return QRect(top.left() + 4, top.top() - 14, std::max(8, top.width() - 8), 8);
}

std::unique_ptr<QMenu> MinutesRichTextEdit::tableLineMenu(bool row)
{
    const std::optional<MeetingMinutesTableContext> context = Bridge::tableContext(state());
    if (!context)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    MinutesEditorState *editor = &state();
    // Path and index are copied into the entries, so they act on the line the menu was built for
    // even if the caret moves while it is open.
    const MinutesPath table = context->tablePath;
    const int index = static_cast<int>(row ? context->row : context->column);
    // Entries are worded in the window's language, also when it switches while the menu is open.
    const auto add = [&](QString (S::*label)() const, std::function<void()> run) {
        QAction *action = addWindowTextAction(menu.get(), [label](const S &s) { return (s.*label)(); });
        connect(action, &QAction::triggered, this, [run = std::move(run), row] {
            MeetingMinutesEditorDebugLog::runGuarded(QStringLiteral("table handle onPress axis=") + (row ? QStringLiteral("row") : QStringLiteral("column")), run);
        });
        return action;
    };
    const MinutesNode *tableNode = editor->document().nodeAt(table);
    if (row) {
        add(&S::meetingMinutesTableInsertAbove, [=] { Bridge::insertRowAt(*editor, table, index); });
        // Inserting puts the new line at the given index: for row 2, above means index 2 and below
        // means index 3.
        add(&S::meetingMinutesTableInsertBelow, [=] { Bridge::insertRowAt(*editor, table, index + 1); });
        add(&S::meetingMinutesTableDeleteRow, [=] { Bridge::deleteRowAt(*editor, table, index); });
        add(&S::meetingMinutesTableClearContents, [=] { Bridge::clearTableLine(*editor, table, index, MeetingMinutesTableAxis::row); });
        // Only the first row can be a header, so the entry is left out for others. Its wording
        // follows the header's state when the menu is built.
        if (index == 0) {
            const bool on = Bridge::headerRowEnabled(*tableNode);
            add(on ? &S::meetingMinutesTableRemoveHeaderRow : &S::meetingMinutesTableHeaderRow,
                [=] { Bridge::toggleHeaderRowForTable(*editor, table); });
        }
    } else {
        add(&S::meetingMinutesTableInsertLeft, [=] { Bridge::insertColumnAt(*editor, table, index); });
        add(&S::meetingMinutesTableInsertRight, [=] { Bridge::insertColumnAt(*editor, table, index + 1); });
        add(&S::meetingMinutesTableDeleteColumn, [=] { Bridge::deleteColumnAt(*editor, table, index); });
        add(&S::meetingMinutesTableClearContents, [=] { Bridge::clearTableLine(*editor, table, index, MeetingMinutesTableAxis::column); });
        if (index == 0) {
            const bool on = Bridge::headerColumnEnabled(*tableNode);
            add(on ? &S::meetingMinutesTableRemoveHeaderColumn : &S::meetingMinutesTableHeaderColumn,
                [=] { Bridge::toggleHeaderColumnForTable(*editor, table); });
        }
    }
    return menu;
}

void MinutesRichTextEdit::openTableMenu(bool row, const QPoint &at)
{
    std::unique_ptr<QMenu> menu = tableLineMenu(row);
    if (!menu)
        return;
    MeetingMinutesEditorDebugLog::tableHandle(QStringLiteral("open menu axis=") + (row ? QStringLiteral("row") : QStringLiteral("column")));
    // The menu lives until it closes; the handle stays responsive meanwhile.
    QMenu *shown = menu.release();
    // Once released, the menu is owned by its parent widget and deletes itself on closing. popup
    // returns at once, so a menu still held by the unique_ptr would be destroyed on return.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(viewport()->mapToGlobal(at));
    emit tableMenuShown(shown);
}

void MinutesRichTextEdit::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // A press on a handle opens its menu and does not move the caret.
    for (const bool row : { true, false }) {
        // Three pixels of slack on each side make the 8-pixel strip 14 pixels across for the
        // pointer.
        const QRect handle = (row ? rowHandleRect() : columnHandleRect()).adjusted(-3, -3, 3, 3);
        if (handle.isValid() && handle.contains(at)) {
            MeetingMinutesEditorDebugLog::tableHandle(QStringLiteral("pointerDown axis=") + (row ? QStringLiteral("row") : QStringLiteral("column")) + QStringLiteral(" active=true"));
            openTableMenu(row, at);
            return event->accept();
        }
    }
    QTextEdit::mousePressEvent(event);
}

void MinutesRichTextEdit::wheelEvent(QWheelEvent *event)
{
    // The dialog body scrolls; the section never does.
    event->ignore();
}

void MinutesRichTextEdit::scrollContentsBy(int, int)
{
    // The section is always as tall as its content, so there is nothing to scroll.
    viewport()->update();
}

void MinutesRichTextEdit::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // Opened only after the base class has finished, because a widget takes one active painter at
    // a time. Bars and handles therefore lie over the text.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    paintMinutesQuoteBars(painter, *document(), m_style, verticalScrollBar()->value());
    for (const QRect &handle : { rowHandleRect(), columnHandleRect() }) {
        if (!handle.isValid())
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.tableBorder);
        painter.drawRoundedRect(handle, 3, 3);
    }
}

bool MinutesRichTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Content that offers no text, such as a bare image, is refused.
    return source && source->hasText();
}

void MinutesRichTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Leaves before anything is removed, so pasting blank text does not cost the user the
    // selection.
    if (!source || !source->hasText() || source->text().trimmed().isEmpty())
        return;
    MeetingMinutesEditorDebugLog::runGuarded(QStringLiteral("paste"), [&] {
        QTextCursor cursor = textCursor();
        // A range goes first, as typed deletion; the paste then lands at the caret.
        if (cursor.hasSelection() && !isWholeTableSelection(state()))
            cursor.removeSelectedText();
        else if (isWholeTableSelection(state()))
            deleteSelectedTable(state());
        // The removal above has already reached the state through the binding or directly, so the
        // state's selection is up to date when the text goes in.
        Bridge::pasteClipboardText(state(), source->text());
    });
}

QMimeData *MinutesRichTextEdit::createMimeDataFromSelection() const
{
    auto *data = new QMimeData; // handed to the caller, as QTextEdit requires
    // The selection is taken from the state and copied as Markdown in plain text, in place of the
    // rich text QTextEdit would supply. With nothing to copy, the returned object simply has no
    // text.
    const QString markdown = Bridge::markdownOfSelection(state());
    if (!markdown.isEmpty())
        data->setText(markdown);
    return data;
}

} // namespace vexo
