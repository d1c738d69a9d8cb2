/*
 * Builds the rows of bullet, numbered and task lists, each placing its marker and content by hand
 * instead of through a layout. A row measures its marker once, when built, and builds its content
 * for the width left over, one list level deeper. All later geometry comes from those measures:
 * the reported height and the final placement use the same content rectangle, so they agree. A
 * checkbox is a child widget, while a text marker is painted by the row. The list stacks the rows
 * and, as a reply grows, keeps the leading ones that did not change.
 */
#include "widgets/chat/markdown/chat_markdown_list.h"

#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <cmath>

namespace vexo {

// The bullets repeat every three levels, so depth 3 looks like depth 0 again; a negative depth
// counts as 0.
QString chatMarkdownListMarker(bool ordered, int depth, int number)
{
    if (ordered)
        return QString::number(number) + u'.';
    static const QChar bullets[] = {QChar(0x2022), QChar(0x25E6), QChar(0x25AA)};
    return QString(bullets[std::max(0, depth) % 3]);
}

// Blank paragraphs before the nested list are skipped. Any other block, or a paragraph with
// visible text, ends the search with false, and so does an item without children.
bool chatMarkdownItemStartsWithList(const ChatMarkdownBlock &item)
{
    for (const ChatMarkdownBlock &child : item.children) {
        if (child.kind == ChatMarkdownBlockKind::list)
            return true;
        if (child.kind != ChatMarkdownBlockKind::paragraph || !chatMarkdownPlainText(child.inlines).trimmed().isEmpty())
            return false;
    }
    return false;
}

ChatMarkdownCheckbox::ChatMarkdownCheckbox(bool checked, double size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_checked(checked)
    , m_size(size)
    , m_color(color)
{
    setObjectName(checked ? QStringLiteral("chat-markdown-task-done") : QStringLiteral("chat-markdown-task-open"));
    // Padding: 2 above and 4 after the box.
    setFixedSize(int(size) + 4, int(size) + 2);
}

void ChatMarkdownCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // All measures follow the size: at 20 the inset is 3, so the box is 14 by 14 and starts at 3,
    // 5. The tick's points are fractions of that box and scale with it.
    const double inset = m_size * 0.15;
    const QRectF box(inset, 2 + inset, m_size - 2 * inset, m_size - 2 * inset);
    painter.setPen(QPen(m_color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 2.5, 2.5);
    if (!m_checked)
        return;
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
    tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    painter.setPen(QPen(m_color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}

namespace {

// The blocks of an item that show under or beside its marker: every block, or from its first
// nested list on when the marker stands above.
std::vector<ChatMarkdownBlock> listItemContentBlocks(const ChatMarkdownBlock &item, bool markerAbove)
{
    if (!markerAbove)
        return item.children;
    std::vector<ChatMarkdownBlock> rest;
    bool seenList = false;
    for (const ChatMarkdownBlock &child : item.children) {
        // Stays true once set, so paragraphs after the nested list are kept too. What falls away
        // before it is only blank paragraphs, since the marker stands above just when nothing else
        // comes first.
        seenList = seenList || child.kind == ChatMarkdownBlockKind::list;
        if (seenList)
            rest.push_back(child);
    }
    return rest;
}

// One widget for the item's blocks: the block's own when there is one, else a column of them.
QWidget *buildListItemContent(const std::vector<ChatMarkdownBlock> &blocks, const ChatMarkdownBuildContext &context,
                              QWidget *parent)
{
    std::vector<QWidget *> parts;
    for (const ChatMarkdownBlock &block : blocks) {
        // A block may yield no widget; it is left out, and an item with none at all has no content
        // widget.
        if (QWidget *widget = buildChatMarkdownBlock(block, context, parent))
            parts.push_back(widget);
    }
    if (parts.empty())
        return nullptr;
    // Handing back the block itself lets markerBaseline recognise a lone text view.
    if (parts.size() == 1)
        return parts.front();
    auto *column = new QWidget(parent);
    if (context.width > 0)
        column->resize(context.width, column->height());
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(context.config.itemGap));
    // The parts were built as children of the row; adding them to the layout moves them under the
    // column.
    for (QWidget *part : parts)
        layout->addWidget(part);
    return column;
}

} // namespace

// Index must be a valid position in list.children. The marker is measured first because its width
// decides how much is left for the content.
ChatMarkdownListItem::ChatMarkdownListItem(const ChatMarkdownBlock &list, size_t index,
                                           const ChatMarkdownBuildContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-markdown-list-item"));
    const ChatMarkdownConfig &config = context.config;
    const ChatMarkdownBlock &item = list.children[index];
    const VexoTextStyle style = chatMarkdownStyleWithin(config.paragraph, context.enclosingStyle);
    const int markerWidth = int(config.markerWidth);
    m_ordered = list.ordered;
    m_markerAbove = chatMarkdownItemStartsWithList(item);
    // Only used when the marker stands on a line of its own above the content. Without a font size
    // or line height in the style it is 16 * 1.2 = 19.2, rounded up to 20.
    m_lineHeight = int(std::ceil(style.fontSize.value_or(16) * style.height.value_or(1.2)));
    if (item.task != ChatMarkdownTask::none) {
        m_checkbox = new ChatMarkdownCheckbox(item.task == ChatMarkdownTask::done, config.checkboxSize,
                                              config.checkboxColor.toQColor(), this);
        m_markerSize = m_checkbox->size();
    } else {
        // Numbers count on from the list's start: the third item of a list that starts at 3 gets
        // "5.".
        m_marker = chatMarkdownListMarker(list.ordered, context.listDepth, list.start + int(index));
        m_markerFont = style.toFont();
        if (style.color)
            m_markerColor = style.color->toQColor();
        // Its size as a text block of its own takes it: one line at the style's line height.
        QTextLayout layout(m_marker, m_markerFont);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const qreal raw = std::ceil(line.ascent() + line.descent() + line.leading());
        m_markerAscent = line.ascent();
        m_markerSize = QSize(int(std::ceil(line.naturalTextWidth())), int(std::ceil(raw * style.height.value_or(1.0))));
    }
    // A marker wider than its column widens the box instead of running into the text: with a
    // column of 24, a number 31 wide puts the text at 31. Content under a marker that stands above
    // keeps the plain column as its indent.
    m_markerBoxWidth = std::max(markerWidth, m_markerSize.width());
    m_indent = markerWidth;

    ChatMarkdownBuildContext inner = context;
    inner.listDepth = context.listDepth + 1;
    const int beside = m_markerAbove ? markerWidth : m_markerBoxWidth;
    // Zero stands for a width that is not known, and the builders then skip their early resize.
    inner.width = context.width > beside ? context.width - beside : 0;
    m_content = buildListItemContent(listItemContentBlocks(item, m_markerAbove), inner, this);
    // The item asks the content for sizes the way a layout would, minding its size policy and
    // limits. It does not own the widget, which remains a child of the row.
    if (m_content)
        m_contentItem = std::make_unique<QWidgetItem>(m_content);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (context.width > 0)
        resize(context.width, heightForWidth(context.width));
}

ChatMarkdownListItem::~ChatMarkdownListItem() = default;

// Worked out as if left to right and mirrored at the end, so the steps before need no case for the
// direction.
QRect ChatMarkdownListItem::markerRect() const
{
    QRect box(0, 0, m_markerBoxWidth, m_markerAbove ? m_lineHeight : m_markerSize.height());
    QRect marker(QPoint(0, 0), m_markerSize);
    // Centred in the line above the content: a marker 20 high in a line of 24 starts at 2. Beside
    // the content, a text marker is moved down to the shared baseline and a checkbox stays at the
    // top.
    if (m_markerAbove)
        marker.moveTop((m_lineHeight - m_markerSize.height()) / 2);
    else if (!m_checkbox)
        marker.moveTop(int(std::floor(markerBaseline() - m_markerAscent)));
    // QRect::right() is the last pixel inside: in a box 24 wide it is 23, so the marker ends on 22
    // and one pixel stays free.
    if (!m_markerAbove && m_ordered)
        marker.moveRight(box.right() - 1); // numbers end a pixel before the text
    return QStyle::visualRect(layoutDirection(), QRect(0, 0, width(), height()), marker);
}

qreal ChatMarkdownListItem::markerBaseline() const
{
    // On the baseline of the item's first line: text in another script (a fallback font) has a
    // taller line, and a marker at the top stood above its words.
    const ChatMarkdownTextView *text = m_markerAbove ? nullptr : qobject_cast<const ChatMarkdownTextView *>(m_content);
    if (!text && !m_markerAbove && m_content && m_content->layout() && m_content->layout()->count() > 0)
        text = qobject_cast<const ChatMarkdownTextView *>(m_content->layout()->itemAt(0)->widget()); // a column's first
    const qreal first = text ? text->mapTo(this, QPoint(0, 0)).y() + text->firstBaseline() : 0;
    // Without a text view to line up with, the first value is 0 and the marker's own ascent wins,
    // which puts the marker at the top of the row rather than above it.
    return std::max(first, m_markerAscent);
}

// In a row 300 wide with a marker box of 24, the content gets 276, starting at 24, or at 0 when
// the direction is right to left. Sizes are held at zero in rows too narrow or too low.
QRect ChatMarkdownListItem::contentRect(int width, int height) const
{
    const int start = m_markerAbove ? m_indent : m_markerBoxWidth;
    const int top = m_markerAbove ? m_lineHeight : 0;
    const QRect logical(start, top, std::max(0, width - start), std::max(0, height - top));
    return QStyle::visualRect(layoutDirection(), QRect(0, 0, width, height), logical);
}

int ChatMarkdownListItem::contentHeightAt(int width) const
{
    // isHidden is false for content whose row is merely not shown yet, so heights can be asked for
    // before the list is on screen.
    if (!m_contentItem || m_content->isHidden())
        return 0;
    if (m_contentItem->hasHeightForWidth())
        return m_contentItem->heightForWidth(width);
    return m_contentItem->sizeHint().height();
}

int ChatMarkdownListItem::heightForWidth(int width) const
{
    // Only the width matters here, so the height is passed as 0.
    const int contentWidth = contentRect(width, 0).width();
    if (m_markerAbove)
        return m_lineHeight + contentHeightAt(contentWidth);
    // Side by side the taller part decides, and an item without content is as high as its marker.
    // With the marker above, the two heights are added instead.
    return std::max(m_markerSize.height(), contentHeightAt(contentWidth));
}

QSize ChatMarkdownListItem::sizeHint() const
{
    const int start = m_markerAbove ? m_indent : m_markerBoxWidth;
    const int contentWidth = m_contentItem ? m_contentItem->sizeHint().width() : 0;
    const int width = std::max(m_markerBoxWidth, start + contentWidth);
    return {width, heightForWidth(width)};
}

QSize ChatMarkdownListItem::minimumSizeHint() const
{
    const int start = m_markerAbove ? m_indent : m_markerBoxWidth;
    const int contentWidth = m_contentItem ? m_contentItem->minimumSize().width() : 0;
    return {std::max(m_markerBoxWidth, start + contentWidth), m_markerSize.height()};
}

// The row has no layout, so nothing else moves its parts: this has to run whenever the size, the
// content or the direction changes.
void ChatMarkdownListItem::placeParts()
{
    if (m_contentItem)
        m_contentItem->setGeometry(contentRect(width(), height()));
    if (m_checkbox)
        m_checkbox->setGeometry(markerRect());
}

bool ChatMarkdownListItem::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // The content's size changed (an image or a formula came in): the list asks again.
        if (m_contentItem)
            m_contentItem->invalidate();
        updateGeometry();
        // Placed right away, because no resize event follows if the row ends up with the same
        // size.
        placeParts();
        break;
    case QEvent::LayoutDirectionChange:
        placeParts();
        // A painted marker has changed sides along with the content and needs a repaint; a
        // checkbox was moved by placeParts.
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ChatMarkdownListItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

void ChatMarkdownListItem::paintEvent(QPaintEvent *)
{
    // Task items leave the marker text empty, as their checkbox paints itself.
    if (m_marker.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(m_markerFont);
    painter.setPen(m_markerColor.value_or(palette().color(foregroundRole())));
    // Numbers read left to right in a window of either direction ("1." stays "1.").
    painter.setLayoutDirection(Qt::LeftToRight);
    const QRect marker = markerRect();
    // drawText with a point puts the baseline there, not the top, so the ascent is added to the
    // rectangle's top. Beside the content the exact baseline is used rather than the rounded
    // rectangle.
    const qreal baseline = m_markerAbove ? marker.top() + m_markerAscent : markerBaseline();
    painter.drawText(QPointF(marker.left(), baseline), m_marker);
}

ChatMarkdownList::ChatMarkdownList(const ChatMarkdownBlock &list, const ChatMarkdownBuildContext &context,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-markdown-list"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(int(context.config.itemGap));
    for (size_t i = 0; i < list.children.size(); ++i)
        appendItem(list, i, context);
}

// Turns the list built from was into now. It returns false before touching anything when the kind,
// the start number or the row count does not match, and the list then still shows the old content.
// Kept rows are not given the new context.
bool ChatMarkdownList::grow(const ChatMarkdownBlock &was, const ChatMarkdownBlock &now, const ChatMarkdownBuildContext &context)
{
    if (was.ordered != now.ordered || was.start != now.start || m_rows.size() != was.children.size())
        return false;
    // Counts the equal items at the front. Going from a, b to a, b2, c gives 1: the row of b is
    // deleted, and b2 and c are built anew. Since start and positions are unchanged, the kept
    // numbers stay right.
    size_t same = 0;
    while (same < was.children.size() && same < now.children.size() && was.children[same] == now.children[same])
        ++same;
    // Deleting a row also takes it out of the layout. The resize below then drops the dangling
    // pointers before new rows are appended.
    for (size_t i = same; i < m_rows.size(); ++i)
        delete m_rows[i];
    m_rows.resize(same);
    for (size_t i = same; i < now.children.size(); ++i)
        appendItem(now, i, context);
    return true;
}

void ChatMarkdownList::appendItem(const ChatMarkdownBlock &list, size_t index, const ChatMarkdownBuildContext &context)
{
    auto *row = new ChatMarkdownListItem(list, index, context, this);
    m_layout->addWidget(row);
    // Rows are stored in item order, which grow relies on when it matches them by index.
    m_rows.push_back(row);
    // A row added to a shown list shows with it.
    if (isVisible())
        row->show();
}

} // namespace vexo
