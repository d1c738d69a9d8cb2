/*
 * Scrolls a long column of rows while painting just those that meet the dirty region; subclasses
 * supply the row count, heights, painting and selectable text. Row changes lower a few "first
 * dirty" indexes, and ensureLayout later turns the slots' heights into m_tops, the running sums
 * that the scroll range, hit testing and painting read. Heights may start as estimates, which are
 * measured when they come into view or in short idle turns. With an opaque canvas, drawn pixels
 * are moved instead of painted again. The list can also follow its end, through a pinned flag that
 * lists may share, and holds a text selection by row key.
 */
#include "widgets/base/vexo_virtual_list.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_canvas_under.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace vexo {

// Starts see-through, with no canvas colour of its own; syncCanvas switches the viewport to opaque
// painting once a valid colour is known.
VexoVirtualList::VexoVirtualList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(24);
}

VexoVirtualList::~VexoVirtualList() = default;

void VexoVirtualList::setPaintsCanvas(bool paints)
{
    if (m_paintsCanvas == paints)
        return;
    m_paintsCanvas = paints;
    syncCanvas();
}

QWidget *VexoVirtualList::canvasSource() const
{
    return vexoCanvasSourceOf(*this);
}

QColor VexoVirtualList::canvasUnder() const
{
    return vexoOpaqueCanvasUnder(*this);
}

// An invalid m_canvas stands for a see-through viewport. The early return needs both the same
// colour and an opaque attribute that agrees with it. Otherwise the two viewport attributes switch
// together, and a waiting shift is dropped because the pixels it would move were drawn on the
// former canvas.
void VexoVirtualList::syncCanvas()
{
    vexoWatchCanvasSource(*this, m_canvasSource, m_paintsCanvas ? canvasSource() : nullptr);
    const QColor canvas = m_paintsCanvas ? canvasUnder() : QColor();
    if (canvas == m_canvas && canvas.isValid() == viewport()->testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    m_canvas = canvas;
    const bool opaque = canvas.isValid();
    viewport()->setAttribute(Qt::WA_TranslucentBackground, !opaque);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    m_shift.reset();
    viewport()->update();
}

void VexoVirtualList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        syncCanvas();
}

// The side paddings set the width rows are measured at, so a change here makes every row's height
// stale.
void VexoVirtualList::setPadding(int start, int end, int bottom)
{
    if (m_padStart == start && m_padEnd == end && m_padBottom == bottom)
        return;
    m_padStart = start;
    m_padEnd = end;
    m_padBottom = bottom;
    invalidateAllRows();
}

// The result is in viewport coordinates. With right-to-left text, an end padding of 20 and a
// scrollbar that pushes the viewport to x 12, rows start at 8 in the viewport, which is still 20
// in the list.
int VexoVirtualList::rowLeft() const
{
    // The paddings are the column's, not the viewport's: in right-to-left text a shown scrollbar
    // pushes the viewport's left edge in, and the rows must not move with it.
    return layoutDirection() == Qt::RightToLeft ? m_padEnd - viewport()->x() : m_padStart;
}

// Taken from the list's own width, not the viewport's: 400 wide with paddings of 16 and 20 gives
// 364, scrollbar or not. The floor of 40 keeps measuring meaningful when the list is very narrow
// or not yet sized.
int VexoVirtualList::rowWidth() const
{
    // The scrollbar runs in the end padding, so its showing or hiding never re-wraps the rows.
    return std::max(40, width() - m_padStart - m_padEnd);
}

// Writes to the follow mode too, so lists that share it through shareFollowMode see the new pinned
// value.
void VexoVirtualList::setFollowsEnd(bool follows)
{
    m_followsEnd = follows;
    m_follow->pinned = follows;
}

// The list takes the widget over: it becomes a child of the viewport, and a different widget set
// before is hidden and deleted later. Null takes the trailing widget away.
void VexoVirtualList::setTrailingWidget(QWidget *widget, int gap)
{
    if (m_trailing && m_trailing != widget) {
        m_trailing->removeEventFilter(this);
        m_trailing->hide();
        m_trailing->deleteLater();
    }
    m_trailing = widget;
    m_trailingGap = gap;
    if (widget) {
        widget->setParent(viewport());
        widget->installEventFilter(this);
        widget->show();
    }
    m_firstDirtyTop = 0;
    // On an empty list ensureLayout may return early without touching the range, so the range and
    // the widget's place are set explicitly after it.
    ensureLayout();
    updateScrollRange();
    placeTrailing();
}

// Includes the gap above the widget, and is zero without a widget so that no stray gap is left.
// With a gap of 8, a hint of 40 and a minimum height of 48 it gives 56.
int VexoVirtualList::trailingHeight() const
{
    if (!m_trailing)
        return 0;
    const int width = rowWidth();
    const int height = m_trailing->hasHeightForWidth() ? m_trailing->heightForWidth(width) : m_trailing->sizeHint().height();
    return m_trailingGap + std::max({0, height, m_trailing->minimumHeight()});
}

// The last entry of m_tops is the bottom of the last row, so the widget hangs below it by the gap.
// The scroll value is subtracted because the geometry is in the viewport's coordinates.
void VexoVirtualList::placeTrailing()
{
    if (!m_trailing || m_tops.isEmpty())
        return;
    const int height = trailingHeight() - m_trailingGap;
    m_trailing->setGeometry(rowLeft(), m_tops.last() + m_trailingGap - verticalScrollBar()->value(), rowWidth(), height);
}

