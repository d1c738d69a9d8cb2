/*
 * Draws the hour lines and labels of a week and places a child widget for each timed piece of a
 * schedule, plus a strip for the current time. rebuildBlocks turns the stored placements into
 * blocks, and placeChildren gives blocks and strip their rectangles. A new week or theme needs
 * both steps, while new column widths, a resize or a change of layout direction need only the
 * second. Positions are worked out left to right and mirrored at the end for right-to-left
 * layouts.
 */
#include "widgets/calendar/multi_day_grid.h"

#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_current_time_strip.h"
#include "widgets/calendar/calendar_event_card_style.h"
#include "widgets/calendar/calendar_timeline.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_timeline_hour_grid_style.h"

#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>

namespace vexo {

namespace {

using Grid = CalendarTimelineHourGrid;
constexpr double kWeekHourLabelAboveLine = 6;

} // namespace

MultiDayGrid::MultiDayGrid(QWidget *parent)
    : QWidget(parent)
    , m_anchor(new CalendarCurrentTimeStrip(this))
{
    m_anchor->setObjectName(QStringLiteral("calendar-multiday-current-anchor"));
    setObjectName(QStringLiteral("calendar-week-fixed-grid"));
    // The theme can change both the height of the hours and the look of the cards, so the height
    // is set again before the blocks are rebuilt.
    auto refresh = [this] {
        setFixedHeight(int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this))));
        rebuildBlocks();
    };
    VexoThemeScope::follow(this, refresh);
    followWindowTexts(this, [this] { rebuildBlocks(); });
    // No week is set yet, so the height is all that is needed here.
    setFixedHeight(int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this))));
}

// The date sets apart the pieces of one schedule that runs over several days, which share its id.
// Month and day are padded to two digits: id "a7" in month 3 on day 5 ends in "-03-05".
QString MultiDayGrid::blockKey(const QString &scheduleId, const QDateTime &segmentStart)
{
    const QDate date = segmentStart.toLocalTime().date();
    return QStringLiteral("calendar-multiday-entry-%1-%2-%3-%4")
        .arg(scheduleId)
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// The input is stored, not just used, because theme and text changes rebuild the blocks later
// without a new call.
void MultiDayGrid::setWeek(const QList<QDateTime> &days, const QList<QList<MultiDayPlacement>> &placementsByDay,
                           const QDateTime &now, std::function<void(const CalendarSchedule &)> onOpenSchedule)
{
    m_days = days;
    m_placementsByDay = placementsByDay;
    m_now = now;
    m_onOpenSchedule = std::move(onOpenSchedule);
    rebuildBlocks();
}

void MultiDayGrid::setGeometryOfColumns(const MultiDayGridGeometry &geometry)
{
    m_geometry = geometry;
    setFixedWidth(int(std::ceil(m_geometry.gridWidth())));
    // Needed besides resizeEvent: the column width can change by a fraction while the rounded-up
    // grid width stays the same, and then no resize follows.
    placeChildren();
    update();
}

QSize MultiDayGrid::sizeHint() const
{
    return {int(std::ceil(m_geometry.gridWidth())), int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this)))};
}

void MultiDayGrid::rebuildBlocks()
{
    const S texts = windowTexts(this);
    // Old blocks are indexed by object name and looked up by blockKey, so the two must stay the
    // same text. A piece that is still shown can then keep its widget across a rebuild.
    QHash<QString, CalendarTimelineBlock *> previous;
    for (CalendarTimelineBlock *block : std::as_const(m_blocks))
        previous.insert(block->objectName(), block);
    m_blocks.clear();
    m_blockPlaces.clear();
    const double inset = vexoSpace(this).inlineTight();
    for (int column = 0; column < m_placementsByDay.size(); ++column) {
        const QList<MultiDayPlacement> &day = m_placementsByDay[column];
        for (int i = 0; i < day.size(); ++i) {
            const MultiDayPlacement &placement = day[i];
            const QString key = blockKey(placement.schedule.scheduleId, placement.start);
            CalendarTimelineBlock *block = CalendarTimelineBlock::reuseOrCreate(previous, key, this);
            // Current and past are judged for the whole schedule, not for this day's piece, so all
            // pieces of a schedule over several days look alike.
            const bool current = scheduleIsCurrentAt(placement.schedule, m_now);
            const bool past = scheduleIsPastAt(placement.schedule, m_now);
            CalendarTimelineEventCardContent content{
                CalendarEventCardStyle::resolve(this, current, past, placement.schedule),
                calendarScheduleDisplayTitle(texts, placement.schedule.title),
                calendarTimelineTimeText(placement.start),
                calendarScheduleLocationLine(placement.schedule),
                calendarScheduleAttendeesLine(placement.schedule),
                placement.schedule.remark.trimmed(),
                calendarTimelineCardLayoutFor(placement.start, placement.end),
                0,
                true,
                current,
                false,
            };
            CalendarTimelineBlock::Shape shape{MultiDayGridGeometry::blockRadius, placement.startsBeforeDay,
                                               placement.endsAfterDay, inset, inset};
            block->setBlock(content, shape, CalendarTimelineBlock::openAction(m_onOpenSchedule, placement.schedule));
            m_blocks.append(block);
            // Runs parallel to m_blocks: entry n tells which column and which placement block n
            // shows. Both lists must be cleared and filled together, since placeChildren reads
            // them by the same index.
            m_blockPlaces.append({column, i});
        }
    }
    CalendarTimelineBlock::retire(previous);
    CalendarTimelineBlock::stackInPaintOrder(m_blocks, m_anchor);
    placeChildren();
    update();
}

