#include "widgets/base/vexo_widget_row_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace vexo {

namespace {

// Rows on screen are built in the step that shows them, from where the reader looks, until they
// cover the screen or the turn has taken this long: the rest follow in the next turns, so a change
// that uncovers a whole screen (a long reply deleted above it) never holds the window. Long enough
// that a tall screen of messages is full after the step also while another process takes half the
// core; rows the estimates put on screen but the built ones pushed off wait for the next turns.
constexpr qint64 kScreenSliceMs = 20;
// Rows only near the screen, while the turn has taken less than this.
constexpr qint64 kNearSliceMs = 8;

int heightOf(const QWidget &widget, int width)
{
    if (widget.isHidden() && widget.testAttribute(Qt::WA_WState_ExplicitShowHide))
        return 0;
    return std::max(0, widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
}

} // namespace

VexoWidgetRowList::VexoWidgetRowList(QWidget *parent)
    : VexoVirtualList(parent)
{
    setRowsPaintThemselves(true);
    m_syncTimer = new QTimer(this);
    m_syncTimer->setSingleShot(true);
    m_syncTimer->setInterval(0);
    connect(m_syncTimer, &QTimer::timeout, this, &VexoWidgetRowList::syncRowWidgets);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, m_syncTimer, qOverload<>(&QTimer::start));
}

VexoWidgetRowList::~VexoWidgetRowList() = default;

QWidget *VexoWidgetRowList::rowWidget(int row) const
{
    return row >= 0 && row < m_hosted.size() ? m_hosted[row].widget.data() : nullptr;
}

void VexoWidgetRowList::releaseRowWidget(QWidget *widget)
{
    delete widget;
}

std::optional<int> VexoWidgetRowList::knownRowHeight(int, int) const
{
    return std::nullopt;
}

bool VexoWidgetRowList::keepsRowWidget(int) const
{
    return false;
}

std::optional<QString> VexoWidgetRowList::copiedRowText(int) const
{
    return std::nullopt;
}

QList<std::pair<int, QString>> VexoWidgetRowList::textsOfRowsNotShown() const
{
    QList<std::pair<int, QString>> texts;
    for (int row = 0, count = rowCount(); row < count; ++row) {
        if (std::optional<QString> text = copiedRowText(row))
            texts.append({row, std::move(*text)});
    }
    return texts;
}

bool VexoWidgetRowList::holdsFocus(int row) const
{
    const QWidget *focus = QApplication::focusWidget();
    const QWidget *widget = rowWidget(row);
    return focus && widget && (widget == focus || widget->isAncestorOf(focus));
}

void VexoWidgetRowList::syncHosted()
{
    const int count = rowCount();
    if (m_hosted.size() == count)
        return;
    for (int row = 0; row < m_hosted.size(); ++row)
        release(row);
    m_hosted = QList<Hosted>(count);
}

int VexoWidgetRowList::rowOfWidget(const QObject *widget) const
{
    for (int row = 0; row < m_hosted.size(); ++row) {
        if (m_hosted[row].widget == widget)
            return row;
    }
    return -1;
}

void VexoWidgetRowList::beginRowChanges()
{
    if (m_changeDepth++ == 0)
        m_changePlace = shownPlace();
}

void VexoWidgetRowList::endRowChanges()
{
    if (m_changeDepth <= 0 || --m_changeDepth > 0)
        return;
    relayoutKeeping(m_changePlace);
    syncRowWidgets();
}

void VexoWidgetRowList::replaceWidgetRows(int first, int removed, int inserted)
{
    beginRowChanges();
    first = std::clamp(first, 0, int(m_hosted.size()));
    removed = std::clamp(removed, 0, int(m_hosted.size()) - first);
    for (int row = first; row < first + removed; ++row)
        release(row);
    m_hosted.remove(first, removed);
    m_hosted.insert(first, inserted, Hosted{});
    replaceRows(first, removed, inserted);
    endRowChanges();
}

void VexoWidgetRowList::rowChanged(int row)
{
    if (row < 0 || row >= m_hosted.size())
        return;
    beginRowChanges();
    if (!m_hosted[row].widget)
        m_hosted[row].width = -1;
    invalidateRow(row);
    endRowChanges();
}

void VexoWidgetRowList::buildRowWidget(int row)
{
    if (row < 0 || row >= m_hosted.size() || m_hosted[row].widget)
        return;
    QWidget *widget = createRowWidget(row, viewport());
    if (!widget)
        return;
    m_hosted[row].widget = widget;
    widget->installEventFilter(this);
    invalidateRow(row);
}

