/*
 * Lays out, paints and selects the text of a whole table in one widget. A plain cell is a
 * QTextDocument drawn here, while a cell with a formula is a child text view whose mouse events
 * are sent back to this widget. Changes to the rows go through place, which measures the cells and
 * computes the column and row positions that painting, hit testing and link lookup read. A
 * selection is a pair of text points, anchor and cursor, and selectedSpan cuts it down to a range
 * within one cell for both painting and copying. Changes of place or selection must drop the kept
 * drawing before the repaint.
 */
#include "widgets/chat/markdown/chat_markdown_table_cells.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo {

namespace {

constexpr double kTableChromeRadius = 6;
// The frame around the cells and the lines between them.
constexpr int kTableLine = 1;

// A cell's text as a copy of its row takes it: on one line, without formula images.
[[nodiscard]] QString copiedCellText(QString text)
{
    // A text document holds this character where an inline image stands.
    text.remove(QChar::ObjectReplacementCharacter);
    // Line breaks become spaces so that the newlines selectedText puts between rows mark nothing
    // but row ends.
    text.replace(QChar::ParagraphSeparator, u' ').replace(QChar::LineSeparator, u' ').replace(u'\n', u' ');
    return text;
}

// A fully transparent selection colour in the theme counts as not set, and the selected text then
// keeps the primary text colour.
[[nodiscard]] QColor selectedTextColor(const VexoColors &c)
{
    const QColor selected = c.textSelection.toQColor();
    return selected.alpha() == 0 ? c.textPrimary.toQColor() : selected;
}

} // namespace

ChatMarkdownTableCells::ChatMarkdownTableCells(const ChatMarkdownConfig &config, bool hasHeader, QWidget *parent)
    : QWidget(parent)
    , m_line(config.tableBorder.toQColor())
    , m_header(config.tableHeaderBackground.toQColor())
    , m_background(config.tableBackground.toQColor())
    , m_hasHeader(hasHeader)
    , m_padding(int(config.tableCellPadding))
{
    setObjectName(QStringLiteral("chat-markdown-table-chrome"));
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change over a link.
    setMouseTracking(true);
    // Takes the keys that copy or select all once its text is pressed.
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Gives the widget a size before it has rows: with no columns and no rows, just the two frame
    // lines each way, 2 by 2.
    place();
}

// Defined where QTextDocument is a complete type, which destroying the cells' documents needs.
ChatMarkdownTableCells::~ChatMarkdownTableCells() = default;

// Appends the table's rows starting at from. The rows already held must be exactly the from rows
// before it, as truncate(from) leaves them; otherwise the row indexes here no longer match those
// of the table.
void ChatMarkdownTableCells::addRows(const ChatMarkdownBlock &table, size_t from, const ChatMarkdownBuildContext &context)
{
    const ChatMarkdownConfig &config = context.config;
    for (size_t row = from; row < table.rows.size(); ++row) {
        // Judged by the index in the table, so rows appended later with from above 0 never take
        // the header style.
        const bool header = table.hasHeader && row == 0;
        const ChatMarkdownTextLook look{
            .style = chatMarkdownStyleWithin(header ? config.tableHeaderCell : config.tableCell, context.enclosingStyle),
            .wrap = false};
        std::vector<Cell> cells;
        cells.reserve(table.rows[row].size());
        for (const ChatMarkdownInlines &inlines : table.rows[row]) {
            Cell cell;
            if (chatMarkdownHoldsFormula(inlines)) {
                // Typeset later: its own view, which grows when the image comes.
                cell.view = buildChatMarkdownText(inlines, look.style, context, this, false);
                // The view's size hint changes once the image is there, so the whole grid is
                // measured again and the neighbouring cells move.
                connect(cell.view, &ChatMarkdownTextView::formulaDrawn, this, [this] { place(); });
                // The cells select its text in its place in the row, and its pointer goes to them.
                cell.view->setSelectsText(false);
                cell.view->installEventFilter(this);
                // A copy takes a formula's source where its image is shown.
                QTextDocument source;
                fillChatMarkdownDocument(source, inlines, look, config);
                cell.source = source.toPlainText();
                // Qt does not show a child added to a parent that is already visible, so views
                // that come with later rows need this call.
                if (isVisible())
                    cell.view->show();
            } else {
                cell.document = std::make_unique<QTextDocument>();
                fillChatMarkdownDocument(*cell.document, inlines, look, config);
                // Rounded up, since a text 80.2 wide in a box of 80 would lose its edge to the
                // clip when painted.
                cell.natural = QSize(int(std::ceil(cell.document->idealWidth())),
                                     int(std::ceil(cell.document->size().height())));
            }
            cells.push_back(std::move(cell));
        }
        m_rows.push_back(std::move(cells));
    }
    place();
}