bool VexoVirtualList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_canvasSource && watched != m_trailing
        && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        syncCanvas();
    // The trailing widget asked for another height (its texts changed, a vote went out).
    if (watched == m_trailing && event->type() == QEvent::LayoutRequest) {
        updateScrollRange();
        placeTrailing();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Takes content coordinates and moves no further than needed. In a viewport 300 high scrolled to
// 100, a span from 380 to 420 gives 120; a span already in view leaves the bar alone.
void VexoVirtualList::scrollSpanIntoView(int top, int bottom)
{
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

void VexoVirtualList::scrollRowTo(int row, double fraction)
{
    if (row < 0 || row >= rowCount())
        return;
    const int target = rowTop(row) - int(viewport()->height() * fraction);
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(std::clamp(target, 0, bar->maximum()));
}

// The subclass's rowCount must agree with the slots by the next layout, else ensureLayout throws
// them away and starts over. The index of the first invalid row moves with its row: replacing 2
// rows at 4 by 5 turns 10 into 13, while an index of 5, inside the removed rows, falls back to 4.
void VexoVirtualList::replaceRows(int first, int removed, int inserted)
{
    first = std::clamp(first, 0, int(m_slots.size()));
    removed = std::clamp(removed, 0, int(m_slots.size()) - first);
    m_slots.remove(first, removed);
    m_slots.insert(first, inserted, RowSlot{});
    // Rows after the inserted ones keep their heights; only their tops move.
    if (m_firstInvalid >= first + removed)
        m_firstInvalid += inserted - removed;
    else if (m_firstInvalid > first)
        m_firstInvalid = first;
    if (inserted > 0)
        m_firstInvalid = std::min(m_firstInvalid, first);
    m_firstEstimated = std::min(m_firstEstimated, first);
    // Must come before m_firstDirtyTop is lowered: it decides from the old value whether the tops
    // of the last layout can still be trusted.
    noteRowsChanged(first, removed, inserted);
    m_firstDirtyTop = std::min(m_firstDirtyTop, first);
}

// Handled as one row replaced by one. The slot stays in place and is measured at the next layout,
// so several changes to a row before that cost one measurement.
void VexoVirtualList::invalidateRow(int row)
{
    if (row < 0 || row >= m_slots.size())
        return;
    noteRowsChanged(row, 1, 1);
    m_slots[row].valid = false;
    m_firstInvalid = std::min(m_firstInvalid, row);
    m_firstDirtyTop = std::min(m_firstDirtyTop, row);
}

void VexoVirtualList::repaintRow(int row)
{
    if (row < 0 || row >= m_slots.size())
        return;
    if (m_rowsPaintThemselves) {
        viewport()->update();
        return;
    }
    // A row changed since the last layout is painted with that change; one whose top is known is
    // painted where it stands.
    if (!m_slots[row].valid)
        return;
    if (row >= m_firstDirtyTop || row + 1 >= m_tops.size()) {
        updateFromRow(row);
        return;
    }
    const int top = m_tops[row] - verticalScrollBar()->value();
    viewport()->update(QRect(0, top, viewport()->width(), m_slots[row].height));
}

// Decides how a change reaches the screen. If the canvas is opaque, the list is visible, the old
// tops are known and no other change waits, it records a shift that lets the rows below keep their
// pixels. Otherwise it asks for a repaint. It reads the tops of the last layout, so it has to run
// before the dirty indexes move.
void VexoVirtualList::noteRowsChanged(int first, int removed, int inserted)
{
    if (m_rowsPaintThemselves)
        return;
    // The old tops are known up to the first row whose top a change since the last layout moved.
    const bool topsKnown = first + removed <= m_firstDirtyTop && first + removed < m_tops.size();
    if (!m_canvas.isValid() || !topsKnown || m_shift || !isVisible()) {
        if (m_shift) {
            // A second change before the first was laid out: the pixels are not worth keeping.
            m_shift.reset();
            viewport()->update();
            return;
        }
        updateFromRow(first);
        return;
    }
    // Holds the changed block's top, its old bottom and the index of the first row after it. With
    // tops 0, 50, 100, 150, replacing row 1 by two rows stores 50, 100 and 3; applyPendingShift
    // finds the new bottom at index 3 once the layout has run.
    m_shift = PendingShift{m_tops[first], m_tops[first + removed], first + inserted};
    // Laid out before the next frame, so the pixels move before anything paints over them.
    if (!m_shiftScheduled) {
        // The flag keeps one queued call at a time. If a paint or a geometry query lays the list
        // out sooner, the shift is already gone and the call does nothing.
        m_shiftScheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_shiftScheduled = false;
            if (m_shift)
                ensureLayout();
        }, Qt::QueuedConnection);
    }
}

// Runs at the end of ensureLayout, when m_tops holds the new positions. The shift is cleared
// before any pixels move, so it is applied at most once. During a paint event the pixels cannot be
// scrolled, so the viewport is repainted instead.
void VexoVirtualList::applyPendingShift()
{
    if (!m_shift)
        return;
    const PendingShift shift = *m_shift;
    m_shift.reset();
    if (!m_canvas.isValid() || viewport()->testAttribute(Qt::WA_WState_InPaintEvent) || shift.afterRow >= m_tops.size()) {
        viewport()->update();
        return;
    }
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int newBottom = m_tops[shift.afterRow];
    // In the example of tops 0, 50, 100, 150, new rows of 50 and 30 put the following row at 130,
    // so what was drawn from 100 on moves down by 30.
    const int delta = newBottom - shift.oldBottom;
    // The rows after the change keep their pixels and move with it (the moved box reaches up to where
    // they go when they move up); what they uncover is painted.
    const int from = std::max(0, std::min(shift.oldBottom, newBottom) - offset);
    if (delta != 0 && from < height)
        scrollPixels(0, delta, QRect(0, from, width, height - from));
    // The changed rows themselves have no usable pixels, so the strip from their top to their new
    // bottom is painted: 50 to 130 in the same example, less the scroll offset and cut to the
    // viewport.
    const int top = std::clamp(shift.top - offset, 0, height);
    const int bottom = std::clamp(newBottom - offset, 0, height);
    if (bottom > top)
        viewport()->update(QRect(0, top, width, bottom - top));
}

