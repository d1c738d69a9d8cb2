/*
 * Draws one day as a vertical hour grid and places a child widget on it for each schedule segment
 * of that day. New schedules, theme changes and text changes go through rebuildBlocks, which
 * computes the placements, fills the blocks and then calls placeChildren; a resize or a direction
 * change only repeats the placing. The hour labels and dashed lines are painted by the widget
 * itself, and the current time is shown by a separate strip. Double-clicking the empty grid
 * reports a half-hour slot.
 */
#include "widgets/calendar/calendar_timeline.h"

#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_current_time_strip.h"
#include "widgets/calendar/calendar_event_card_style.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_timeline_hour_grid_style.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

using Grid = CalendarTimelineHourGrid;
// Shared by the painting of the labels and the test for a clash with the current time, which must
// agree on where a label sits.
constexpr double kDayHourLabelAboveLine = 7;

} // namespace

CalendarTimeline::CalendarTimeline(QWidget *parent)
    : QWidget(parent)
    , m_anchor(new CalendarCurrentTimeStrip(this))
{
    m_anchor->setObjectName(QStringLiteral("calendar-timeline-current-anchor"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The content height comes from the theme-dependent grid style, so the fixed height is renewed
    // before the blocks are laid out again.
    auto refresh = [this] {
        setFixedHeight(int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this))));
        rebuildBlocks();
    };
    VexoThemeScope::follow(this, refresh);
    followWindowTexts(this, [this] { rebuildBlocks(); });
    // Gives the widget its full height even before any schedules are set. Rounding up keeps the
    // last fraction of a pixel.
    setFixedHeight(int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this))));
}

void CalendarTimeline::setSchedules(const QList<CalendarSchedule> &schedules, const QDateTime &day,
                                    const QDateTime &now, bool isToday,
                                    std::function<void(const CalendarSchedule &)> onOpenSchedule)
{
    m_schedules = schedules;
    m_day = day;
    m_now = now;
    m_isToday = isToday;
    m_onOpenSchedule = std::move(onOpenSchedule);
    rebuildBlocks();
}

double CalendarTimeline::initialOffsetFor(const QDateTime &now, const QList<CalendarSchedule> &schedules,
                                          const QDateTime &day)
{
    return calendarTimelineInitialOffset(now, schedules, day);
}

QList<CalendarTimelineBlock *> CalendarTimeline::blocks() const
{
    return m_blocks;
}

CalendarTimelineBlock *CalendarTimeline::blockFor(const QString &scheduleId) const
{
    // The name must be built exactly as in rebuildBlocks. The result is null when the schedule has
    // no block on this day.
    return findChild<CalendarTimelineBlock *>(QStringLiteral("calendar-timeline-entry-") + scheduleId,
                                              Qt::FindDirectChildrenOnly);
}

void CalendarTimeline::rebuildBlocks()
{
    // Without a valid day there are no placements, so every existing block ends up retired.
    m_placements = m_day.isValid() ? layoutCalendarTimelineDaySegments(calendarDaySegments(m_schedules, m_day))
                                   : QList<CalendarTimelineDaySegmentPlacement>{};
    const S texts = windowTexts(this);
    // Old blocks are looked up by object name, so a schedule that is still shown can keep its
    // widget across rebuilds.
    QHash<QString, CalendarTimelineBlock *> previous;
    for (CalendarTimelineBlock *block : std::as_const(m_blocks))
        previous.insert(block->objectName(), block);
    m_blocks.clear();
    for (const CalendarTimelineDaySegmentPlacement &placement : std::as_const(m_placements)) {
        const CalendarScheduleDaySegment &segment = placement.segment;
        const QString key = QStringLiteral("calendar-timeline-entry-") + segment.schedule.scheduleId;
        CalendarTimelineBlock *block = CalendarTimelineBlock::reuseOrCreate(previous, key, this);
        // A block is current only when today is shown, while past depends on m_now alone.
        const bool current = m_isToday && scheduleIsCurrentAt(segment.schedule, m_now);
        const bool past = scheduleIsPastAt(segment.schedule, m_now);
        CalendarTimelineEventCardContent content{
            CalendarEventCardStyle::resolve(this, current, past, segment.schedule),
            calendarScheduleDisplayTitle(texts, segment.schedule.title),
            calendarTimelineRangeText(segment),
            calendarScheduleLocationLine(segment.schedule),
            calendarScheduleAttendeesLine(segment.schedule),
            segment.schedule.remark.trimmed(),
            calendarTimelineCardLayoutFor(segment.start, segment.end),
            0,
            false,
            current,
            true,
        };
        CalendarTimelineBlock::Shape shape;
        shape.radius = vexoShape(this).detail();
        // An edge cut by midnight is square. A schedule from 22:00 to 02:00 has a square bottom on
        // its first day and a square top on the next.
        shape.squareTop = segment.startsBeforeDay;
        shape.squareBottom = segment.endsAfterDay;
        block->setBlock(content, shape, CalendarTimelineBlock::openAction(m_onOpenSchedule, segment.schedule));
        // Appended in placement order, because placeChildren pairs m_blocks[i] with
        // m_placements[i].
        m_blocks.append(block);
    }
    CalendarTimelineBlock::retire(previous);
    CalendarTimelineBlock::stackInPaintOrder(m_blocks, m_anchor);
    placeChildren();
    update();
}

