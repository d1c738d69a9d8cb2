/*
 * Lays out, paints and scrolls a column of variable-height rows that a subclass counts, measures
 * and draws, and handles text selection inside them. Changes to rows only lower two marks, the
 * first unmeasured row and the first stale top; ensureLayout later measures and sums from there,
 * and position queries and painting go through it first. Following the end rests on a shared
 * pinned flag, which user scrolling updates and programmatic scrolling leaves alone. A selection
 * stores row keys, turned into row numbers when needed, and an open selection can hold back
 * following. Pointer, keyboard and menu selection stay off until setSelectionReach is called.
 */
#include "widgets/record/meeting_column_list_view.h"

#include "generated/l10n.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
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

// The start and end paddings set the row width, so a change discards all measurements. Nothing is
// measured here; the next ensureLayout does it.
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
    // The paddings are the column's, not the viewport's: in right-to-left text a shown scrollbar
    // pushes the viewport's left edge in, and the rows must not move with it.
    return layoutDirection() == Qt::RightToLeft ? m_padEnd - viewport()->x() : m_padStart;
}

// Taken from the whole widget, not the viewport. With a width of 320 and paddings of 16 and 24 the
// rows get 280; a very narrow widget still gives measureRow at least 40.
int MeetingColumnListView::rowWidth() const
{
    // The scrollbar runs in the end padding, so its showing or hiding never re-wraps the rows.
    return std::max(40, width() - m_padStart - m_padEnd);
}

// Takes removed rows out at first and puts inserted unmeasured ones in their place. The slots must
// end up as many as rowCount(), or ensureLayout throws every height away. With 10 measured rows,
// replaceRows(4, 2, 3) leaves 11 slots: m_firstInvalid goes from 10 to 11, then down to 4, and
// layout measures rows 4 to 6 only.
void MeetingColumnListView::replaceRows(int first, int removed, int inserted)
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
    // The shift above treats the new slots as measured when everything before them was, so the
    // mark has to come back to the first of them.
    if (inserted > 0)
        m_firstInvalid = std::min(m_firstInvalid, first);
    updateFromRow(first);
    m_firstDirtyTop = std::min(m_firstDirtyTop, first);
}

// The slot keeps its old height until it is measured again; only the valid flag is dropped. A row
// out of range is ignored.
void MeetingColumnListView::invalidateRow(int row)
{
    if (row < 0 || row >= m_slots.size())
        return;
    updateFromRow(row);
    m_slots[row].valid = false;
    m_firstInvalid = std::min(m_firstInvalid, row);
    m_firstDirtyTop = std::min(m_firstDirtyTop, row);
}

