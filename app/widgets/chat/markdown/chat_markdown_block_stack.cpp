#include "widgets/chat/markdown/chat_markdown_block_stack.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

namespace vexo {

namespace {

// The height an item takes at width, as a vertical box layout gives it.
int stackItemHeight(const QLayoutItem &item, int width)
{
    // A widget's own height for width is already held to its own limits. Its maximum here is its
    // hint's height when it does not grow, and that hint was read at whatever width its text was
    // last laid out: a text built wider than shown was held to one line.
    if (item.hasHeightForWidth())
        return item.heightForWidth(width);
    const int height = item.sizeHint().height();
    const int least = item.minimumSize().height();
    return std::clamp(height, least, std::max(least, item.maximumSize().height()));
}

// The place of a block not built yet: no widget, an estimated height.
class PendingBlockItem : public QLayoutItem
{
public:
    explicit PendingBlockItem(std::function<int(int)> heightAt)
        : m_heightAt(std::move(heightAt))
    {
    }

    QSize sizeHint() const override { return {0, m_heightAt(kHintWidth)}; }
    QSize minimumSize() const override { return {0, 0}; }
    QSize maximumSize() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_heightAt(width); }
    void setGeometry(const QRect &rect) override { m_rect = rect; }
    QRect geometry() const override { return m_rect; }
    bool isEmpty() const override { return false; }

private:
    static constexpr int kHintWidth = 640;
    std::function<int(int)> m_heightAt;
    QRect m_rect;
};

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

void ChatMarkdownBlockStack::appendBlock(QWidget *widget)
{
    if (widget)
        addWidget(widget);
    else
        addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
}

void ChatMarkdownBlockStack::appendPending(std::function<int(int)> heightAt)
{
    addItem(new PendingBlockItem(std::move(heightAt)));
}

void ChatMarkdownBlockStack::setBlock(size_t index, QWidget *widget)
{
    Entry &entry = m_entries.at(index);
    delete entry.item;
    if (widget) {
        addChildWidget(widget);
        entry.item = new QWidgetItemV2(widget);
    } else {
        entry.item = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    }
    entry.placed = {};
    invalidate();
}

void ChatMarkdownBlockStack::holdPlace(size_t index, std::function<int(int)> heightAt)
{
    Entry &entry = m_entries.at(index);
    delete entry.item;
    entry.item = new PendingBlockItem(std::move(heightAt));
    entry.item->setGeometry(entry.placed);
    invalidate();
}

void ChatMarkdownBlockStack::truncate(size_t index)
{
    if (index >= m_entries.size())
        return;
    for (size_t i = index; i < m_entries.size(); ++i)
        delete m_entries[i].item;
    m_entries.resize(index);
    invalidate();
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
    QSize hint = summary().hint;
    // Qt reads the hint height of a widget whose layout has a height for width at the hint width:
    // at the blocks' widest natural width, where they are never shown, that laid every block's
    // text out again whenever the widest changed (a new section, a wider block), and once more when
    // painted. Once shown, the width the blocks have, whose heights are known.
    if (const QWidget *owner = parentWidget(); owner && owner->isVisible() && owner->width() > 0)
        hint.setWidth(owner->width());
    return hint;
}

QSize ChatMarkdownBlockStack::minimumSize() const
{
    return summary().minimum;
}

Qt::Orientations ChatMarkdownBlockStack::expandingDirections() const
{
    return summary().expanding;
}

const std::vector<int> &ChatMarkdownBlockStack::entryHeights(int width) const
{
    for (const EntryHeights &known : m_entryHeights) {
        if (known.width == width && known.heights.size() == m_entries.size())
            return known.heights;
    }
    EntryHeights &slot = m_entryHeights[m_nextEntryHeights++ % m_entryHeights.size()];
    slot.width = width;
    slot.heights.resize(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QLayoutItem &item = *m_entries[i].item;
        slot.heights[i] = item.isEmpty() ? -1 : stackItemHeight(item, width);
    }
    return slot.heights;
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
    for (const int entry : entryHeights(inner)) {
        if (entry < 0)
            continue;
        height += entry;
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
    // A copy: placing a block may change the stack and its kept heights.
    const std::vector<int> heights = entryHeights(inner.width());
    int y = inner.top();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry &entry = m_entries[i];
        if (heights[i] < 0)
            continue;
        const QRect box(inner.left(), y, inner.width(), heights[i]);
        // A widget that does not grow is given no more than its hint's height, so one placed
        // while its hint was read at another width is shorter than its box: placed again.
        if (box != entry.placed || entry.item->geometry() != box) {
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
    for (EntryHeights &known : m_entryHeights)
        known.width = -1;
    QLayout::invalidate();
}

} // namespace vexo