void CalendarTimeline::placeChildren()
{
    const double gap = vexoSpace(this).inlineTight();
    for (int i = 0; i < m_blocks.size() && i < m_placements.size(); ++i) {
        const QRectF box = calendarDayTimelineBlockRect(m_placements[i], width(), gap);
        CalendarTimelineBlock *block = m_blocks[i];
        // Starts from the block's present shape so that the radius and square edges from
        // rebuildBlocks survive; only the margins change here.
        CalendarTimelineBlock::Shape shape = block->shape();
        // A box 40 high gets the wider vertical margin unless its layout is the short one; a box
        // 30 high always gets the tighter one.
        const bool roomy = block->content().layout != CalendarTimelineCardLayout::short_ && box.height() >= 36;
        // A quarter of the width, at most 10: a box 24 wide gets 6, one 200 wide gets 10.
        shape.horizontalMargin = std::min(box.width() / 4, 10.0);
        shape.verticalMargin = roomy ? vexoSpace(this).stackRelated() : vexoSpace(this).inlineTight();
        block->setFit(box.height(), shape);
        // The box is computed for left-to-right and mirrored only here.
        block->setGeometry(calendarMirroredRect(this, box).toRect());
    }
    // The strip is positioned on any day, but it gets a row to show only when today is displayed.
    const double top = calendarDayCurrentAnchorTop(m_now.isValid() ? m_now : QDateTime::currentDateTime());
    m_anchor->setGeometry(QRect(0, int(top), width(), int(Grid::dayCurrentAnchorHeight)));
    if (m_isToday) {
        m_anchor->setRow(CalendarCurrentTimeStrip::Row{calendarTimelineTimeText(m_now),
                                                      CalendarTimelineHourGridStyle::dayTimeLabelWidthOf(this),
                                                      CalendarTimelineHourGridStyle::labelToLineGapOf(this), 12});
    } else {
        m_anchor->setRow(std::nullopt);
    }
}

QSize CalendarTimeline::sizeHint() const
{
    return {400, int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this)))};
}

void CalendarTimeline::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Width affects only the geometry, so the contents need no rebuild.
    placeChildren();
}

void CalendarTimeline::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeChildren();
        // The labels and lines are painted by this widget and change sides too, so moving the
        // children is not enough.
        update();
    }
}

void CalendarTimeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VexoTextStyle style = CalendarTimelineHourGridStyle::dayTimelineHourLabelStyle(this);
    const QFont font = style.toFont();
    const double lineHeight = style.lineHeightPx().value_or(12);
    const double labelWidth = CalendarTimelineHourGridStyle::dayTimeLabelWidthOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The side is already chosen for the direction, and AlignAbsolute stops Qt from flipping it
    // again.
    const Qt::Alignment towardLine = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const VexoColor lineColor = vexo(this).borderDefault;
    const double dash = vexoSpace(this).inlineTight();
    // A widget narrower than the label column gets lines of zero width, not negative.
    const double lineWidth = std::max(0.0, width() - Grid::dayLabelColumnWidth);
    const double lineX = rtl ? 0 : Grid::dayLabelColumnWidth;
    painter.setFont(font);
    // On today the current time's label takes the place of an hour label it would run into.
    const std::optional<int> yielding =
        m_isToday ? calendarDayHourLabelUnderCurrentTime(m_now.isValid() ? m_now : QDateTime::currentDateTime(),
                                                         kDayHourLabelAboveLine, lineHeight)
                  : std::nullopt;
    for (int hour = 0; hour <= 24; ++hour) {
        const double y = Grid::lineY(hour);
        // The last label ends at its line instead of straddling it, so it does not run past the
        // bottom. With a line height of 12 it starts 12 above the line, the others 7 above.
        const double labelTop = hour < 24 ? y - kDayHourLabelAboveLine : y - lineHeight;
        painter.setPen(style.color->toQColor());
        // An empty yielding differs from every hour, so all labels are drawn. When a label does
        // yield, its line is still painted.
        if (hour != yielding)
            painter.drawText(calendarMirroredRect(this, QRectF(0, labelTop, labelWidth, lineHeight)),
                         int(towardLine | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip,
                         hour < 24 ? calendarTimelineHourLabel(hour) : QStringLiteral("24:00"));
        CalendarDashedHourLine::paint(painter, lineX, y, lineWidth, lineColor, dash);
    }
}

QDateTime CalendarTimeline::slotStartAt(const QDateTime &day, double y)
{
    // One pixel below the top inset is one minute. At 605 pixels, minute 605 rounds down to 600,
    // which is 10:00; clicks above the grid give 00:00 and clicks below it 23:30.
    const int minute = std::clamp(int(std::floor(y - CalendarTimelineHourGrid::topInset)), 0, 24 * 60 - 1);
    return QDateTime(day.date(), QTime(0, 0)).addSecs(qint64(minute / 30 * 30) * 60);
}

void CalendarTimeline::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Blocks take their own clicks; only the empty grid creates.
    if (event->button() != Qt::LeftButton || !m_onCreateAt || !m_day.isValid()) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // Calls a copy, so the function stays alive even if the call replaces m_onCreateAt or destroys
    // this widget.
    if (auto call = m_onCreateAt)
        call(slotStartAt(m_day, event->position().y()));
}

} // namespace vexo