void MeetingColumnListView::updateFromRow(int row)
{
    // A row that changes moves only the rows after it: what stands above it on screen stays.
    // Its top is known while no row before it changed since the last layout.
    if (row > m_firstDirtyTop || row >= m_tops.size()) {
        // The stored top may be stale here, or not exist yet, so the whole viewport is repainted.
        viewport()->update();
        return;
    }
    // A row that starts above the viewport is clamped to its upper edge, and one that starts below
    // it needs no repaint: with top 500, scroll value 200 and a viewport 250 high, 300 lies past
    // the end.
    const int top = std::max(0, m_tops[row] - verticalScrollBar()->value());
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

void MeetingColumnListView::invalidateAllRows()
{
    if (m_slots.size() != rowCount())
        m_slots = QList<RowSlot>(rowCount());
    for (RowSlot &slot : m_slots)
        slot.valid = false;
    m_firstInvalid = 0;
    m_firstDirtyTop = 0;
    viewport()->update();
}

// Brings heights, tops and scroll range up to date, and costs little when nothing changed. m_tops
// holds one entry more than there are rows, the last being the height of all rows: heights 30, 50
// and 20 give 0, 30, 80, 100. Even an empty list gets one entry, which contentHeight relies on
// when it reads the last one.
void MeetingColumnListView::ensureLayout()
{
    const int width = rowWidth();
    // Heights depend on the width through wrapping, so a new width makes each of them stale.
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        for (RowSlot &slot : m_slots)
            slot.valid = false;
        m_firstInvalid = 0;
        m_firstDirtyTop = 0;
    }
    if (m_slots.size() != rowCount()) {
        // A subclass that lost track: everything again.
        m_slots = QList<RowSlot>(rowCount());
        m_firstInvalid = 0;
        m_firstDirtyTop = 0;
    }
    // The size check also catches the very first call, when an empty list has no marks to clear
    // but m_tops still lacks its leading 0.
    if (m_firstInvalid >= m_slots.size() && m_firstDirtyTop >= m_slots.size() && m_tops.size() == m_slots.size() + 1)
        return;
    int firstChanged = int(m_slots.size());
    if (m_firstInvalid < m_slots.size()) {
        // Rows before m_firstInvalid are measured: a new sentence at the end measures only itself.
        for (int i = m_firstInvalid; i < m_slots.size(); ++i) {
            if (m_slots[i].valid)
                continue;
            const int height = measureRow(i, width);
            if (height != m_slots[i].height)
                firstChanged = std::min(firstChanged, i);
            m_slots[i] = RowSlot{height, true};
        }
    }
    m_firstInvalid = int(m_slots.size());
    // Summing starts at the earlier of the first changed height and the first stale top;
    // everything before that is still right.
    int from = std::min(firstChanged, m_firstDirtyTop);
    if (m_tops.size() != m_slots.size() + 1) {
        // Resizing leaves the added entries without real tops, so summing must start no later than
        // the last entry both sizes share. Growing from 10 to 12 rows takes m_tops from 11 to 13
        // entries and starts at index 10 at the latest.
        from = std::min<int>(from, int(std::min(m_tops.size(), m_slots.size() + 1)) - 1);
        m_tops.resize(m_slots.size() + 1);
    }
    from = std::max(0, from);
    if (from == 0)
        m_tops[0] = 0;
    for (int i = from; i < m_slots.size(); ++i)
        m_tops[i + 1] = m_tops[i] + m_slots[i].height;
    // Marked up to date before the range is set: a scrollbar that appears or goes can resize the
    // viewport, which leads back here through resizeEvent.
    m_firstDirtyTop = int(m_slots.size());
    updateScrollRange();
}

void MeetingColumnListView::updateScrollRange()
{
    const int total = m_tops.isEmpty() ? 0 : m_tops.last() + m_padBottom;
    const int maximum = std::max(0, total - viewport()->height());
    // Shrinking the range can clamp the scrollbar's value and so call scrollContentsBy. The flag
    // keeps that from counting as a scroll by the user, which would change pinned.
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

// Also accepts the row count itself, which gives the end of the last row without the bottom
// padding.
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

// Finds the first top beyond y and steps back one. With tops 0, 30, 80, 100, a y of 29 gives row 0
// and a y of 30 gives row 1. Positions above or below the rows give the first or last row, so a
// caller that needs a real hit must check the bounds itself; -1 means there are no rows.
int MeetingColumnListView::rowAtContentY(int y)
{
    ensureLayout();
    if (m_slots.isEmpty())
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, int(m_slots.size()) - 1);
}

// A list that fits its viewport counts as being at the end, so it stays pinned while it is still
// short.
bool MeetingColumnListView::isNearBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= 0)
        return true;
    return bar->maximum() - bar->value() <= kNearBottomPx;
}

// Waits for the event loop, so several calls in one go start a single animation and the layout
// sees all their rows. Whether a selection holds the list back is asked when the timer fires, not
// when the call is made.
void MeetingColumnListView::scrollToBottomNow()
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

// An open selection stops following so that its text does not move away. Once the user has
// scrolled back to the end after selecting, following resumes although the selection is still
// there; a collapsed selection never holds it.
bool MeetingColumnListView::selectionHoldsFollow() const
{
    if (m_backAtEndSinceSelection)
        return false;
    const std::optional<MeetingColumnSelectionRange> range = selectionRange();
    return range && !range->isCollapsed();
}

// A null mode is ignored because m_follow is dereferenced elsewhere without a check.
void MeetingColumnListView::shareFollowMode(std::shared_ptr<MeetingColumnFollowMode> mode)
{
    if (mode)
        m_follow = std::move(mode);
}

// Unlike scrollToBottomNow, this pins the list first and passes over any selection. Since the mode
// is shared, other lists with the same mode become pinned too.
void MeetingColumnListView::scrollToBottomForNotice()
{
    m_follow->pinned = true;
    QTimer::singleShot(0, this, [this] { animateToBottom(); });
}