// Keeps the first rows rows and drops the rest; a count at or above the present one changes
// nothing.
void ChatMarkdownTableCells::truncate(size_t rows)
{
    if (rows >= m_rows.size())
        return;
    for (size_t row = rows; row < m_rows.size(); ++row) {
        // The cell holds its view as a plain pointer, so resizing m_rows would leave the view
        // alive as a child on screen. Documents go with their cells.
        for (const Cell &cell : m_rows[row])
            delete cell.view;
    }
    m_rows.resize(rows);
    // Rows built again are other text: a selection reaching into them goes.
    if ((m_anchor && size_t(m_anchor->row) >= rows) || (m_cursor && size_t(m_cursor->row) >= rows))
        setSelection(std::nullopt, std::nullopt);
    place();
}

// Finds the widest cell of each column and the tallest of each row, then adds up positions with
// one line before, between and after them. With padding 8 and natural widths of 40 and 60, the
// columns are 56 and 76 wide, start at 1 and 58, and the table is 135 wide.
void ChatMarkdownTableCells::place()
{
    m_drawing.forget();
    size_t columns = 0;
    for (const std::vector<Cell> &row : m_rows)
        columns = std::max(columns, row.size());
    // Rows may hold different numbers of cells; the longest row sets the column count, and a short
    // row simply has no cell in the last columns.
    m_columns.assign(columns, 0);
    m_rowHeights.assign(m_rows.size(), 0);
    for (size_t row = 0; row < m_rows.size(); ++row) {
        for (size_t column = 0; column < m_rows[row].size(); ++column) {
            Cell &cell = m_rows[row][column];
            // Asked again on each pass, because a view's size changes when its formula is drawn.
            if (cell.view)
                cell.natural = cell.view->sizeHint();
            m_columns[column] = std::max(m_columns[column], cell.natural.width() + 2 * m_padding);
            m_rowHeights[row] = std::max(m_rowHeights[row], cell.natural.height() + 2 * m_padding);
        }
    }
    m_columnLefts.resize(columns);
    int x = kTableLine;
    for (size_t column = 0; column < columns; ++column) {
        m_columnLefts[column] = x;
        x += m_columns[column] + kTableLine;
    }
    m_rowTops.resize(m_rows.size());
    int y = kTableLine;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        m_rowTops[row] = y;
        y += m_rowHeights[row] + kTableLine;
    }
    // The lines between cells, and the frame on both sides.
    const QSize size(columns > 0 ? x : 2 * kTableLine, m_rows.empty() ? 2 * kTableLine : y);
    // m_size has to be current before the views are placed below, because textRect mirrors within
    // it. An unchanged size skips the geometry update and the layout pass it would cause.
    if (size != m_size) {
        m_size = size;
        setFixedSize(size);
        updateGeometry();
    }
    for (size_t row = 0; row < m_rows.size(); ++row) {
        for (size_t column = 0; column < m_rows[row].size(); ++column) {
            if (ChatMarkdownTextView *view = m_rows[row][column].view)
                view->setGeometry(textRect(int(row), int(column)));
        }
    }
    update();
}

// The cell's place as laid out from left to right, before mirroring. The indexes are not checked,
// so callers must pass a cell that exists.
QRect ChatMarkdownTableCells::logicalCellRect(int row, int column) const
{
    return {m_columnLefts[size_t(column)], m_rowTops[size_t(row)], m_columns[size_t(column)], m_rowHeights[size_t(row)]};
}

// The checked form, mirrored for right-to-left layouts. A cell that does not exist gives an empty
// rectangle, which cellText uses as its bounds test.
QRect ChatMarkdownTableCells::cellRect(int row, int column) const
{
    if (row < 0 || column < 0 || size_t(row) >= m_rows.size() || size_t(column) >= m_rows[size_t(row)].size())
        return {};
    return QStyle::visualRect(layoutDirection(), QRect(QPoint(0, 0), m_size), logicalCellRect(row, column));
}

