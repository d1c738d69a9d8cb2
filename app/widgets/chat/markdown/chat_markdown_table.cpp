/*
 * Shows a table by putting all its cells in one child widget at natural size, inside a scroll area
 * whose own bars stay hidden. A thin scrollbar below is driven by the hidden horizontal bar and
 * appears while the cells are wider than the viewport. Resizes and range changes both end in
 * syncOverflow, which keeps m_hasOverflow current for sizeHint. While a reply streams in, grow
 * swaps the changed rows and fits the height again.
 */
#include "widgets/chat/markdown/chat_markdown_table.h"

#include "services/chat/render/chat_markdown_table_metrics.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_thin_scrollbar.h"
#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_table_cells.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexo {

ChatMarkdownTable::ChatMarkdownTable(const ChatMarkdownBlock &table, const ChatMarkdownBuildContext &context,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-markdown-table"));
    const ChatMarkdownConfig &config = context.config;
    // Created without a parent; setWidget below hands ownership to the scroll area.
    m_chrome = new ChatMarkdownTableCells(config, table.hasHeader, nullptr);
    if (context.onLink)
        connect(m_chrome, &ChatMarkdownTableCells::linkActivated, this, context.onLink);
    m_chrome->addRows(table, 0, context);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(vexoSpace(parent).inlineTight()));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("chat_markdown_table_scroll"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not resize the cells to its viewport, or there would be nothing to
    // scroll.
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
    // The range also changes when the cells alone grow, as after new rows, where this widget may
    // get no resize event.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ChatMarkdownTable::syncOverflow);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setSizePolicy(policy);
}

void ChatMarkdownTable::fitCells()
{
    m_chrome->adjustSize();
    m_scroll->setFixedHeight(m_chrome->sizeHint().height());
}

bool ChatMarkdownTable::grow(const ChatMarkdownBlock &was, const ChatMarkdownBlock &now, const ChatMarkdownBuildContext &context)
{
    // All checks come before the first change, so a false return leaves the table as it was. The
    // row count check makes sure that was really describes the rows held here.
    if (was.hasHeader != now.hasHeader || was.rows.empty() || now.rows.size() < was.rows.size()
        || was.rows.front() != now.rows.front() || m_chrome->rowCount() != was.rows.size())
        return false;
    // Row 0 was compared above. If was has 3 rows, now has 4 and row 2 differs, same stops at 2:
    // rows 0 and 1 stay, rows 2 and 3 are built.
    size_t same = 1;
    while (same < was.rows.size() && was.rows[same] == now.rows[same])
        ++same;
    m_chrome->truncate(same);
    m_chrome->addRows(now, same, context);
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
    // Cells 500 wide in a viewport of 320 give an extent of 180; narrower cells give 0, not a
    // negative number.
    const double extent = std::max(0, m_chrome->width() - m_scroll->viewport()->width());
    const bool overflow = chatMarkdownTableOverflows(extent);
    // Stops here when nothing flipped, since updateGeometry can bring a new layout and another
    // resize that leads back here.
    if (overflow == m_hasOverflow)
        return;
    m_hasOverflow = overflow;
    m_scrollbar->setVisible(overflow);
    updateGeometry();
}

} // namespace vexo