void VexoVirtualList::updateFromRow(int row)
{
    // A row that changes moves only the rows after it: what stands above it on screen stays.
    // Its top is known while no row before it changed since the last layout.
    if (row > m_firstDirtyTop || row >= m_tops.size()) {
        viewport()->update();
        return;
    }
    const int top = std::max(0, m_tops[row] - verticalScrollBar()->value());
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

// Slots are rebuilt if the row count changed, otherwise just marked. The tops stay stale until the
// next ensureLayout, so positions must be read through methods that call it.
void VexoVirtualList::invalidateAllRows()
{
    if (m_slots.size() != rowCount())
        m_slots = QList<RowSlot>(rowCount());
    for (RowSlot &slot : m_slots)
        slot.valid = false;
    m_firstInvalid = 0;
    m_firstDirtyTop = 0;
    m_shift.reset();
    viewport()->update();
}

// Brings heights, tops and scroll range up to date, and is cheap when nothing changed, so the
// geometry methods call it freely. It measures invalid rows from m_firstInvalid on, then sums the
// tops again from the first row whose position may have moved. Afterwards m_tops has one entry
// more than there are rows, starting at 0 and ending at the last row's bottom.
void VexoVirtualList::ensureLayout()
{
    const int width = rowWidth();
    // Heights depend on the wrapping width, so another width makes every slot invalid, exact ones
    // included, and a waiting shift no longer describes what will move.
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        for (RowSlot &slot : m_slots)
            slot.valid = false;
        m_firstInvalid = 0;
        m_firstDirtyTop = 0;
        m_firstEstimated = 0;
        m_shift.reset();
    }
    if (m_slots.size() != rowCount()) {
        // A subclass that lost track: everything again.
        m_slots = QList<RowSlot>(rowCount());
        m_firstInvalid = 0;
        m_firstDirtyTop = 0;
        if (std::exchange(m_shift, std::nullopt))
            viewport()->update();
    }
    if (m_firstInvalid >= m_slots.size() && m_firstDirtyTop >= m_slots.size() && m_tops.size() == m_slots.size() + 1) {
        applyPendingShift();
        return;
    }
    int firstChanged = int(m_slots.size());
    if (m_firstInvalid < m_slots.size()) {
        // Rows before m_firstInvalid are measured: a new sentence at the end measures only itself.
        for (int i = m_firstInvalid; i < m_slots.size(); ++i) {
            if (m_slots[i].valid)
                continue;
            // A negative estimate means the subclass has none, and the row is measured now. An
            // estimated height is stored as valid but not exact, which leaves it to settleRows to
            // replace.
            const int estimate = estimateRow(i, width);
            const int height = estimate >= 0 ? estimate : measureRow(i, width);
            if (height != m_slots[i].height)
                firstChanged = std::min(firstChanged, i);
            m_slots[i] = RowSlot{height, true, estimate < 0};
            if (estimate >= 0)
                m_firstEstimated = std::min(m_firstEstimated, i);
        }
    }
    m_firstInvalid = int(m_slots.size());
    int from = std::min(firstChanged, m_firstDirtyTop);
    // The tops that exist in both the old and new array are kept, and summing restarts at the last
    // of them. Going from 2 rows to 5, three tops become six and the sum goes on from index 2.
    if (m_tops.size() != m_slots.size() + 1) {
        from = std::min<int>(from, int(std::min(m_tops.size(), m_slots.size() + 1)) - 1);
        m_tops.resize(m_slots.size() + 1);
    }
    from = std::max(0, from);
    if (from == 0)
        m_tops[0] = 0;
    for (int i = from; i < m_slots.size(); ++i)
        m_tops[i + 1] = m_tops[i] + m_slots[i].height;
    // Marked clean before the range is set: a new range can show or hide the scrollbar and resize
    // the viewport, and resizeEvent calls back into ensureLayout. The range comes before the shift
    // and the trailing widget because it may clamp the scroll value that both of them read.
    m_firstDirtyTop = int(m_slots.size());
    updateScrollRange();
    applyPendingShift();
    placeTrailing();
    if (m_firstEstimated < m_slots.size() && m_settlesWhileIdle)
        scheduleIdleSettling();
}

int VexoVirtualList::estimateRow(int, int)
{
    return -1;
}

// Tells shownPlace whether a row cut by the viewport's top can be held by its own top. By default
// it cannot, and the next row is used.
bool VexoVirtualList::growsAtItsEnd(int) const
{
    return false;
}

// Remembers what the user sees, for keepShownPlace to restore after a change. It reads the tops of
// the last layout without laying out, so it must be called before the rows change. A bar at its
// maximum, which includes content that fits, is remembered as the end rather than as a row.
VexoVirtualList::ShownPlace VexoVirtualList::shownPlace() const
{
    ShownPlace place;
    const int count = int(m_slots.size());
    if (count == 0 || m_tops.size() != count + 1)
        return place;
    place.known = true;
    const QScrollBar *bar = verticalScrollBar();
    if (bar->value() >= bar->maximum()) {
        place.atEnd = true;
        return place;
    }
    const int offset = bar->value();
    // With tops 0, 50, 100, 150 and an offset of 60, row 1 is cut at the top. Normally row 2 is
    // then remembered at y 40; if row 1 grows at its end, its own top is steady and it is kept at
    // y -10.
    int row = std::clamp(int(std::upper_bound(m_tops.begin(), m_tops.end(), offset) - m_tops.begin()) - 1, 0, count - 1);
    if (m_tops[row] < offset && !growsAtItsEnd(row))
        ++row;
    // Rows without a key could not be found again. If none with a key follows, the place is
    // measured to the bottom of the last row, which keepShownPlace looks up with an empty key.
    while (row < count && rowKey(row).isEmpty())
        ++row;
    if (row < count)
        place.rowKey = rowKey(row);
    place.y = m_tops[row] - offset;
    return place;
}

// Lays out the changed rows, then scrolls so the remembered row stands at the same y: a row that
// now starts at 180 and was shown at 40 gives 140. If its key is no longer found, the scroll value
// stays as it is.
void VexoVirtualList::keepShownPlace(const ShownPlace &place, bool paintFirst)
{
    ensureLayout();
    if (!place.known)
        return;
    QScrollBar *bar = verticalScrollBar();
    int target = bar->maximum();
    if (!place.atEnd) {
        int row = int(m_slots.size());
        if (!place.rowKey.isEmpty())
            row = rowOfKey(place.rowKey);
        if (row < 0 || row >= m_tops.size())
            return;
        target = std::clamp(m_tops[row] - place.y, 0, bar->maximum());
    }
    if (target == bar->value())
        return;
    // Moving opaque rows copies their drawn pixels only where nothing waits to be painted: what the
    // change left to paint (a reply's new lines) is painted first, else the move paints the whole
    // viewport again.
    if (paintFirst && m_rowsPaintThemselves && m_canvas.isValid() && isVisible())
        QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
    // Marks the move as the list's own, so scrollContentsBy neither changes the pinned flag nor
    // reports a user scroll. The former value is put back, not false, because a follow animation
    // may be running.
    const bool wasAuto = m_autoScrolling;
    m_autoScrolling = true;
    bar->setValue(target);
    m_autoScrolling = wasAuto;
}