QRect ChatMarkdownTableCells::textRect(int row, int column) const
{
    const QRect cell = logicalCellRect(row, column);
    const QRect text(cell.topLeft() + QPoint(m_padding, m_padding), m_rows[size_t(row)][size_t(column)].natural);
    // At the start of its cell, as the cell's column lays it out.
    return QStyle::visualRect(layoutDirection(), QRect(QPoint(0, 0), m_size), text);
}

QString ChatMarkdownTableCells::cellText(int row, int column) const
{
    if (cellRect(row, column).isEmpty())
        return {};
    const Cell &cell = m_rows[size_t(row)][size_t(column)];
    if (cell.view)
        return cell.view->plainText();
    QString text = cell.document->toPlainText();
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Only the text's own box counts, so a point in a cell's padding or on a line finds no link. The
// point is shifted to the cell's text before the document or view is asked.
QString ChatMarkdownTableCells::linkAt(QPoint point) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        for (size_t column = 0; column < m_rows[row].size(); ++column) {
            const Cell &cell = m_rows[row][column];
            const QRect text = textRect(int(row), int(column));
            if (text.contains(point))
                return cell.view ? cell.view->linkAt(point - text.topLeft())
                                 : cell.document->documentLayout()->anchorAt(point - text.topLeft());
        }
    }
    return {};
}

bool ChatMarkdownTableCells::event(QEvent *event)
{
    // The cells' places are mirrored in the other direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
    return QWidget::event(event);
}

void ChatMarkdownTableCells::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_drawing.paint(*this, painter, event->rect(),
                    [this](QPainter &into, const QRect &dirty, bool) { drawCells(into, dirty); });
}

void ChatMarkdownTableCells::drawCells(QPainter &painter, const QRect &dirty)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, kTableChromeRadius, kTableChromeRadius);
    painter.fillPath(clip, m_background);
    painter.setClipPath(clip);
    if (m_hasHeader && !m_rows.empty())
        painter.fillRect(QRectF(0, 0, width(), m_rowTops[0] + m_rowHeights[0]), m_header);
    // Smoothed lines at whole coordinates would spread over two rows of pixels; the straight grid
    // lines are drawn without smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_line, kTableLine));
    for (size_t row = 1; row < m_rows.size(); ++row) {
        // The row's top less one is the gap place left for the line.
        const int y = m_rowTops[row] - kTableLine;
        painter.drawLine(0, y, width(), y);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (size_t column = 1; column < m_columns.size(); ++column) {
        const QRect logical(m_columnLefts[column], 0, m_columns[column], height());
        const QRect cell = QStyle::visualRect(layoutDirection(), rect(), logical);
        // In a right-to-left layout the previous column is on the right, so the line goes there.
        // QRect::right() is the last pixel inside the cell, hence the added 1.
        const int x = rtl ? cell.right() + 1 : cell.left() - 1;
        painter.drawLine(x, 0, x, height());
    }
    // The outline comes last and unclipped, so it covers the ends of the grid lines and is not cut
    // by its own shape.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_line, kTableLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, kTableChromeRadius, kTableChromeRadius);
    painter.restore();
    // The texts over the grid, each clipped to its own box as a widget of its own would be.
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const QRect band(0, m_rowTops[row], width(), m_rowHeights[row]);
        if (!band.intersects(dirty))
            continue;
        for (size_t column = 0; column < m_rows[row].size(); ++column) {
            const Cell &cell = m_rows[row][column];
            const QRect text = textRect(int(row), int(column));
            if (!text.intersects(dirty))
                continue;
            // A formula cell's view is a child widget and paints itself after this one, so only
            // the selection's background is laid under it here.
            if (!cell.document) {
                drawViewSelection(painter, int(row), int(column));
                continue;
            }
            painter.save();
            painter.setClipRect(text);
            painter.translate(text.topLeft());
            const QRectF shown(QPointF(0, 0), QSizeF(text.size()));
            if (const auto [start, end] = selectedSpan(int(row), int(column)); end > start) {
                const VexoColors &c = vexoColors(this);
                QAbstractTextDocumentLayout::PaintContext context;
                context.clip = shown;
                QAbstractTextDocumentLayout::Selection selection;
                selection.cursor = QTextCursor(cell.document.get());
                selection.cursor.setPosition(start);
                selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
                selection.format.setBackground(c.backgroundSelection.toQColor());
                selection.format.setForeground(selectedTextColor(c));
                context.selections.append(selection);
                cell.document->documentLayout()->draw(&painter, context);
            } else {
                cell.document->drawContents(&painter, shown);
            }
            painter.restore();
        }
    }
}

