/*
 * Keeps a limited cache of laid-out rows behind a virtual list and moves a keyboard focus through
 * them. The base list asks for heights by estimateRow() and measureRow(), while subclasses fetch
 * whole layouts by paintedRow() when they need them; these look in the cache first, by row and
 * width. A theme change goes through takeStyle(), which renews the painter and drops the layouts
 * made with the old fonts. Selection works through laneLayout(), which a subclass overrides to
 * offer its text.
 */
#include "widgets/meeting_detail/meeting_painted_row_list.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/list_key_walk.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace vexo {

MeetingPaintedRowList::MeetingPaintedRowList(int keptRows, QWidget *parent)
    : VexoVirtualList(parent)
    , m_painter(MeetingTranscriptLinePainter::forWidget(this))
{
    // Rows go in at QCache's default cost of 1, so this is the number of rows kept. It must be at
    // least 1: QCache deletes an object that does not fit at once, and paintedRow() returns the
    // pointer it has just put in.
    m_layouts.setMaxCost(keptRows);
    VexoThemeScope::follow(this, [this] { takeStyle(); });
}

MeetingPaintedRowList::~MeetingPaintedRowList() = default;

// The order matters: the new painter comes first because the metrics, and a subclass's
// styleTaken(), read its style. Layouts are cleared before the rows are invalidated, so no height
// of the old style is found in the cache when they are measured again.
void MeetingPaintedRowList::takeStyle()
{
    m_painter = MeetingTranscriptLinePainter::forWidget(this);
    const QFontMetricsF body(m_painter->style().bodyFont);
    m_narrowAdvance = body.averageCharWidth();
    // U+4E00, a CJK ideograph, gives the advance of wide characters, which an average over narrow
    // letters would put too low.
    m_wideAdvance = body.horizontalAdvance(QChar(0x4E00));
    styleTaken();
    m_layouts.clear();
    invalidateAllRows();
}

// Not to be held across takeStyle(), which replaces the painter this is read from.
const MeetingTranscriptLineStyle &MeetingPaintedRowList::lineStyle() const
{
    return m_painter->style();
}

int MeetingPaintedRowList::estimatedLines(const QString &text, double width) const
{
    return MeetingTranscriptLinePainter::estimatedLineCount(text, width, m_narrowAdvance, m_wideAdvance);
}

// Stamps the width here, so layRowOut() need not set it, but layRowOut() must fill in the height:
// the measuring methods return it as it is.
std::unique_ptr<MeetingPaintedRow> MeetingPaintedRowList::madeRow(int row, int width)
{
    ++m_layoutsMade;
    std::unique_ptr<MeetingPaintedRow> made = layRowOut(row, width);
    made->width = width;
    return made;
}

// A layout made for another width counts as none. After a change from 400 to 380 the old entry is
// passed over, and the next insert for that row replaces it.
MeetingPaintedRow *MeetingPaintedRowList::keptRow(int row, int width)
{
    MeetingPaintedRow *kept = m_layouts.object(row);
    return kept && kept->width == width ? kept : nullptr;
}

// The cache owns the returned row. A later insert may push it out and delete it, so the pointer is
// for use at once, not for keeping.
MeetingPaintedRow *MeetingPaintedRowList::paintedRow(int row)
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const int width = rowWidth();
    if (MeetingPaintedRow *kept = keptRow(row, width))
        return kept;
    MeetingPaintedRow *made = madeRow(row, width).release();
    m_layouts.insert(row, made);
    return made;
}

int MeetingPaintedRowList::layOutAhead(int row)
{
    const int width = rowWidth();
    if (MeetingPaintedRow *kept = keptRow(row, width))
        return kept->height;
    MeetingPaintedRow *made = madeRow(row, width).release();
    // Read before the insert, which hands the row over to the cache and with it the right to
    // delete it.
    const int height = made->height;
    m_layouts.insert(row, made);
    return height;
}

// The layout goes first, or a new measure would find it in the cache and return the old height.
void MeetingPaintedRowList::forgetRow(int row)
{
    m_layouts.remove(row);
    invalidateRow(row);
}

int MeetingPaintedRowList::measureRow(int row, int width)
{
    if (MeetingPaintedRow *kept = keptRow(row, width))
        return kept->height;
    // A row measured while the list paints is one coming into view, painted right after: it keeps
    // its layout, or it would be laid out twice. Other measures (the rest of the list settling
    // while idle) keep only the height, so the rows kept laid out stay the ones painted lately.
    std::unique_ptr<MeetingPaintedRow> made = madeRow(row, width);
    const int height = made->height;
    if (m_painting)
        m_layouts.insert(row, made.release());
    return height;
}

void MeetingPaintedRowList::paintEvent(QPaintEvent *event)
{
    // Lets measureRow() tell a measure made inside this paint from one made at another time.
    m_painting = true;
    VexoVirtualList::paintEvent(event);
    m_painting = false;
}

// A row still laid out at this width gives its exact height, so the guess from characters is left
// to the others.
int MeetingPaintedRowList::estimateRow(int row, int width)
{
    if (MeetingPaintedRow *kept = keptRow(row, width))
        return kept->height;
    return estimateUnlaid(row, width);
}