// Replaces estimated heights in the given range by measured ones while the row at the viewport's
// top stays put. Needs a finished layout, since it updates m_tops in place. Returns true if a
// height changed, which tells settleVisibleRows that other rows may have come into view.
bool VexoVirtualList::settleRows(int first, int last, const QElapsedTimer *clock, qint64 budgetMs, int *stoppedAt)
{
    last = std::min(last, int(m_slots.size()) - 1);
    const int width = rowWidth();
    QScrollBar *bar = verticalScrollBar();
    const int offset = bar->value();
    // The row at the top of the viewport and how far into it the viewport starts.
    const int anchor = m_tops.size() == m_slots.size() + 1 && !m_slots.isEmpty()
        ? std::clamp(int(std::upper_bound(m_tops.begin(), m_tops.end(), offset) - m_tops.begin()) - 1, 0, int(m_slots.size()) - 1)
        : 0;
    const int intoAnchor = m_slots.isEmpty() ? 0 : offset - m_tops.value(anchor);
    int firstChanged = int(m_slots.size());
    int i = std::max(0, first);
    for (; i <= last; ++i) {
        RowSlot &slot = m_slots[i];
        if (!slot.valid || slot.exact)
            continue;
        const int height = measureRow(i, width);
        slot.exact = true;
        if (height != slot.height) {
            slot.height = height;
            firstChanged = std::min(firstChanged, i);
        }
        // Rows that take long to lay out (a long piece of a note) would hold the loop for the
        // whole batch.
        if (clock && clock->elapsed() >= budgetMs) {
            // The row just measured counts as done, so the caller goes on with the next one.
            // Checking after the measurement guarantees at least one row of progress when one is
            // still estimated.
            ++i;
            break;
        }
    }
    if (stoppedAt)
        *stoppedAt = std::min(i, last + 1);
    // The index moves past rows already exact, also those settled earlier by painting, so idle
    // turns do not start over from the top.
    while (m_firstEstimated < m_slots.size() && m_slots[m_firstEstimated].exact)
        ++m_firstEstimated;
    if (firstChanged >= m_slots.size())
        return false;
    for (int i = firstChanged; i < m_slots.size(); ++i)
        m_tops[i + 1] = m_tops[i] + m_slots[i].height;
    updateScrollRange();
    placeTrailing();
    // If the viewport starts 20 into a row at 500 and the rows above it shrink by 30, the bar goes
    // from 520 to 490 and the text stays still. At offset 0 the list simply stays at its top.
    if (firstChanged <= anchor && offset > 0) {
        const bool wasAuto = m_autoScrolling;
        m_autoScrolling = true;
        bar->setValue(m_tops[anchor] + intoAnchor);
        m_autoScrolling = wasAuto;
    }
    // Only what moved on screen is drawn again: rows settled below the viewport change nothing
    // shown (a long list settling while idle would repaint the whole window each turn), and a
    // paint over the whole viewport that settled its own rows draws them already.
    const int changedTop = std::max(0, m_tops[firstChanged] - bar->value());
    const QRect moved(0, changedTop, viewport()->width(), viewport()->height() - changedTop);
    if (!moved.isEmpty() && !m_paintingRect.contains(moved))
        viewport()->update(moved);
    return true;
}

// Runs before painting so that the rows drawn have real heights. It stops as soon as a round
// changes nothing, and the limit of four rounds bounds the work in one frame.
void VexoVirtualList::settleVisibleRows()
{
    if (m_firstEstimated >= m_slots.size())
        return;
    // Measuring can shrink rows and bring more into view: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        const int offset = verticalScrollBar()->value();
        const int first = rowAtContentY(offset);
        const int last = rowAtContentY(offset + viewport()->height());
        if (first < 0 || !settleRows(first, last))
            return;
    }
}

void VexoVirtualList::scheduleIdleSettling()
{
    if (m_idleSettling)
        return;
    m_idleSettling = true;
    // A timer, not a queued call: while queued calls keep coming Qt holds the loop's timers back,
    // so a long list settling in queued steps stalled animations (and looked like a freeze).
    QTimer::singleShot(1, this, &VexoVirtualList::settleSomeWhileIdle);
}

// One turn of background measuring. The flag is cleared first so that a new turn can be scheduled,
// and the layout is refreshed because rows may have changed since the timer was set.
void VexoVirtualList::settleSomeWhileIdle()
{
    m_idleSettling = false;
    ensureLayout();
    if (m_firstEstimated >= m_slots.size())
        return;
    // A few milliseconds a turn, so input and painting go on while a long list settles.
    QElapsedTimer clock;
    clock.start();
    int row = m_firstEstimated;
    const int width = rowWidth();
    while (row < m_slots.size() && clock.elapsed() < 4) {
        const int end = std::min(int(m_slots.size()), row + 32);
        int stopped = end;
        // The clock is passed down so that a batch of 32 can end early; the loop then goes on from
        // the row where it stopped, or leaves the rest to the next turn.
        settleRows(row, end - 1, &clock, 4, &stopped);
        row = stopped;
        if (rowWidth() != width)
            break;
    }
    if (m_firstEstimated < m_slots.size() && m_settlesWhileIdle)
        scheduleIdleSettling();
}

// Rows of 900, a trailing part of 56 and a bottom padding of 24 make 980, so a viewport of 400
// scrolls up to 580. While m_settingRange is set, a value clamped by the new range is not mistaken
// for the user scrolling.
void VexoVirtualList::updateScrollRange()
{
    const int total = m_tops.isEmpty() ? 0 : m_tops.last() + trailingHeight() + m_padBottom;
    const int maximum = std::max(0, total - viewport()->height());
    m_settingRange = true;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, maximum);
    m_settingRange = false;
}

int VexoVirtualList::contentHeight()
{
    ensureLayout();
    return m_tops.last() + trailingHeight() + m_padBottom;
}

// An index equal to the row count is allowed and gives the bottom of the last row.
int VexoVirtualList::rowTop(int row)
{
    ensureLayout();
    return m_tops.value(std::clamp(row, 0, int(m_slots.size())));
}

int VexoVirtualList::rowHeight(int row)
{
    ensureLayout();
    return row >= 0 && row < m_slots.size() ? m_slots[row].height : 0;
}