// Lets selection and hit testing treat both kinds of cell alike. The cell must exist.
const QTextDocument *ChatMarkdownTableCells::documentOf(int row, int column) const
{
    const Cell &cell = m_rows[size_t(row)][size_t(column)];
    return cell.view ? &cell.view->document() : cell.document.get();
}

// characterCount includes the document's closing paragraph mark: a cell with abc reports 4 and has
// length 3, an empty one reports 1 and has length 0.
int ChatMarkdownTableCells::textLength(int row, int column) const
{
    return std::max(0, documentOf(row, column)->characterCount() - 1);
}

ChatMarkdownTableCells::TextPoint ChatMarkdownTableCells::textEnd() const
{
    // Walks up from the last row past rows without cells. The decrement sits in the condition
    // because the index is unsigned and could not go below 0.
    for (size_t row = m_rows.size(); row-- > 0;) {
        if (!m_rows[row].empty()) {
            const int column = int(m_rows[row].size()) - 1;
            return {int(row), column, textLength(int(row), column)};
        }
    }
    return {};
}

// Maps a point to the nearest text position, even from outside the table: above it gives the start
// of the text, below it the end. In between it picks the row, then the cell nearest sideways, then
// the offset in that cell.
ChatMarkdownTableCells::TextPoint ChatMarkdownTableCells::textPointNear(QPointF at) const
{
    if (m_rows.empty() || at.y() < 0)
        return textStart();
    if (at.y() >= height())
        return textEnd();
    size_t row = 0;
    // A line between rows belongs to the row below it: with row 1 starting at 38, a point at 37 is
    // already in row 1.
    while (row + 1 < m_rows.size() && at.y() >= m_rowTops[row + 1] - kTableLine)
        ++row;
    if (m_rows[row].empty())
        return {int(row), 0, 0};
    // The cell under the point, else the nearest one in the row as it is shown.
    int column = 0;
    int nearest = std::numeric_limits<int>::max();
    for (size_t c = 0; c < m_rows[row].size(); ++c) {
        // Widened by one line so that the gap between columns has distance 0 to a cell. On equal
        // distances the lower column wins.
        const QRect cell = cellRect(int(row), int(c)).adjusted(0, 0, kTableLine, 0);
        const int distance = at.x() < cell.left() ? cell.left() - int(at.x())
                             : at.x() > cell.right() ? int(at.x()) - cell.right() : 0;
        if (distance < nearest) {
            nearest = distance;
            column = int(c);
        }
    }
    const QRect text = textRect(int(row), column);
    const QPointF inText = at - QPointF(text.topLeft());
    const int length = textLength(int(row), column);
    const QTextDocument *document = documentOf(int(row), column);
    // Stays 0 for a point in the padding above the text.
    int offset = 0;
    if (inText.y() >= document->size().height())
        offset = length; // below a shorter cell's text, as below its last line
    else if (inText.y() >= 0)
        offset = std::clamp(document->documentLayout()->hitTest(inText, Qt::FuzzyHit), 0, length);
    return {int(row), column, offset};
}

// The part of the selection inside one cell, as start and end offsets; equal offsets mean nothing
// is selected there. If the selection runs from offset 3 of a 10-character cell to offset 2 of the
// next, the first cell gives 3 to 10 and the second 0 to 2. The order of anchor and cursor does
// not matter, so a drag backwards works the same.
std::pair<int, int> ChatMarkdownTableCells::selectedSpan(int row, int column) const
{
    if (!m_anchor || !m_cursor || *m_anchor == *m_cursor)
        return {0, 0};
    const TextPoint first = std::min(*m_anchor, *m_cursor);
    const TextPoint last = std::max(*m_anchor, *m_cursor);
    const TextPoint cellStart{row, column, 0};
    const TextPoint cellEnd{row, column, textLength(row, column)};
    if (cellEnd < first || last < cellStart)
        return {0, 0};
    return {std::max(first, cellStart).offset, std::min(last, cellEnd).offset};
}

// The one place where anchor and cursor change, so the repaint is decided here. Equal points are a
// bare caret position: they are kept as the start of a drag but select nothing. The old state is
// read before the members are overwritten, because a selection that vanishes must be repainted as
// well.
void ChatMarkdownTableCells::setSelection(std::optional<TextPoint> anchor, std::optional<TextPoint> cursor)
{
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    const bool wasShown = hasSelectedText();
    m_anchor = anchor;
    m_cursor = cursor;
    if (!wasShown && !hasSelectedText())
        return; // a press that moved nothing: the drawing stays
    m_drawing.forget();
    update();
}