// If a key occurs twice, the map ends up with the later row.
void MeetingPaintedRowList::setRowKeys(QStringList keys)
{
    m_keys = std::move(keys);
    m_rowOfKey.clear();
    for (int i = 0; i < m_keys.size(); ++i)
        m_rowOfKey.insert(m_keys.at(i), i);
}

QString MeetingPaintedRowList::rowKey(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return row < m_keys.size() ? m_keys.at(row) : QString::number(row);
}

// With keys set, only the map decides. Without them the key is read as a row number: "7" gives 7
// when there are more than seven rows, and "x" or a number out of range gives -1.
int MeetingPaintedRowList::rowOfKey(const QString &key) const
{
    if (!m_keys.isEmpty())
        return m_rowOfKey.value(key, -1);
    bool ok = false;
    const int row = key.toInt(&ok);
    return ok && row >= 0 && row < rowCount() ? row : -1;
}

std::pair<const QTextLayout *, QPointF> MeetingPaintedRowList::laneLayout(int, int)
{
    return { nullptr, {} };
}

// The point is relative to the row, so the lane's origin is taken off before the text layout is
// asked. A lane without a layout answers 0.
int MeetingPaintedRowList::selectableOffsetAt(int row, int lane, QPointF point)
{
    const auto [text, origin] = laneLayout(row, lane);
    if (!text)
        return 0;
    // Above the text stands its heading, taken whole: its place is before it.
    if (point.y() < origin.y() && !selectableHeading(row, lane).isEmpty())
        return -1;
    return MeetingTranscriptLinePainter::positionAt(*text, point - origin);
}

std::optional<QPointF> MeetingPaintedRowList::selectableCaretPoint(int row, int lane, int offset)
{
    const auto [text, origin] = laneLayout(row, lane);
    if (!text)
        return std::nullopt;
    const auto point = MeetingTranscriptLinePainter::caretPoint(*text, offset);
    return point ? std::optional<QPointF>(*point + origin) : std::nullopt;
}

// Clamping lets callers pass one step too far: with 10 rows, 10 becomes 9 and -1 becomes 0, so the
// walk stops at the ends.
void MeetingPaintedRowList::focusRow(int row)
{
    if (rowCount() == 0)
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    // Rows may have been removed since the last move, so the old row is checked against the count
    // before its ring is repainted.
    const int previous = std::exchange(m_focusRow, row);
    m_focusShown = true;
    // The ring stands a little outside its row.
    if (previous >= 0 && previous < rowCount())
        viewport()->update(rowRect(previous).adjusted(-8, -8, 8, 8));
    QScrollBar *bar = verticalScrollBar();
    // Scrolls just until the row's nearer edge is in view. At value 100 with a viewport of 300, a
    // row from 380 to 440 ends below 400, so the value becomes 140; a row starting at 50 sets it
    // to 50.
    const int top = rowTop(row);
    const int bottom = top + rowHeight(row);
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
    viewport()->update(rowRect(row).adjusted(-8, -8, 8, 8));
    // The rows are not widgets, so the list takes the focused row's name as its own and announces
    // the change.
    setAccessibleName(rowAccessibleName(row));
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// Only the ring goes; m_focusRow stays, so the next arrow key goes on from there.
void MeetingPaintedRowList::mousePressEvent(QMouseEvent *event)
{
    m_focusShown = false; // the ring is the keyboard's
    VexoVirtualList::mousePressEvent(event);
}

void MeetingPaintedRowList::keyPressEvent(QKeyEvent *event)
{
    const std::optional<ListWalkKey> walk = listWalkKeyOf(*event);
    if (!walk || rowCount() == 0) {
        VexoVirtualList::keyPressEvent(event);
        return;
    }
    // Before the keyboard has been on a row, this is one before the first row in view, so that
    // either arrow enters there. If row 12 is at the top, current is 11, and both next and
    // previous go to 12.
    const int current = m_focusRow < 0 ? rowAtContentY(verticalScrollBar()->value()) - 1 : m_focusRow;
    switch (*walk) {
    case ListWalkKey::next: focusRow(current + 1); return;
    case ListWalkKey::previous: focusRow(m_focusRow < 0 ? current + 1 : current - 1); return;
    case ListWalkKey::first: focusRow(0); return;
    case ListWalkKey::last: focusRow(rowCount() - 1); return;
    case ListWalkKey::activate:
    case ListWalkKey::edit:
        // With no row in focus the key does nothing, and it is not passed on to the base list
        // either.
        if (m_focusRow >= 0)
            activateRow(m_focusRow, *walk == ListWalkKey::edit);
        return;
    }
}

// The ring shows only while the list has focus, so its row is repainted to remove it. The row is
// remembered for when focus returns.
void MeetingPaintedRowList::focusOutEvent(QFocusEvent *event)
{
    VexoVirtualList::focusOutEvent(event);
    if (m_focusRow >= 0)
        viewport()->update(rowRect(m_focusRow).adjusted(-8, -8, 8, 8));
}

} // namespace vexo
