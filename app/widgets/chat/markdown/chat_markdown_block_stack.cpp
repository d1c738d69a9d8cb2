#include "widgets/chat/markdown/chat_markdown_block_stack.h"

#include <QWidget>

#include <algorithm>

namespace vexo {

namespace {

// The height an item takes at width, as a vertical box layout gives it.
int stackItemHeight(const QLayoutItem &item, int width)
{
    const int height = item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
    const int least = item.minimumSize().height();
    return std::clamp(height, least, std::max(least, item.maximumSize().height()));
}

} // namespace

ChatMarkdownBlockStack::ChatMarkdownBlockStack(QWidget *parent)
    : QLayout(parent)
{
    m_heights.fill({-1, 0});
}

ChatMarkdownBlockStack::~ChatMarkdownBlockStack()
{
    for (const Entry &entry : m_entries)
        delete entry.item;
}

void ChatMarkdownBlockStack::addItem(QLayoutItem *item)
{
    m_entries.push_back({item, {}});
    invalidate();
}

QLayoutItem *ChatMarkdownBlockStack::itemAt(int index) const
{
    return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)].item : nullptr;
}

QLayoutItem *ChatMarkdownBlockStack::takeAt(int index)
{
    if (index < 0 || size_t(index) >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries[size_t(index)].item;
    m_entries.erase(m_entries.begin() + index);
    invalidate();
    return item;
}

int ChatMarkdownBlockStack::count() const
{
    return int(m_entries.size());
}

int ChatMarkdownBlockStack::gap() const
{
    return std::max(0, spacing());
}

const ChatMarkdownBlockStack::Summary &ChatMarkdownBlockStack::summary() const
{
    if (!m_summary) {
        Summary out{{0, 0}, {0, 0}, {}};
        int shown = 0;
        for (const Entry &entry : m_entries) {
            if (entry.item->isEmpty())
                continue;
            const QSize hint = entry.item->sizeHint();
            const QSize minimum = entry.item->minimumSize();
            out.hint = {std::max(out.hint.width(), hint.width()), out.hint.height() + hint.height()};
            out.minimum = {std::max(out.minimum.width(), minimum.width()), out.minimum.height() + minimum.height()};
            out.expanding |= entry.item->expandingDirections();
            ++shown;
        }
        const int gaps = std::max(0, shown - 1) * gap();
        const QMargins margins = contentsMargins();
        const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom() + gaps);
        out.hint += frame;
        out.minimum += frame;
        m_summary = out;
    }
    return *m_summary;
}

QSize ChatMarkdownBlockStack::sizeHint() const
{
    return summary().hint;
}

QSize ChatMarkdownBlockStack::minimumSize() const
{
    return summary().minimum;
}

Qt::Orientations ChatMarkdownBlockStack::expandingDirections() const
{
    return summary().expanding;
}

int ChatMarkdownBlockStack::heightForWidth(int width) const
{
    for (const auto &[known, height] : m_heights) {
        if (known == width)
            return height;
    }
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = margins.top() + margins.bottom();
    int shown = 0;
    for (const Entry &entry : m_entries) {
        if (entry.item->isEmpty())
            continue;
        height += stackItemHeight(*entry.item, inner);
        ++shown;
    }
    height += std::max(0, shown - 1) * gap();
    m_heights[m_nextHeight++ % m_heights.size()] = {width, height};
    return height;
}

void ChatMarkdownBlockStack::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    int y = inner.top();
    for (Entry &entry : m_entries) {
        if (entry.item->isEmpty())
            continue;
        const QRect box(inner.left(), y, inner.width(), stackItemHeight(*entry.item, inner.width()));
        if (box != entry.placed) {
            entry.item->setGeometry(box);
            entry.placed = box;
            ++m_placed;
        }
        y += box.height() + gap();
    }
}

void ChatMarkdownBlockStack::invalidate()
{
    m_summary.reset();
    m_heights.fill({-1, 0});
    QLayout::invalidate();
}

} // namespace vexo