// Fills the background behind the selected text of a formula cell, line by line, using the layout
// of the view's document.
void ChatMarkdownTableCells::drawViewSelection(QPainter &painter, int row, int column) const
{
    const auto [start, end] = selectedSpan(row, column);
    if (end <= start)
        return;
    const QTextDocument &document = *documentOf(row, column);
    const QRect text = textRect(row, column);
    const QColor background = vexoColors(this).backgroundSelection.toQColor();
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QPointF origin = QPointF(text.topLeft()) + document.documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // Line positions count from the start of their block, so the selection is shifted by
            // the block's position. For a selection of 12 to 20, a block at 10 and a line of 6
            // characters from 0, the line is filled from 2 to 6.
            const int from = std::max(start - block.position(), line.textStart());
            const int to = std::min(end - block.position(), line.textStart() + line.textLength());
            if (to <= from)
                continue;
            // In right-to-left text the later character lies further left, so the rectangle uses
            // the smaller x and the absolute width.
            const qreal a = line.cursorToX(from);
            const qreal b = line.cursorToX(to);
            painter.fillRect(QRectF(origin.x() + std::min(a, b), origin.y() + line.y(), std::abs(b - a), line.height()), background);
        }
    }
}

// The anchor sits at one end of the table's text and only the cursor follows the point, so
// repeated calls with a moving point grow or shrink the same selection.
void ChatMarkdownTableCells::selectTextUpTo(bool fromStart, QPointF at)
{
    setSelection(fromStart ? textStart() : textEnd(), textPointNear(at));
}

void ChatMarkdownTableCells::selectWholeText()
{
    setSelection(textStart(), textEnd());
}

void ChatMarkdownTableCells::clearSelectedText()
{
    // Ends a running drag too; otherwise the next mouse move would go on with it.
    m_dragging = false;
    setSelection(std::nullopt, std::nullopt);
}

// Six numbers, row, column and offset of the anchor and then of the cursor, in the order
// restoreSelection reads them. Empty when nothing is selected.
QVariant ChatMarkdownTableCells::selectionState() const
{
    if (!hasSelectedText())
        return {};
    return QVariantList{m_anchor->row, m_anchor->column, m_anchor->offset, m_cursor->row, m_cursor->column, m_cursor->offset};
}

void ChatMarkdownTableCells::restoreSelection(const QVariant &state)
{
    const QVariantList ends = state.toList();
    // An empty state turns into an empty list and ends here, leaving the present selection alone.
    if (ends.size() != 6)
        return;
    const auto point = [&ends](int at) { return TextPoint{ends[at].toInt(), ends[at + 1].toInt(), ends[at + 2].toInt()}; };
    const TextPoint anchor = point(0);
    const TextPoint cursor = point(3);
    // The same table built again; a place it no longer has is not taken.
    const auto holds = [this](const TextPoint &p) {
        return p.row >= 0 && p.row < int(m_rows.size()) && p.column >= 0 && p.column < int(m_rows[size_t(p.row)].size())
            && p.offset >= 0 && p.offset <= textLength(p.row, p.column);
    };
    if (holds(anchor) && holds(cursor))
        setSelection(anchor, cursor);
}

bool ChatMarkdownTableCells::hasSelectedText() const
{
    return m_anchor && m_cursor && *m_anchor != *m_cursor;
}

// Joins cells with tabs and rows with newlines, so the copied text keeps the table's shape.
QString ChatMarkdownTableCells::selectedText() const
{
    if (!hasSelectedText())
        return {};
    const TextPoint first = std::min(*m_anchor, *m_cursor);
    const TextPoint last = std::max(*m_anchor, *m_cursor);
    QStringList rows;
    for (int row = first.row; row <= last.row; ++row) {
        QStringList cells;
        // Only the first and last rows can be cut short. From column 1 of row 0 to column 0 of row
        // 2, this takes row 0 from column 1 on, all of row 1, and the first cell of row 2.
        const int from = row == first.row ? first.column : 0;
        const int to = row == last.row ? last.column : int(m_rows[size_t(row)].size()) - 1;
        for (int column = from; column <= to; ++column) {
            const auto [start, end] = selectedSpan(row, column);
            const Cell &cell = m_rows[size_t(row)][size_t(column)];
            // A formula cell selected in full gives its source text. One selected in part gives
            // the characters of its document, where images are left out.
            if (cell.view && start == 0 && end == textLength(row, column)) {
                cells.append(copiedCellText(cell.source));
                continue;
            }
            // QTextCursor takes a document that is not const; this cursor only moves and reads, so
            // the text does not change.
            QTextCursor cursor(const_cast<QTextDocument *>(documentOf(row, column)));
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cells.append(copiedCellText(cursor.selectedText()));
        }
        rows.append(cells.join(u'\t'));
    }
    return rows.join(u'\n');
}