// Picks the last row whose top is not below y: with tops 0, 50, 100, y 50 is row 1. Positions
// outside the content give the first or last row, and -1 is returned just for an empty list, so
// callers that need a true hit must check the row's bounds themselves.
int VexoVirtualList::rowAtContentY(int y)
{
    ensureLayout();
    if (m_slots.isEmpty())
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, int(m_slots.size()) - 1);
}

QRect VexoVirtualList::rowRect(int row)
{
    if (row < 0 || row >= rowCount())
        return {};
    return QRect(rowLeft(), rowTop(row) - verticalScrollBar()->value(), rowWidth(), rowHeight(row));
}

bool VexoVirtualList::isNearBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= 0)
        return true;
    return bar->maximum() - bar->value() <= kNearBottomPx;
}

// Calls made before the timer fires are merged into one scroll. The selection is checked when it
// fires, so text selected in the meantime still holds the list.
void VexoVirtualList::scrollToBottomNow()
{
    if (m_scrollScheduled)
        return;
    m_scrollScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollScheduled = false;
        if (!selectionHoldsFollow())
            animateToBottom();
    });
}

// A selection that is not collapsed stops the list from following new content until the user
// scrolls back near the end, which sets m_backAtEndSinceSelection.
bool VexoVirtualList::selectionHoldsFollow() const
{
    if (m_backAtEndSinceSelection)
        return false;
    const std::optional<VexoListSelectionRange> range = selectionRange();
    return range && !range->isCollapsed();
}

// Null is ignored because m_follow is used throughout without a check.
void VexoVirtualList::shareFollowMode(std::shared_ptr<VexoListFollowMode> mode)
{
    if (mode)
        m_follow = std::move(mode);
}

// Pins the list and skips the selection check, so unlike scrollToBottomNow it also scrolls while
// text is selected.
void VexoVirtualList::scrollToBottomForNotice()
{
    m_follow->pinned = true;
    QTimer::singleShot(0, this, [this] { animateToBottom(); });
}

void VexoVirtualList::animateToBottom()
{
    if (!m_followsEnd || !m_follow->pinned)
        return;
    ensureLayout();
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() - bar->value() < 1)
        return;
    // Stopping an animation early emits no finished signal, so the old one cannot clear
    // m_autoScrolling while its successor runs.
    if (m_animation)
        m_animation->stop();
    m_autoScrolling = true;
    if (m_followStepMs > 0) {
        glidePaced(bar->value(), bar->maximum());
        return;
    }
    auto *animation = new QVariantAnimation(this); // deletes itself when done
    m_animation = animation;
    animation->setDuration(kFollowAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    connect(animation, &QVariantAnimation::valueChanged, this, [this, sinceStep = QElapsedTimer()](const QVariant &value) mutable {
        if (m_followStepMs > 0 && sinceStep.isValid() && sinceStep.elapsed() < m_followStepMs)
            return; // the end is set when the animation finishes
        sinceStep.start();
        verticalScrollBar()->setValue(value.toInt());
    });
    // Goes to the maximum of this moment rather than the end value taken at the start, since
    // content may have grown during the animation.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        m_autoScrolling = false;
        m_follow->pinned = isNearBottom();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VexoVirtualList::glidePaced(int from, int to)
{
    // One timer serves all glides. A call during a glide restarts it from the current position
    // with the new target and a fresh clock.
    if (!m_glide) {
        m_glide = new QTimer(this); // owned by the list
        m_glide->setTimerType(Qt::PreciseTimer);
        connect(m_glide, &QTimer::timeout, this, &VexoVirtualList::stepPacedGlide);
    }
    m_glideFrom = from;
    m_glideTo = to;
    m_glideClock.start();
    m_glide->start(m_followStepMs);
}

void VexoVirtualList::stepPacedGlide()
{
    QScrollBar *bar = verticalScrollBar();
    const double t = std::min(1.0, double(m_glideClock.elapsed()) / kFollowAnimationMs);
    if (t >= 1.0) {
        m_glide->stop();
        bar->setValue(bar->maximum());
        m_autoScrolling = false;
        m_follow->pinned = isNearBottom();
        return;
    }
    // Cut toward the start, as an animation of whole numbers does: the end is reached by the last
    // step only, which also ends the glide.
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    // Halfway through the time the cubic curve is at 0.875, so a glide from 100 to 300 stands at
    // 275.
    bar->setValue(m_glideFrom + int((m_glideTo - m_glideFrom) * eased));
}

void VexoVirtualList::jumpToBottom()
{
    ensureLayout();
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() - bar->value() >= 1) {
        m_autoScrolling = true;
        bar->setValue(bar->maximum());
        m_autoScrolling = false;
    }
}

// Gives the smallest of the newest kept values: for 5, 1, 9, 7 with 2 kept it is 7. Zero means
// there is no cut, because nothing exceeds the limit or the limit is not positive. The vector is a
// copy since nth_element reorders it.
quint64 VexoVirtualList::oldestKeptUse(std::vector<quint64> uses, int kept)
{
    if (kept <= 0 || uses.size() <= std::size_t(kept))
        return 0;
    const auto cut = uses.end() - kept;
    std::nth_element(uses.begin(), cut, uses.end());
    return *cut;
}

void VexoVirtualList::paintEmpty(QPainter &, const QRect &)
{
}

void VexoVirtualList::paintEvent(QPaintEvent *event)
{
    // What lies under the list may have changed without telling it (a palette set on an ancestor
    // that the list does not inherit); the next frame then paints in the right way.
    if (m_paintsCanvas && canvasUnder() != m_canvas)
        syncCanvas();
    ensureLayout();
    // When the region is a single rectangle, settleRows can see that a moved area is being painted
    // already and needs no further update. With several pieces the rectangle would also span gaps
    // that are not painted, so it is left empty.
    m_paintingRect = event->region().rectCount() == 1 ? event->rect() : QRect();
    settleVisibleRows();
    m_paintingRect = QRect();
    QPainter p(viewport());
    if (m_canvas.isValid())
        p.fillRect(event->rect(), m_canvas);
    if (m_slots.isEmpty()) {
        paintEmpty(p, viewport()->rect());
        return;
    }
    // Read after settling, which can change both the heights and the scroll value.
    const int offset = verticalScrollBar()->value();
    const QRect dirty = event->rect();
    const QRegion &region = event->region();
    const int left = rowLeft();
    const int width = rowWidth();
    for (int row = rowAtContentY(offset + dirty.top()); row >= 0 && row < m_slots.size(); ++row) {
        const int top = m_tops[row] - offset;
        if (top > dirty.bottom())
            break;
        // Pieces far apart (a few avatars, the dots) leave the rows between them alone.
        const QRect box(left, top, width, m_slots[row].height);
        if (region.intersects(box))
            paintRow(p, row, box);
    }
}

