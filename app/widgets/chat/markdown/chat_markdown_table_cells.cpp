#include "widgets/chat/markdown/chat_markdown_table_cells.h"

#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr double kTableChromeRadius = 6;
// The frame around the cells and the lines between them.
constexpr int kTableLine = 1;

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
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    place();
}

ChatMarkdownTableCells::~ChatMarkdownTableCells() = default;

void ChatMarkdownTableCells::addRows(const ChatMarkdownBlock &table, size_t from, const ChatMarkdownBuildContext &context)
{
    const ChatMarkdownConfig &config = context.config;
    for (size_t row = from; row < table.rows.size(); ++row) {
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
                connect(cell.view, &ChatMarkdownTextView::formulaDrawn, this, [this] { place(); });
                if (isVisible())
                    cell.view->show();
            } else {
                cell.document = std::make_unique<QTextDocument>();
                fillChatMarkdownDocument(*cell.document, inlines, look, config);
                cell.natural = QSize(int(std::ceil(cell.document->idealWidth())),
                                     int(std::ceil(cell.document->size().height())));
            }
            cells.push_back(std::move(cell));
        }
        m_rows.push_back(std::move(cells));
    }
    place();
}

void ChatMarkdownTableCells::truncate(size_t rows)
{
    if (rows >= m_rows.size())
        return;
    for (size_t row = rows; row < m_rows.size(); ++row) {
        for (const Cell &cell : m_rows[row])
            delete cell.view;
    }
    m_rows.resize(rows);
    place();
}

void ChatMarkdownTableCells::place()
{
    m_drawing.forget();
    size_t columns = 0;
    for (const std::vector<Cell> &row : m_rows)
        columns = std::max(columns, row.size());
    m_columns.assign(columns, 0);
    m_rowHeights.assign(m_rows.size(), 0);
    for (size_t row = 0; row < m_rows.size(); ++row) {
        for (size_t column = 0; column < m_rows[row].size(); ++column) {
            Cell &cell = m_rows[row][column];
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

QRect ChatMarkdownTableCells::logicalCellRect(int row, int column) const
{
    return {m_columnLefts[size_t(column)], m_rowTops[size_t(row)], m_columns[size_t(column)], m_rowHeights[size_t(row)]};
}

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

QString ChatMarkdownTableCells::linkAt(QPoint point) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        for (size_t column = 0; column < m_rows[row].size(); ++column) {
            const Cell &cell = m_rows[row][column];
            const QRect text = textRect(int(row), int(column));
            if (cell.document && text.contains(point))
                return cell.document->documentLayout()->anchorAt(point - text.topLeft());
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
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, kTableChromeRadius, kTableChromeRadius);
    painter.fillPath(clip, m_background);
    painter.setClipPath(clip);
    if (m_hasHeader && !m_rows.empty())
        painter.fillRect(QRectF(0, 0, width(), m_rowTops[0] + m_rowHeights[0]), m_header);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_line, kTableLine));
    for (size_t row = 1; row < m_rows.size(); ++row) {
        const int y = m_rowTops[row] - kTableLine;
        painter.drawLine(0, y, width(), y);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (size_t column = 1; column < m_columns.size(); ++column) {
        const QRect logical(m_columnLefts[column], 0, m_columns[column], height());
        const QRect cell = QStyle::visualRect(layoutDirection(), rect(), logical);
        const int x = rtl ? cell.right() + 1 : cell.left() - 1;
        painter.drawLine(x, 0, x, height());
    }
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
            if (!cell.document || !text.intersects(dirty))
                continue;
            painter.save();
            painter.setClipRect(text);
            painter.translate(text.topLeft());
            cell.document->drawContents(&painter, QRectF(QPointF(0, 0), QSizeF(text.size())));
            painter.restore();
        }
    }
}

void ChatMarkdownTableCells::mousePressEvent(QMouseEvent *event)
{
    if (!m_linkPress.press(*event, linkAt(event->position().toPoint())))
        QWidget::mousePressEvent(event);
}

void ChatMarkdownTableCells::mouseReleaseEvent(QMouseEvent *event)
{
    if (const QString link = m_linkPress.release(*event, linkAt(event->position().toPoint())); !link.isEmpty())
        emit linkActivated(link);
    else
        QWidget::mouseReleaseEvent(event);
}

void ChatMarkdownTableCells::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(ChatMarkdownLinkPress::cursorOver(linkAt(event->position().toPoint())));
    QWidget::mouseMoveEvent(event);
}

} // namespace vexo
