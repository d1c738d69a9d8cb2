#include "widgets/chat/markdown/chat_markdown_table.h"

#include "services/chat/render/chat_markdown_table_metrics.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_thin_scrollbar.h"
#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr double kTableChromeRadius = 6;

// The cells in a grid, their inner lines, the header background and the rounded frame.
class ChatMarkdownTableChrome : public QWidget
{
public:
    ChatMarkdownTableChrome(const ChatMarkdownConfig &config, bool hasHeader, QWidget *parent)
        : QWidget(parent)
        , m_line(config.tableBorder.toQColor())
        , m_header(config.tableHeaderBackground.toQColor())
        , m_background(config.tableBackground.toQColor())
        , m_hasHeader(hasHeader)
    {
        setObjectName(QStringLiteral("chat-markdown-table-chrome"));
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(1, 1, 1, 1);
        m_grid->setSpacing(1);
        m_grid->setSizeConstraint(QLayout::SetFixedSize);
    }

    QGridLayout *grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(frame, kTableChromeRadius, kTableChromeRadius);
        painter.fillPath(clip, m_background);
        painter.setClipPath(clip);
        if (m_hasHeader && m_grid->rowCount() > 0) {
            const QRect first = m_grid->cellRect(0, 0);
            painter.fillRect(QRectF(0, 0, width(), first.bottom() + 1), m_header);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(m_line, 1));
        for (int row = 1; row < m_grid->rowCount(); ++row) {
            const int y = m_grid->cellRect(row, 0).top() - 1;
            painter.drawLine(0, y, width(), y);
        }
        // The grid's cell rectangles are logical; a right-to-left table shows them mirrored.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int column = 1; column < m_grid->columnCount(); ++column) {
            const QRect cell = QStyle::visualRect(layoutDirection(), rect(), m_grid->cellRect(0, column));
            const int x = rtl ? cell.right() + 1 : cell.left() - 1;
            painter.drawLine(x, 0, x, height());
        }
        painter.setClipping(false);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, kTableChromeRadius, kTableChromeRadius);
    }

private:
    QGridLayout *m_grid;
    QColor m_line, m_header, m_background;
    bool m_hasHeader;
};

QWidget *buildTableCell(const ChatMarkdownInlines &inlines, const VexoTextStyle &style, const ChatMarkdownBuildContext &context,
                   int padding, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(buildChatMarkdownText(inlines, style, context, cell, false), 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
    return cell;
}

} // namespace

ChatMarkdownTable::ChatMarkdownTable(const ChatMarkdownBlock &table, const ChatMarkdownBuildContext &context,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-markdown-table"));
    const ChatMarkdownConfig &config = context.config;
    m_chrome = new ChatMarkdownTableChrome(config, table.hasHeader, nullptr);
    for (size_t row = 0; row < table.rows.size(); ++row)
        addRow(table, row, context);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(vexoSpace(parent).inlineTight()));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("chat_markdown_table_scroll"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setWidget(m_chrome);
    makeChatMarkdownScrollSeeThrough(*m_scroll);
    fitCells();
    layout->addWidget(m_scroll);

    const VexoColorScheme scheme = VexoThemeScope::of(parent) ? VexoThemeScope::of(parent)->theme().colorScheme
                                                                : VexoThemeData{}.colorScheme;
    const bool dark = scheme.brightness == VexoBrightness::dark;
    m_scrollbar = new VexoThinScrollbar(m_scroll->horizontalScrollBar(),
                                        { .trackHeight = vexoSpace(parent).insetControl(),
                                          .thumbHeight = vexoSpace(parent).stackRelated(),
                                          .minThumbWidth = vexoSpace(parent).regionDefault(),
                                          .thumbColor = scheme.onSurface.withAlpha(dark ? 0.3 : 0.1).toQColor() },
                                        this);
    m_scrollbar->setObjectName(QStringLiteral("chat_markdown_table_scrollbar"));
    m_scrollbar->hide();
    layout->addWidget(m_scrollbar);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ChatMarkdownTable::syncOverflow);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setSizePolicy(policy);
}

void ChatMarkdownTable::addRow(const ChatMarkdownBlock &table, size_t row, const ChatMarkdownBuildContext &context)
{
    const ChatMarkdownConfig &config = context.config;
    const bool header = table.hasHeader && row == 0;
    const VexoTextStyle style = chatMarkdownStyleWithin(header ? config.tableHeaderCell : config.tableCell, context.enclosingStyle);
    auto *grid = static_cast<ChatMarkdownTableChrome *>(m_chrome)->grid();
    std::vector<QWidget *> cells;
    for (size_t column = 0; column < table.rows[row].size(); ++column) {
        QWidget *cell = buildTableCell(table.rows[row][column], style, context, int(config.tableCellPadding), m_chrome);
        grid->addWidget(cell, int(row), int(column));
        if (m_chrome->isVisible())
            cell->show();
        cells.push_back(cell);
    }
    m_cells.push_back(std::move(cells));
}

void ChatMarkdownTable::fitCells()
{
    m_chrome->adjustSize();
    m_scroll->setFixedHeight(m_chrome->sizeHint().height());
}

bool ChatMarkdownTable::grow(const ChatMarkdownBlock &was, const ChatMarkdownBlock &now, const ChatMarkdownBuildContext &context)
{
    if (was.hasHeader != now.hasHeader || was.rows.empty() || now.rows.size() < was.rows.size()
        || was.rows.front() != now.rows.front() || m_cells.size() != was.rows.size())
        return false;
    size_t same = 1;
    while (same < was.rows.size() && was.rows[same] == now.rows[same])
        ++same;
    for (size_t row = same; row < m_cells.size(); ++row)
        qDeleteAll(m_cells[row]);
    m_cells.resize(same);
    for (size_t row = same; row < now.rows.size(); ++row)
        addRow(now, row, context);
    fitCells();
    updateGeometry();
    return true;
}

QSize ChatMarkdownTable::sizeHint() const
{
    const int bar = m_hasOverflow ? m_scrollbar->height() + layout()->spacing() : 0;
    return {m_chrome->sizeHint().width(), m_chrome->sizeHint().height() + bar};
}

QSize ChatMarkdownTable::minimumSizeHint() const
{
    // Never widens what measures the reply; it scrolls inside the width it gets.
    return {0, sizeHint().height()};
}

void ChatMarkdownTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncOverflow();
}

void ChatMarkdownTable::syncOverflow()
{
    const double extent = std::max(0, m_chrome->width() - m_scroll->viewport()->width());
    const bool overflow = chatMarkdownTableOverflows(extent);
    if (overflow == m_hasOverflow)
        return;
    m_hasOverflow = overflow;
    m_scrollbar->setVisible(overflow);
    updateGeometry();
}

} // namespace vexo