void MeetingColumnListView::animateToBottom()
{
    if (!m_follow->pinned)
        return;
    ensureLayout();
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() - bar->value() < 1)
        return;
    // Stopping an animation before its end does not emit finished, so the flag set below stays on
    // until the new animation completes.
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
        // Rows may have arrived while the animation ran, so it ends at the present maximum: one
        // started towards 400 finishes at 460 if the range grew to that. The flag is cleared only
        // afterwards, so this last step is not taken for a user's scroll.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        m_autoScrolling = false;
        m_follow->pinned = isNearBottom();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Moves at once and does not look at pinned; callers decide that. The flag around setValue keeps
// scrollContentsBy from emitting userScrolled.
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

// Returns the smallest of the kept largest values, or 0 when there are no more than kept of them
// or kept is not positive. For 5, 9, 2, 7 and kept 2 the cut falls on 7. The vector is taken by
// value because nth_element reorders it.
quint64 MeetingColumnListView::oldestKeptUse(std::vector<quint64> uses, int kept)
{
    if (kept <= 0 || uses.size() <= std::size_t(kept))
        return 0;
    const auto cut = uses.end() - kept;
    std::nth_element(uses.begin(), cut, uses.end());
    return *cut;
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
    // Read after ensureLayout, which can shrink the range and with it the value.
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
    const bool wasPinned = m_follow->pinned;
    // With an unchanged width ensureLayout may return early, but the page step and maximum also
    // depend on the viewport height. For 1000 of content, going from 600 to 500 high raises the
    // maximum from 400 to 500, so the range is set again.
    ensureLayout();
    updateScrollRange();
    if (wasPinned)
        jumpToBottom();
}

void MeetingColumnListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // While hidden the list neither followed nor saw the user scroll the list it shares the mode with.
    if (m_follow->pinned)
        jumpToBottom();
}

// Every change of the scroll value arrives here, but only those not caused by a range update or
// the list's own scrolling decide whether it stays pinned.
void MeetingColumnListView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (m_settingRange || m_autoScrolling)
        return;
    m_follow->pinned = isNearBottom();
    if (m_selection && m_follow->pinned)
        m_backAtEndSinceSelection = true;
    emit userScrolled();
}

// Click focus lets the list receive the copy and selection keys after a press in it.
void MeetingColumnListView::setSelectionReach(MeetingColumnSelectionReach reach)
{
    m_reach = reach;
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
}

// By default a row's key is its number, so a selection stays at that number when rows are inserted
// above. A subclass that wants it to stay with the text must override this together with rowOfKey,
// which has to return -1 for an unknown key.
QString MeetingColumnListView::rowKey(int row) const
{
    return QString::number(row);
}

int MeetingColumnListView::rowOfKey(const QString &key) const
{
    bool ok = false;
    const int row = key.toInt(&ok);
    return ok && row >= 0 && row < rowCount() ? row : -1;
}

int MeetingColumnListView::selectableLaneAt(int, QPointF)
{
    return -1;
}

// A negative length means the row has no text in the lane, which differs from 0, an empty text
// that can still hold a cursor.
int MeetingColumnListView::selectableLength(int, int)
{
    return -1;
}

int MeetingColumnListView::selectableOffsetAt(int, int, QPointF)
{
    return 0;
}

QString MeetingColumnListView::selectableText(int, int, MeetingTextSpan)
{
    return {};
}

std::optional<QPointF> MeetingColumnListView::selectableCaretPoint(int, int, int)
{
    return std::nullopt;
}

void MeetingColumnListView::selectionSettled()
{
}

void MeetingColumnListView::pressedOutsideSelection()
{
}

std::optional<MeetingColumnSelectionRange> MeetingColumnListView::selectionRange() const
{
    if (!m_selection)
        return std::nullopt;
    return MeetingColumnSelectionRange::of(rowOfKey(m_selection->anchor.rowKey), m_selection->anchor,
                                           rowOfKey(m_selection->cursor.rowKey), m_selection->cursor);
}

MeetingTextSpan MeetingColumnListView::selectedSpanIn(int row, int lane, int length) const
{
    const auto range = selectionRange();
    return range ? range->spanIn(row, lane, length) : MeetingTextSpan{};
}

// A new selection holds following back again, even if an earlier one had already been released.
// Callers report the end of a selection through selectionSettled themselves.
void MeetingColumnListView::setTextSelection(std::optional<MeetingColumnTextSelection> selection)
{
    m_selection = std::move(selection);
    m_backAtEndSinceSelection = false;
    if (!m_selection)
        m_pointerSelecting = false;
    viewport()->update();
}