void ChatMarkdownTableCells::mousePressEvent(QMouseEvent *event)
{
    // Told of every button before the others are passed on, so that press and release are both
    // seen by m_linkPress.
    m_linkPress.press(*event, linkAt(event->position().toPoint()));
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on a link may still become a drag; the link opens on a release that selected nothing.
    m_dragging = true;
    // Anchor and cursor start at the same point, which drops an earlier selection and gives the
    // drag its fixed end.
    const TextPoint at = textPointNear(event->position());
    setSelection(at, at);
}

void ChatMarkdownTableCells::mouseReleaseEvent(QMouseEvent *event)
{
    // Any selected text at the release counts, so a word selected by a double click on a link does
    // not open the link either.
    const bool dragged = hasSelectedText();
    m_dragging = false;
    const QString link = m_linkPress.release(*event, linkAt(event->position().toPoint()));
    if (!link.isEmpty() && !dragged)
        emit linkActivated(link);
    else if (event->button() != Qt::LeftButton)
        QWidget::mouseReleaseEvent(event);
}

void ChatMarkdownTableCells::mouseMoveEvent(QMouseEvent *event)
{
    // Runs for moves without a button too, so the cursor changes while hovering.
    setCursor(ChatMarkdownLinkPress::cursorOver(linkAt(event->position().toPoint())));
    // The anchor can be gone in the middle of a drag, when truncate removed the rows it was in;
    // the drag then selects nothing more.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || !m_anchor) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The anchor stays and the cursor end follows the pointer. The scroll area is looked up two
    // parents above, since the direct parent is its viewport.
    setSelection(m_anchor, textPointNear(event->position()));
    // A wide table scrolls sideways under a drag that reaches past its shown part.
    if (auto *scroll = parentWidget() ? qobject_cast<QScrollArea *>(parentWidget()->parentWidget()) : nullptr)
        scroll->ensureVisible(int(event->position().x()), int(event->position().y()), 16, 0);
}

// Selects the run of letters and digits around the point, within one cell. In see foo-bar, a hit
// at offset 5 moves the start back to 4 and the end on to 7, which selects foo. With no letter or
// digit on either side, both ends stay together and nothing is selected.
void ChatMarkdownTableCells::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Moves made before the button is released must not replace the word with a dragged selection.
    m_dragging = false;
    TextPoint start = textPointNear(event->position());
    TextPoint end = start;
    const QString text = documentOf(start.row, start.column)->toPlainText();
    while (start.offset > 0 && start.offset <= text.size() && text.at(start.offset - 1).isLetterOrNumber())
        --start.offset;
    while (end.offset < text.size() && text.at(end.offset).isLetterOrNumber())
        ++end.offset;
    setSelection(start, end);
}

// Copy with nothing selected goes to the base class, which ignores the key, so a parent widget can
// still handle it.
void ChatMarkdownTableCells::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && hasSelectedText())
        QApplication::clipboard()->setText(selectedText());
    else if (event->matches(QKeySequence::SelectAll))
        selectWholeText();
    else
        QWidget::keyPressEvent(event);
}

// Hands the mouse events of the formula views to this widget, so presses, drags and links work the
// same over both kinds of cell.
bool ChatMarkdownTableCells::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // mapToParent gives this widget's coordinates only for a direct child.
        if (!view || view->parentWidget() != this)
            break;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The position moves into the table's coordinates while the global one stays: with a view
        // at 59, 9, a press at 3, 4 inside it arrives as 62, 13.
        QMouseEvent mapped(mouse->type(), view->mapToParent(mouse->position()), mouse->globalPosition(), mouse->button(),
                           mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
        QApplication::sendEvent(this, &mapped);
        // sendEvent has returned by now, so the cursor mouseMoveEvent chose for a link is already
        // set and can be copied to the view under the pointer.
        view->setCursor(cursor());
        // Keeps the view from handling the same event a second time.
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vexo