// A change of height alone leaves the layout clean and ensureLayout returns early, yet the range
// depends on the viewport's height, so it is set again here. A list pinned to its end goes back
// there at once, without animation.
void VexoVirtualList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool wasPinned = m_followsEnd && m_follow->pinned;
    ensureLayout();
    updateScrollRange();
    placeTrailing();
    if (wasPinned)
        jumpToBottom();
}

void VexoVirtualList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    syncCanvas(); // the window it now stands in decides what lies under it
    // While hidden the list neither followed nor saw the user scroll the list it shares the mode with.
    if (m_followsEnd && m_follow->pinned)
        jumpToBottom();
}

void VexoVirtualList::scrollContentsBy(int dx, int dy)
{
    // With an opaque canvas the drawn pixels move and only the uncovered strip is painted; a
    // see-through viewport is repainted whole by the same call.
    scrollPixels(dx, dy, viewport()->rect());
    placeTrailing();
    // Moves made by the list itself or by a new range end here. What is left counts as the user's
    // scrolling and decides whether the list stays pinned.
    if (m_settingRange || m_autoScrolling)
        return;
    if (m_followsEnd) {
        m_follow->pinned = isNearBottom();
        if (m_selection && m_follow->pinned)
            m_backAtEndSinceSelection = true;
    }
    emit userScrolled();
}

void VexoVirtualList::scrollPixels(int dx, int dy, const QRect &area)
{
    // A widget floating over the list (a button in its corner) makes the toolkit paint the whole
    // area again instead of moving its pixels: the pixels beside it move piece by piece and only
    // what it covers is painted again.
    const QRegion covered = m_canvas.isValid() ? vexoCoveredFromAbove(*viewport()) & area : QRegion();
    if (covered.isEmpty()) {
        if (area == viewport()->rect())
            viewport()->scroll(dx, dy); // also moves the trailing widget
        else
            viewport()->scroll(dx, dy, area);
        return;
    }
    for (const QRect &free : QRegion(area) - covered)
        viewport()->scroll(dx, dy, free);
    viewport()->update(covered);
}

// Until this is called m_reach is empty and the mouse, key and menu handlers pass their events to
// the base class. Click focus lets the list receive the copy and selection keys.
void VexoVirtualList::setSelectionReach(VexoListSelectionReach reach)
{
    m_reach = reach;
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
}

// By default a row's key is its index, so a selection stays with the index when rows are inserted
// above it. A subclass that returns lasting keys must override rowOfKey to match, as the selection
// and the shown place are found again through the pair.
QString VexoVirtualList::rowKey(int row) const
{
    return QString::number(row);
}

int VexoVirtualList::rowOfKey(const QString &key) const
{
    bool ok = false;
    const int row = key.toInt(&ok);
    return ok && row >= 0 && row < rowCount() ? row : -1;
}

int VexoVirtualList::selectableLaneAt(int, QPointF)
{
    return -1;
}

// A negative length means the row has no text in that lane and is passed over; zero is an empty
// text that still takes part in a selection.
int VexoVirtualList::selectableLength(int, int)
{
    return -1;
}

int VexoVirtualList::selectableOffsetAt(int, int, QPointF)
{
    return 0;
}

QString VexoVirtualList::selectableText(int, int, VexoTextSpan)
{
    return {};
}

std::optional<QPointF> VexoVirtualList::selectableCaretPoint(int, int, int)
{
    return std::nullopt;
}

QString VexoVirtualList::selectableHeading(int, int)
{
    return {};
}

void VexoVirtualList::selectionSettled()
{
}

void VexoVirtualList::pressedOutsideSelection()
{
}

// Worked out anew from the two row keys on every call, so the range follows rows whose index
// changed since the selection was made.
std::optional<VexoListSelectionRange> VexoVirtualList::selectionRange() const
{
    if (!m_selection)
        return std::nullopt;
    return VexoListSelectionRange::of(rowOfKey(m_selection->anchor.rowKey), m_selection->anchor,
                                           rowOfKey(m_selection->cursor.rowKey), m_selection->cursor);
}

VexoTextSpan VexoVirtualList::selectedSpanIn(int row, int lane, int length) const
{
    const auto range = selectionRange();
    return range ? range->spanIn(row, lane, length) : VexoTextSpan{};
}

bool VexoVirtualList::headingSelectedIn(int row, int lane) const
{
    const auto range = selectionRange();
    return range && range->coversHeadingOf(row, lane);
}

bool VexoVirtualList::hasSelectedText() const
{
    const auto range = selectionRange();
    return range && !range->isCollapsed();
}

// Starts the follow hold afresh for the new selection. It does not call selectionSettled; callers
// do that when the selection is final.
void VexoVirtualList::setTextSelection(std::optional<VexoListTextSelection> selection)
{
    m_selection = std::move(selection);
    m_backAtEndSinceSelection = false;
    if (!m_selection)
        m_pointerSelecting = false;
    viewport()->update();
}

void VexoVirtualList::clearTextSelection()
{
    if (m_selection)
        setTextSelection(std::nullopt);
    m_pointerSelecting = false;
}

// Turns a viewport position into one relative to the row's corner: (120, 80) with rows starting at
// x 16, a row top of 500 and a scroll value of 450 becomes (104, 30).
QPointF VexoVirtualList::inRow(int row, QPoint viewportPos)
{
    return QPointF(viewportPos) - QPointF(rowLeft(), rowTop(row) - verticalScrollBar()->value());
}