void VexoWidgetRowList::release(int row)
{
    QWidget *widget = m_hosted[row].widget;
    m_hosted[row].widget = nullptr;
    if (!widget)
        return;
    widget->removeEventFilter(this);
    releaseRowWidget(widget);
}

int VexoWidgetRowList::measureRow(int row, int width)
{
    if (row < 0 || row >= m_hosted.size())
        return 0;
    Hosted &hosted = m_hosted[row];
    if (hosted.widget) {
        hosted.height = heightOf(*hosted.widget, width);
        hosted.width = width;
        return hosted.height;
    }
    if (hosted.width == width)
        return hosted.height;
    if (const std::optional<int> known = knownRowHeight(row, width)) {
        hosted.height = std::max(0, *known);
        hosted.width = width;
        return hosted.height;
    }
    return std::max(0, estimateRowHeight(row, width));
}

void VexoWidgetRowList::paintRow(QPainter &, int, const QRect &)
{
    // Each row's widget paints itself.
}

void VexoWidgetRowList::placeWidgets()
{
    const int offset = verticalScrollBar()->value();
    const int left = rowLeft();
    const int width = rowWidth();
    for (int row = 0; row < m_hosted.size(); ++row) {
        QWidget *widget = m_hosted[row].widget;
        if (!widget)
            continue;
        const QRect box(left, rowTop(row) - offset, width, rowHeight(row));
        if (widget->geometry() != box)
            widget->setGeometry(box);
    }
}

void VexoWidgetRowList::relayoutKeeping(const ShownPlace &place, bool paintFirst)
{
    (void)contentHeight(); // lays out what changed
    placeWidgets();
    keepShownPlace(place, paintFirst);
}

void VexoWidgetRowList::remeasureBuilt()
{
    if (m_syncing) {
        m_remeasureAfterSync = true;
        return;
    }
    const int width = rowWidth();
    (void)contentHeight();
    bool changed = false;
    for (int row = 0; row < m_hosted.size(); ++row) {
        const Hosted &hosted = m_hosted[row];
        if (!hosted.widget || heightOf(*hosted.widget, width) == rowHeight(row))
            continue;
        if (!changed) {
            changed = true;
            beginRowChanges();
        }
        invalidateRow(row);
    }
    if (changed)
        endRowChanges();
}