void MeetingColumnListView::clearTextSelection()
{
    if (m_selection)
        setTextSelection(std::nullopt);
    m_pointerSelecting = false;
}

// Converts a viewport position to one inside the row. With rowLeft 16, row top 300 and scroll
// value 200, the point (50, 120) becomes (34, 20).
QPointF MeetingColumnListView::inRow(int row, QPoint viewportPos)
{
    return QPointF(viewportPos) - QPointF(rowLeft(), rowTop(row) - verticalScrollBar()->value());
}

// A press must land on a row and on text in it. A drag is looser: it keeps the anchor's lane, and
// a pointer above or below the rows picks the first or last one.
std::optional<MeetingColumnTextPoint> MeetingColumnListView::textAt(QPoint viewportPos, bool dragging)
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
        return MeetingColumnTextPoint{rowKey(row), lane, selectableOffsetAt(row, lane, inRow(row, viewportPos))};
    }
    if (!m_selection)
        return std::nullopt;
    const MeetingColumnTextPoint &anchor = m_selection->anchor;
    if (*m_reach == MeetingColumnSelectionReach::oneText)
        row = rowOfKey(anchor.rowKey); // the drag stays inside its text, wherever the pointer goes
    if (row < 0 || selectableLength(row, anchor.lane) < 0)
        return std::nullopt; // a row without text in this lane keeps the cursor where it was
    return MeetingColumnTextPoint{rowKey(row), anchor.lane, selectableOffsetAt(row, anchor.lane, inRow(row, viewportPos))};
}

// Sets a selection from code, and does nothing unless both ends are existing rows with text in the
// same lane and the reach allows the span.
void MeetingColumnListView::selectText(const MeetingColumnTextPoint &from, const MeetingColumnTextPoint &to)
{
    const int fromRow = rowOfKey(from.rowKey);
    const int toRow = rowOfKey(to.rowKey);
    if (!m_reach || fromRow < 0 || toRow < 0 || from.lane != to.lane || selectableLength(fromRow, from.lane) < 0
        || selectableLength(toRow, to.lane) < 0)
        return;
    if (*m_reach == MeetingColumnSelectionReach::oneText && fromRow != toRow)
        return;
    m_pointerSelecting = false;
    setTextSelection(MeetingColumnTextSelection{from, to});
    selectionSettled();
}

QString MeetingColumnListView::selectedText()
{
    const auto range = selectionRange();
    if (!range)
        return {};
    QStringList parts;
    for (int row = range->firstRow; row <= range->lastRow; ++row) {
        const int length = selectableLength(row, range->lane);
        if (length < 0)
            continue;
        const MeetingTextSpan span = range->spanIn(row, range->lane, length);
        // An empty row between the ends is kept as a blank line, while an end row with nothing
        // selected is left out. Selecting from the end of row 2 into row 5 adds nothing for row 2
        // but keeps an empty row 3.
        if (!span.isEmpty() || (row > range->firstRow && row < range->lastRow))
            parts.append(selectableText(row, range->lane, span));
    }
    return parts.join(QLatin1Char('\n'));
}

void MeetingColumnListView::copySelection()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// The reverse of inRow: a caret point in the row becomes a viewport position, which may lie
// outside the visible part.
std::optional<QPoint> MeetingColumnListView::textPoint(const MeetingColumnTextPoint &at)
{
    const int row = rowOfKey(at.rowKey);
    if (row < 0)
        return std::nullopt;
    const auto point = selectableCaretPoint(row, at.lane, at.offset);
    if (!point)
        return std::nullopt;
    return (*point + QPointF(rowLeft(), rowTop(row) - verticalScrollBar()->value())).toPoint();
}

// Looks from a row in the direction of step, which must not be 0, and returns -1 when no row that
// way has text in the lane.
int MeetingColumnListView::rowWithText(int from, int lane, int step)
{
    for (int row = from; row >= 0 && row < rowCount(); row += step) {
        if (selectableLength(row, lane) >= 0)
            return row;
    }
    return -1;
}

// Needs an existing selection, since its anchor names the lane, and for oneText also the row.
void MeetingColumnListView::selectWholeText()
{
    if (!m_selection || !m_reach)
        return;
    const int lane = m_selection->anchor.lane;
    int first = rowOfKey(m_selection->anchor.rowKey);
    int last = first;
    if (*m_reach == MeetingColumnSelectionReach::acrossRows) {
        first = rowWithText(0, lane, 1);
        last = rowWithText(rowCount() - 1, lane, -1);
    }
    if (first < 0 || last < 0)
        return;
    setTextSelection(MeetingColumnTextSelection{{rowKey(first), lane, 0}, {rowKey(last), lane, selectableLength(last, lane)}});
    selectionSettled();
}