// A press must land on a row and on text in one of its lanes. A drag is looser: it keeps the
// anchor's lane and accepts positions beyond the text, with the nearest row standing in. No result
// during a drag means the cursor stays where it is.
std::optional<VexoListTextPoint> VexoVirtualList::textAt(QPoint viewportPos, bool dragging)
{
    if (!m_reach || rowCount() == 0)
        return std::nullopt;
    const int y = viewportPos.y() + verticalScrollBar()->value();
    int row = rowAtContentY(y);
    if (!dragging) {
        if (y < rowTop(row) || y >= rowTop(row) + rowHeight(row))
            return std::nullopt;
        const int lane = selectableLaneAt(row, inRow(row, viewportPos));
        if (lane < 0 || selectableLength(row, lane) < 0)
            return std::nullopt;
        return VexoListTextPoint{rowKey(row), lane, selectableOffsetAt(row, lane, inRow(row, viewportPos))};
    }
    if (!m_selection)
        return std::nullopt;
    const VexoListTextPoint &anchor = m_selection->anchor;
    if (*m_reach == VexoListSelectionReach::oneText)
        row = rowOfKey(anchor.rowKey); // the drag stays inside its text, wherever the pointer goes
    if (row < 0 || selectableLength(row, anchor.lane) < 0)
        return std::nullopt; // a row without text in this lane keeps the cursor where it was
    return VexoListTextPoint{rowKey(row), anchor.lane, selectableOffsetAt(row, anchor.lane, inRow(row, viewportPos))};
}

// Sets a selection from code and settles it at once. Nothing changes if a key is unknown, the
// lanes differ, an end has no text, or the ends lie in two rows while the reach is oneText.
void VexoVirtualList::selectText(const VexoListTextPoint &from, const VexoListTextPoint &to)
{
    const int fromRow = rowOfKey(from.rowKey);
    const int toRow = rowOfKey(to.rowKey);
    if (!m_reach || fromRow < 0 || toRow < 0 || from.lane != to.lane || selectableLength(fromRow, from.lane) < 0
        || selectableLength(toRow, to.lane) < 0)
        return;
    if (*m_reach == VexoListSelectionReach::oneText && fromRow != toRow)
        return;
    m_pointerSelecting = false;
    setTextSelection(VexoListTextSelection{from, to});
    selectionSettled();
}

QString VexoVirtualList::selectedText()
{
    const auto range = selectionRange();
    if (!range)
        return {};
    QStringList parts;
    for (int row = range->firstRow; row <= range->lastRow; ++row) {
        const int length = selectableLength(row, range->lane);
        if (length < 0)
            continue;
        if (range->coversHeadingOf(row, range->lane)) {
            if (const QString heading = selectableHeading(row, range->lane); !heading.isEmpty())
                parts.append(heading);
        }
        const VexoTextSpan span = range->spanIn(row, range->lane, length);
        // An empty row between the ends still adds a blank line, while an end row with nothing
        // selected adds none. Whole rows "ab", an empty one and "cd" are therefore copied as three
        // lines.
        if (!span.isEmpty() || (row > range->firstRow && row < range->lastRow))
            parts.append(selectableText(row, range->lane, span));
    }
    return parts.join(QLatin1Char('\n'));
}

void VexoVirtualList::copySelection()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

std::optional<QPoint> VexoVirtualList::textPoint(const VexoListTextPoint &at)
{
    const int row = rowOfKey(at.rowKey);
    if (row < 0)
        return std::nullopt;
    const auto point = selectableCaretPoint(row, at.lane, at.offset);
    if (!point)
        return std::nullopt;
    return (*point + QPointF(rowLeft(), rowTop(row) - verticalScrollBar()->value())).toPoint();
}

// Falls back to the lane of the current selection, then to lane 0, so the caller gets a lane even
// between texts.
int VexoVirtualList::laneNear(QPoint viewportPos)
{
    if (!m_reach || rowCount() == 0)
        return 0;
    const int row = rowAtContentY(viewportPos.y() + verticalScrollBar()->value());
    const int lane = selectableLaneAt(row, inRow(row, viewportPos));
    if (lane >= 0 && selectableLength(row, lane) >= 0)
        return lane;
    return m_selection ? m_selection->anchor.lane : 0;
}

// The start includes the heading where there is one, through the offset from laneStart. An empty
// list or a lane without text gives no point.
std::optional<VexoListTextPoint> VexoVirtualList::textEdge(bool atStart, int lane)
{
    if (!m_reach)
        return std::nullopt;
    const int row = atStart ? rowWithText(0, lane, 1) : rowWithText(rowCount() - 1, lane, -1);
    if (row < 0)
        return std::nullopt;
    return VexoListTextPoint{rowKey(row), lane, atStart ? laneStart(row, lane) : selectableLength(row, lane)};
}

std::optional<VexoListTextPoint> VexoVirtualList::nearestTextPoint(QPoint viewportPos, int lane)
{
    if (!m_reach || rowCount() == 0)
        return std::nullopt;
    int row = rowAtContentY(viewportPos.y() + verticalScrollBar()->value());
    if (selectableLength(row, lane) < 0) {
        // Looks downward first, then upward. The pointer position is then taken relative to the
        // row found, so it can lie above or below that row's box.
        const int below = rowWithText(row, lane, 1);
        row = below >= 0 ? below : rowWithText(row, lane, -1);
    }
    if (row < 0)
        return std::nullopt;
    return VexoListTextPoint{rowKey(row), lane, selectableOffsetAt(row, lane, inRow(row, viewportPos))};
}

void VexoVirtualList::selectWholeLane(int lane)
{
    const auto first = textEdge(true, lane);
    const auto last = textEdge(false, lane);
    if (!first || !last)
        return;
    // A point from textEdge implies that m_reach is set. With oneText the selection covers the
    // first row that has text in the lane, since it may not span rows.
    if (*m_reach == VexoListSelectionReach::oneText) {
        selectText(*first, VexoListTextPoint{first->rowKey, lane, selectableLength(rowOfKey(first->rowKey), lane)});
        return;
    }
    selectText(*first, *last);
}

// Moves the cursor of a drag in progress and keeps the same limits as textAt: the anchor's lane,
// and with oneText the anchor's row. The selection is settled later, by endDrag or the mouse
// release.
void VexoVirtualList::moveDragEnd(const VexoListTextPoint &to)
{
    if (!m_pointerSelecting || !m_selection || to.lane != m_selection->anchor.lane)
        return;
    if (*m_reach == VexoListSelectionReach::oneText && to.rowKey != m_selection->anchor.rowKey)
        return;
    m_selection->cursor = to;
    viewport()->update();
}

void VexoVirtualList::endDrag()
{
    if (!m_pointerSelecting)
        return;
    m_pointerSelecting = false;
    selectionSettled();
}