// Moves the existing blocks and the time strip without creating any, which makes it cheap enough
// for each resize. It relies on m_blockPlaces still matching m_placementsByDay.
void MultiDayGrid::placeChildren()
{
    const double laneGap = vexoSpace(this).inlineTight();
    for (int i = 0; i < m_blocks.size(); ++i) {
        const auto [column, index] = m_blockPlaces[i];
        const QRectF box = multiDayBlockRect(m_geometry, column, m_placementsByDay[column][index], laneGap);
        CalendarTimelineBlock *block = m_blocks[i];
        block->setFit(box.height(), block->shape());
        block->setGeometry(calendarMirroredRect(this, box).toRect());
    }
    // Stays -1 when today is not among the shown days or no valid time has been set.
    int todayColumn = -1;
    for (int column = 0; column < m_days.size(); ++column) {
        if (m_now.isValid() && calendarSameDate(m_days[column], m_now))
            todayColumn = column;
    }
    // Before a valid time is set the system clock gives the height, so the strip always has a
    // place, though without a column.
    const double top = multiDayCurrentStripTop(m_now.isValid() ? m_now : QDateTime::currentDateTime());
    if (todayColumn >= 0) {
        const QRectF strip(m_geometry.columnStart(todayColumn), top, m_geometry.columnWidth,
                           Grid::weekCurrentStripHeight);
        m_anchor->setGeometry(calendarMirroredRect(this, strip).toRect());
        m_anchor->setRow(CalendarCurrentTimeStrip::Row{{}, 0, 0, 7});
    } else {
        // With today out of view the strip is cleared of its row but kept, one pixel wide, at the
        // height of the current time.
        m_anchor->setGeometry(calendarMirroredRect(this, QRectF(0, top, 1, Grid::weekCurrentStripHeight)).toRect());
        m_anchor->setRow(std::nullopt);
    }
}

void MultiDayGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void MultiDayGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change of direction alone does not resize the grid, so the mirrored positions have to be
    // worked out again here.
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeChildren();
        update();
    }
}

void MultiDayGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Blocks take their own clicks; the label column and the gaps between days create nothing.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - event->position().x() : event->position().x();
    int column = -1;
    for (int c = 0; c < m_days.size(); ++c) {
        const double start = m_geometry.columnStart(c);
        // The start belongs to the column and the end does not, so a click exactly on the end
        // falls into the gap.
        if (x >= start && x < start + m_geometry.columnWidth)
            column = c;
    }
    if (event->button() != Qt::LeftButton || column < 0 || !m_onCreateAt) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // Called through a copy, so the operation may be replaced while it runs.
    if (auto call = m_onCreateAt)
        call(CalendarTimeline::slotStartAt(m_days[column], event->position().y()));
}

void MultiDayGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VexoTextStyle style = CalendarTimelineHourGridStyle::hourLabelStyle(this, true);
    const double lineHeight = style.lineHeightPx().value_or(12);
    const double labelWidth = Grid::timeLabelWidthForGridStart(
        MultiDayGridGeometry::labelColumnWidth + MultiDayGridGeometry::dayGap,
        CalendarTimelineHourGridStyle::labelToLineGapOf(this));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The side is already chosen for the direction; AlignAbsolute keeps Qt from swapping left and
    // right a second time.
    const Qt::Alignment towardGrid = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const VexoColor lineColor = vexo(this).borderDefault;
    const double dash = vexoSpace(this).inlineTight();
    painter.setFont(style.toFont());
    // Twenty-four hours need 25 lines, 0 to 24. A label starts 6 above its line, but the last one
    // ends on its line so as not to run past it: with a line height of 12 and the last line at
    // 1200, it starts at 1188.
    for (int hour = 0; hour <= 24; ++hour) {
        const double y = Grid::lineY(hour);
        const double labelTop = hour < 24 ? y - kWeekHourLabelAboveLine : y - lineHeight;
        // Set again for each label, so its colour does not depend on the pen left behind by the
        // line painting below.
        painter.setPen(style.color->toQColor());
        painter.drawText(calendarMirroredRect(this, QRectF(0, labelTop, labelWidth, lineHeight)),
                         int(towardGrid | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip,
                         hour < 24 ? calendarTimelineHourLabel(hour) : QStringLiteral("24:00"));
        // Counts seven columns rather than m_days, so the empty grid has its lines before a week
        // is set.
        for (int column = 0; column < 7; ++column) {
            const QRectF line = calendarMirroredRect(this, QRectF(m_geometry.columnStart(column), y, m_geometry.columnWidth, 1));
            CalendarDashedHourLine::paint(painter, line.left(), y, line.width(), lineColor, dash);
        }
    }
}

} // namespace vexo