// Starts a selection at the text under the pointer, or with Shift moves only the cursor end and
// keeps the anchor. Extending needs the anchor's lane, and for oneText also its row.
void MeetingColumnListView::mousePressEvent(QMouseEvent *event)
{
    if (!m_reach || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::optional<MeetingColumnTextPoint> hit = textAt(event->position().toPoint(), false);
    const bool extends = hit && m_selection && event->modifiers().testFlag(Qt::ShiftModifier)
                         && hit->lane == m_selection->anchor.lane
                         && (*m_reach == MeetingColumnSelectionReach::acrossRows || hit->rowKey == m_selection->anchor.rowKey);
    // Called before the selection changes, so an override can still read the old one.
    if (m_selection && !extends && (!hit || hit->rowKey != m_selection->anchor.rowKey || hit->lane != m_selection->anchor.lane))
        pressedOutsideSelection();
    if (!hit) {
        clearTextSelection();
        return;
    }
    m_pointerSelecting = true;
    m_dragPos = event->position().toPoint();
    if (extends)
        m_selection->cursor = *hit;
    else
        m_selection = MeetingColumnTextSelection{*hit, *hit};
    if (!extends)
        m_backAtEndSinceSelection = false;
    viewport()->update();
}

void MeetingColumnListView::mouseMoveEvent(QMouseEvent *event)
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

void MeetingColumnListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pointerSelecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_pointerSelecting = false;
    // The pointer is looked up again only if it moved since the last drag event; otherwise rows
    // that scrolled under it would change the selection on release.
    if (event->position().toPoint() != m_dragPos) {
        if (const auto hit = textAt(event->position().toPoint(), true); hit && m_selection)
            m_selection->cursor = *hit;
    }
    selectionSettled();
}

// Selects the run of letters and digits around the hit. In "ab cd-e" an offset of 4 gives 3 to 5,
// "cd". Between two other characters the selection is empty.
void MeetingColumnListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::optional<MeetingColumnTextPoint> hit = m_reach ? textAt(event->position().toPoint(), false) : std::nullopt;
    if (!hit) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const int row = rowOfKey(hit->rowKey);
    const QString text = selectableText(row, hit->lane, {0, selectableLength(row, hit->lane)});
    int start = std::clamp(hit->offset, 0, int(text.size()));
    int end = start;
    while (start > 0 && text.at(start - 1).isLetterOrNumber())
        --start;
    while (end < text.size() && text.at(end).isLetterOrNumber())
        ++end;
    // The release that follows then goes to the base class and leaves the word as it is, instead
    // of moving the cursor to the pointer.
    m_pointerSelecting = false;
    setTextSelection(MeetingColumnTextSelection{{hit->rowKey, hit->lane, start}, {hit->rowKey, hit->lane, end}});
    selectionSettled();
}

void MeetingColumnListView::keyPressEvent(QKeyEvent *event)
{
    // Copy is consumed even with nothing selected, and the clipboard then keeps its content.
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
    MeetingColumnTextPoint &cursor = m_selection->cursor;
    const int row = rowOfKey(cursor.rowKey);
    // The keys below move the cursor only within its own row, so the document keys act like the
    // line keys. A row that has no text counts as length 0.
    const int length = std::max(0, selectableLength(row, cursor.lane));
    if (event->matches(QKeySequence::SelectNextChar)) {
        cursor.offset = std::min(length, cursor.offset + 1);
    } else if (event->matches(QKeySequence::SelectPreviousChar)) {
        cursor.offset = std::max(0, cursor.offset - 1);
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

void MeetingColumnListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_reach) {
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    // The usual menu of selectable text.
    QMenu menu(this);
    const S s = windowTexts(this);
    QAction *copy = menu.addAction(s.msgCopy(), this, &MeetingColumnListView::copySelection);
    copy->setEnabled(!selectedText().isEmpty());
    // Offered only with a selection, because selectWholeText takes its lane from the anchor.
    if (m_selection)
        menu.addAction(s.meetingSelectAll(), this, &MeetingColumnListView::selectWholeText);
    menu.exec(event->globalPos());
}

} // namespace vexo
