#include "widgets/record/meeting_column_list_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace vexo {

MeetingColumnListView::MeetingColumnListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(24);
}

MeetingColumnListView::~MeetingColumnListView() = default;

void MeetingColumnListView::setPadding(int start, int end, int bottom)
{
    if (m_padStart == start && m_padEnd == end && m_padBottom == bottom)
        return;
    m_padStart = start;
    m_padEnd = end;
    m_padBottom = bottom;
    invalidateAllRows();
}

int MeetingColumnListView::rowLeft() const
{
    return layoutDirection() == Qt::RightToLeft ? m_padEnd : m_padStart;
}

int MeetingColumnListView::rowWidth() const
{
    // The scrollbar runs in the end padding, so its showing or hiding never re-wraps the rows.
    return std::max(40, width() - m_padStart - m_padEnd);
}

void MeetingColumnListView::replaceRows(int first, int removed, int inserted)
{
    first = std::clamp(first, 0, int(m_slots.size()));
    removed = std::clamp(removed, 0, int(m_slots.size()) - first);
    m_slots.remove(first, removed);
    m_slots.insert(first, inserted, RowSlot{});
    if (inserted > 0)
        m_anyInvalid = true;
    m_firstDirtyTop = std::min(m_firstDirtyTop, first);
    viewport()->update();
}

void MeetingColumnListView::invalidateRow(int row)
{
    if (row < 0 || row >= m_slots.size())
        return;
    m_slots[row].valid = false;
    m_anyInvalid = true;
    m_firstDirtyTop = std::min(m_firstDirtyTop, row);
    viewport()->update();
}

void MeetingColumnListView::invalidateAllRows()
{
    if (m_slots.size() != rowCount())
        m_slots = QList<RowSlot>(rowCount());
    for (RowSlot &slot : m_slots)
        slot.valid = false;
    m_anyInvalid = true;
    m_firstDirtyTop = 0;
    viewport()->update();
}

void MeetingColumnListView::ensureLayout()
{
    const int width = rowWidth();
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        for (RowSlot &slot : m_slots)
            slot.valid = false;
        m_anyInvalid = true;
        m_firstDirtyTop = 0;
    }
    if (m_slots.size() != rowCount()) {
        // A subclass that lost track: everything again.
        m_slots = QList<RowSlot>(rowCount());
        m_anyInvalid = true;
        m_firstDirtyTop = 0;
    }
    if (!m_anyInvalid && m_firstDirtyTop >= m_slots.size() && m_tops.size() == m_slots.size() + 1)
        return;
    int firstChanged = int(m_slots.size());
    if (m_anyInvalid) {
        for (int i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].valid)
                continue;
            const int height = measureRow(i, width);
            if (height != m_slots[i].height)
                firstChanged = std::min(firstChanged, i);
            m_slots[i] = RowSlot{height, true};
        }
        m_anyInvalid = false;
    }
    int from = std::min(firstChanged, m_firstDirtyTop);
    if (m_tops.size() != m_slots.size() + 1) {
        from = std::min<int>(from, int(std::min(m_tops.size(), m_slots.size() + 1)) - 1);
        m_tops.resize(m_slots.size() + 1);
    }
    from = std::max(0, from);
    if (from == 0)
        m_tops[0] = 0;
    for (int i = from; i < m_slots.size(); ++i)
        m_tops[i + 1] = m_tops[i] + m_slots[i].height;
    m_firstDirtyTop = int(m_slots.size());
    updateScrollRange();
}

void MeetingColumnListView::updateScrollRange()
{
    const int total = m_tops.isEmpty() ? 0 : m_tops.last() + m_padBottom;
    const int maximum = std::max(0, total - viewport()->height());
    m_settingRange = true;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, maximum);
    m_settingRange = false;
}

int MeetingColumnListView::contentHeight()
{
    ensureLayout();
    return m_tops.last() + m_padBottom;
}

int MeetingColumnListView::rowTop(int row)
{
    ensureLayout();
    return m_tops.value(std::clamp(row, 0, int(m_slots.size())));
}

int MeetingColumnListView::rowHeight(int row)
{
    ensureLayout();
    return row >= 0 && row < m_slots.size() ? m_slots[row].height : 0;
}

int MeetingColumnListView::rowAtContentY(int y)
{
    ensureLayout();
    if (m_slots.isEmpty())
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, int(m_slots.size()) - 1);
}

bool MeetingColumnListView::isNearBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= 0)
        return true;
    return bar->maximum() - bar->value() <= kNearBottomPx;
}

void MeetingColumnListView::scrollToBottomNow()
{
    if (m_scrollScheduled)
        return;
    m_scrollScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollScheduled = false;
        animateToBottom();
    });
}

void MeetingColumnListView::scrollToBottomForNotice()
{
    m_pinned = true;
    QTimer::singleShot(0, this, [this] { animateToBottom(); });
}

void MeetingColumnListView::animateToBottom()
{
    if (!m_pinned)
        return;
    ensureLayout();
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() - bar->value() < 1)
        return;
    if (m_animation)
        m_animation->stop();
    m_autoScrolling = true;
    auto *animation = new QVariantAnimation(this); // deletes itself when done
    m_animation = animation;
    animation->setDuration(kFollowAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        verticalScrollBar()->setValue(value.toInt());
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        m_autoScrolling = false;
        m_pinned = isNearBottom();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MeetingColumnListView::jumpToBottom()
{
    ensureLayout();
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() - bar->value() >= 1) {
        m_autoScrolling = true;
        bar->setValue(bar->maximum());
        m_autoScrolling = false;
    }
}

void MeetingColumnListView::paintEmpty(QPainter &, const QRect &)
{
}

void MeetingColumnListView::paintEvent(QPaintEvent *event)
{
    ensureLayout();
    QPainter p(viewport());
    if (m_slots.isEmpty()) {
        paintEmpty(p, viewport()->rect());
        return;
    }
    const int offset = verticalScrollBar()->value();
    const QRect dirty = event->rect();
    const int left = rowLeft();
    const int width = rowWidth();
    for (int row = rowAtContentY(offset + dirty.top()); row >= 0 && row < m_slots.size(); ++row) {
        const int top = m_tops[row] - offset;
        if (top > dirty.bottom())
            break;
        paintRow(p, row, QRect(left, top, width, m_slots[row].height));
    }
}

void MeetingColumnListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool wasPinned = m_pinned;
    ensureLayout();
    updateScrollRange();
    if (wasPinned)
        jumpToBottom();
}

void MeetingColumnListView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (m_settingRange || m_autoScrolling)
        return;
    m_pinned = isNearBottom();
    emit userScrolled();
}

} // namespace vexo