void VexoWidgetRowList::syncRowWidgets()
{
    if (m_syncing || m_changeDepth > 0)
        return;
    m_syncTimer->stop();
    QElapsedTimer turn;
    turn.start();
    bool more = false; // rows wait for the next turn
    bool finished = false; // the last rows measured ahead got their heights
    {
        QScopedValueRollback guard(m_syncing, true);
        syncHosted();
        const int width = rowWidth();
        (void)contentHeight();
        QScrollBar *bar = verticalScrollBar();
        const int screen = viewport()->height() > 0 ? viewport()->height() : height();
        const int count = int(m_hosted.size());
        // Rows on screen now: measuring them can bring others in, a few rounds settle it. New rows
        // paint whole anyway: nothing is painted ahead of the moves.
        for (int round = 0; round < 8 && count > 0; ++round) {
            const ShownPlace place = shownPlace();
            const int offset = bar->value();
            const int first = rowAtContentY(offset);
            const int last = rowAtContentY(offset + screen - 1);
            // A reader at the end sees the newest first, any other the rows from the screen's top.
            const int from = place.atEnd ? std::min(last, count - 1) : std::max(0, first);
            const int to = place.atEnd ? std::max(0, first) : std::min(last, count - 1);
            const int step = place.atEnd ? -1 : 1;
            bool built = false;
            // How much of the screen the rows from its edge up to here take, at their measured
            // heights (a row never built stands at an estimate, so the range above can be stale).
            int covered = place.atEnd ? offset + screen - (rowTop(from) + rowHeight(from)) : rowTop(from) - offset;
            for (int row = from; row != to + step; row += step) {
                if (covered >= screen)
                    break;
                if (!m_hosted[row].widget) {
                    if (built && turn.elapsed() >= kScreenSliceMs) {
                        more = true;
                        break;
                    }
                    buildRowWidget(row);
                    built = true;
                }
                covered += rowHeight(row);
            }
            if (!built)
                break;
            relayoutKeeping(place, false);
            if (more)
                break;
        }
        // Rows within a screen of what is shown, a few milliseconds' worth a turn.
        if (!more) {
            const ShownPlace place = shownPlace();
            const int offset = bar->value();
            QList<int> near;
            for (int row = count - 1; row >= 0; --row) {
                const int top = rowTop(row);
                if (!m_hosted[row].widget && top < offset + 2 * screen && top + rowHeight(row) > offset - screen)
                    near.append(row);
            }
            for (const int row : std::as_const(near)) {
                if (turn.elapsed() >= kNearSliceMs) {
                    more = true;
                    break;
                }
                buildRowWidget(row);
            }
            if (!near.isEmpty())
                relayoutKeeping(place, false);
        }
        // A page of rows never measured, nearest the screen first, in the same few milliseconds:
        // those far from it go again below and keep only their heights.
        QList<int> ahead;
        for (int row = 0; row < count; ++row) {
            if (!m_hosted[row].widget && m_hosted[row].width != width)
                ahead.append(row);
        }
        const bool measuring = !ahead.isEmpty() && ahead.size() <= m_measuredAhead;
        if (measuring && !more) {
            const ShownPlace place = shownPlace();
            const int offset = bar->value();
            const auto distance = [&](int row) {
                const int top = rowTop(row);
                const int bottom = top + rowHeight(row);
                return bottom <= offset ? offset - bottom : std::max(0, top - (offset + screen));
            };
            std::stable_sort(ahead.begin(), ahead.end(), [&](int a, int b) { return distance(a) < distance(b); });
            bool built = false;
            for (const int row : std::as_const(ahead)) {
                if (turn.elapsed() >= kNearSliceMs) {
                    more = true;
                    break;
                }
                buildRowWidget(row);
                built = true;
            }
            if (built)
                relayoutKeeping(place, false);
        } else if (measuring) {
            more = true;
        }
        // Rows three screens away let their widgets go.
        const int offset = bar->value();
        for (int row = 0; row < count; ++row) {
            if (!m_hosted[row].widget)
                continue;
            const int top = rowTop(row);
            const bool far = top + rowHeight(row) <= offset - 3 * screen || top >= offset + 4 * screen;
            if (far && !keepsRowWidget(row) && !holdsFocus(row))
                release(row);
        }
        placeWidgets();
        if (more)
            m_syncTimer->start();
        finished = m_measuringAhead && !(measuring && more);
        m_measuringAhead = measuring && more;
    }
    if (std::exchange(m_remeasureAfterSync, false))
        remeasureBuilt();
    if (finished)
        emit measuredAhead();
}

void VexoWidgetRowList::resizeEvent(QResizeEvent *event)
{
    const ShownPlace place = shownPlace();
    VexoVirtualList::resizeEvent(event);
    relayoutKeeping(place);
    m_syncTimer->start();
}

void VexoWidgetRowList::showEvent(QShowEvent *event)
{
    VexoVirtualList::showEvent(event);
    m_syncTimer->start(); // a list laid out while hidden built for no screen
}

void VexoWidgetRowList::scrollContentsBy(int dx, int dy)
{
    VexoVirtualList::scrollContentsBy(dx, dy);
    m_syncTimer->start();
}

bool VexoWidgetRowList::viewportEvent(QEvent *event)
{
    // A built row's widget asked for another size.
    if (event->type() == QEvent::LayoutRequest)
        remeasureBuilt();
    return VexoVirtualList::viewportEvent(event);
}

bool VexoWidgetRowList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched->parent() == viewport() && rowOfWidget(watched) >= 0)
        remeasureBuilt();
    return VexoVirtualList::eventFilter(watched, event);
}

bool VexoWidgetRowList::focusNextPrevChild(bool next)
{
    const bool moved = VexoVirtualList::focusNextPrevChild(next);
    // The keyboard reached a widget of a row: the row scrolls into view as far as it can.
    QWidget *focus = QApplication::focusWidget();
    if (moved && focus && viewport()->isAncestorOf(focus)) {
        const QRect box(focus->mapTo(viewport(), QPoint(0, 0)), focus->size());
        const int screen = viewport()->height();
        int delta = 0;
        if (box.top() < 0)
            delta = box.top();
        else if (box.bottom() >= screen)
            delta = std::min(box.bottom() - screen + 1, box.top());
        if (delta != 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + delta);
    }
    return moved;
}

} // namespace vexo