// Offset -1 is the place before a row's heading and 0 the start of its text, so a selection from
// -1 takes the heading in.
int VexoVirtualList::laneStart(int row, int lane)
{
    return selectableHeading(row, lane).isEmpty() ? 0 : -1;
}

// Searches from the given row on, itself included, with a step of 1 or -1. A start outside the
// list gives -1, which covers the empty list.
int VexoVirtualList::rowWithText(int from, int lane, int step)
{
    for (int row = from; row >= 0 && row < rowCount(); row += step) {
        if (selectableLength(row, lane) >= 0)
            return row;
    }
    return -1;
}

void VexoVirtualList::selectWholeText()
{
    if (!m_selection || !m_reach)
        return;
    const int lane = m_selection->anchor.lane;
    int first = rowOfKey(m_selection->anchor.rowKey);
    int last = first;
    if (*m_reach == VexoListSelectionReach::acrossRows) {
        first = rowWithText(0, lane, 1);
        last = rowWithText(rowCount() - 1, lane, -1);
    }
    if (first < 0 || last < 0)
        return;
    setTextSelection(VexoListTextSelection{{rowKey(first), lane, laneStart(first, lane)},
                                                {rowKey(last), lane, selectableLength(last, lane)}});
    selectionSettled();
}

void VexoVirtualList::mousePressEvent(QMouseEvent *event)
{
    if (!m_reach || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::optional<VexoListTextPoint> hit = textAt(event->position().toPoint(), false);
    // Shift moves the cursor of the existing selection instead of starting a new one, provided the
    // press is in the anchor's lane and, with oneText, in its row.
    const bool extends = hit && m_selection && event->modifiers().testFlag(Qt::ShiftModifier)
                         && hit->lane == m_selection->anchor.lane
                         && (*m_reach == VexoListSelectionReach::acrossRows || hit->rowKey == m_selection->anchor.rowKey);
    if (m_selection && !extends && (!hit || hit->rowKey != m_selection->anchor.rowKey || hit->lane != m_selection->anchor.lane))
        pressedOutsideSelection();
    if (!hit) {
        clearTextSelection();
        return;
    }
    // A press starts with anchor and cursor on the same point, so a plain click leaves a collapsed
    // selection. It is reported as settled on release.
    m_pointerSelecting = true;
    m_dragPos = event->position().toPoint();
    if (extends)
        m_selection->cursor = *hit;
    else
        m_selection = VexoListTextSelection{*hit, *hit};
    if (!extends)
        m_backAtEndSinceSelection = false;
    viewport()->update();
}

void VexoVirtualList::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pointerSelecting || !m_selection) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Only the pointer's own moves pick text. Rows that scroll under a still pointer (the list
    // following new text) leave the selection where the drag left it, also when Qt sends a move
    // of its own because a widget under the pointer appeared or went.
    const QPoint at = event->position().toPoint();
    if (at == m_dragPos)
        return;
    m_dragPos = at;
    if (const auto hit = textAt(m_dragPos, true)) {
        m_selection->cursor = *hit;
        viewport()->update();
    }
}

void VexoVirtualList::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pointerSelecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_pointerSelecting = false;
    // The release may be the first event to carry the final position. An unchanged one is skipped
    // for the same reason as in mouseMoveEvent: rows may have scrolled under a still pointer.
    if (event->position().toPoint() != m_dragPos) {
        if (const auto hit = textAt(event->position().toPoint(), true); hit && m_selection)
            m_selection->cursor = *hit;
    }
    selectionSettled();
}

void VexoVirtualList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::optional<VexoListTextPoint> hit = m_reach ? textAt(event->position().toPoint(), false) : std::nullopt;
    if (!hit) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const int row = rowOfKey(hit->rowKey);
    if (hit->offset < 0) {
        // On the heading: the heading alone.
        m_pointerSelecting = false;
        setTextSelection(VexoListTextSelection{*hit, {hit->rowKey, hit->lane, 0}});
        selectionSettled();
        return;
    }
    const QString text = selectableText(row, hit->lane, {0, selectableLength(row, hit->lane)});
    int start = std::clamp(hit->offset, 0, int(text.size()));
    int end = start;
    // Widens to the letters and digits on both sides. In "see you at 10" offset 5 gives 4 to 7,
    // "you"; offset 3, just after "see", gives 0 to 3. Between two other characters the selection
    // stays empty.
    while (start > 0 && text.at(start - 1).isLetterOrNumber())
        --start;
    while (end < text.size() && text.at(end).isLetterOrNumber())
        ++end;
    m_pointerSelecting = false;
    setTextSelection(VexoListTextSelection{{hit->rowKey, hit->lane, start}, {hit->rowKey, hit->lane, end}});
    selectionSettled();
}

void VexoVirtualList::keyPressEvent(QKeyEvent *event)
{
    if (m_reach && event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (!m_reach || !m_selection) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectWholeText();
        return;
    }
    // A reference, so the keys move the cursor inside its own row while the anchor stays. Stepping
    // back can reach -1, before the heading, if the row has one; stepping forward stops at the
    // text's length.
    VexoListTextPoint &cursor = m_selection->cursor;
    const int row = rowOfKey(cursor.rowKey);
    const int length = std::max(0, selectableLength(row, cursor.lane));
    if (event->matches(QKeySequence::SelectNextChar)) {
        cursor.offset = std::min(length, cursor.offset + 1);
    } else if (event->matches(QKeySequence::SelectPreviousChar)) {
        cursor.offset = std::max(laneStart(row, cursor.lane), cursor.offset - 1);
    } else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfDocument)) {
        cursor.offset = length;
    } else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfDocument)) {
        cursor.offset = 0;
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    viewport()->update();
    selectionSettled(); // the keyboard settles at once
}

void VexoVirtualList::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_reach) {
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    // The usual menu of selectable text.
    QMenu menu(this);
    QAction *copy = addWindowTextAction(&menu, [](const S &s) { return s.msgCopy(); });
    connect(copy, &QAction::triggered, this, &VexoVirtualList::copySelection);
    copy->setEnabled(!selectedText().isEmpty());
    // Selecting everything needs a selection to start from, because selectWholeText takes its lane
    // and row from the anchor.
    if (m_selection) {
        connect(addWindowTextAction(&menu, [](const S &s) { return s.meetingSelectAll(); }), &QAction::triggered, this,
                &VexoVirtualList::selectWholeText);
    }
    menu.exec(event->globalPos());
}

} // namespace vexo
