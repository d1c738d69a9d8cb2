/*
 * Implements a wrapping layout in which one routine, arrange, does both measuring and placing.
 * heightForWidth runs it dry to learn the height, and setGeometry runs it again to move the items,
 * so both agree on the line breaks. The layout owns the items in its list until takeAt hands them
 * out.
 */
#include "design_system_wrap_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace vexo {

DsWrapLayout::DsWrapLayout(int horizontalGap, int verticalGap, QWidget *parent)
    : QLayout(parent), m_hGap(horizontalGap), m_vGap(verticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

DsWrapLayout::~DsWrapLayout()
{
    // takeAt passes ownership to the caller and returns null once the list is empty, which ends
    // the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void DsWrapLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *DsWrapLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int DsWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize DsWrapLayout::minimumSize() const
{
    // Lines can break between any two items, so the largest single item sets the minimum.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize DsWrapLayout::sizeHint() const
{
    // One line of everything; the parent narrows it through heightForWidth.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        width += item->sizeHint().width() + (width > 0 ? m_hGap : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

void DsWrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int DsWrapLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool mirrored = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const int width = std::min(hint.width(), std::max(0, area.width()));
        // With width 200 and gap 10, items 120 and 90 wide need 220, so the second wraps. The x >
        // 0 test keeps an oversized first item from leaving an empty line.
        if (x > 0 && x + width > area.width()) {
            x = 0;
            y += lineHeight + m_vGap;
            lineHeight = 0;
        }
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
        if (apply) {
            // QRect::right() is left + width - 1, hence the + 1.
            const int left = mirrored ? area.right() + 1 - x - width : area.x() + x;
            item->setGeometry(QRect(left, y, width, height));
        }
        x += width + m_hGap;
        lineHeight = std::max(lineHeight, height);
    }
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace vexo
