#include "widgets/calendar/multi_day_grid.h"

#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_current_time_strip.h"
#include "widgets/calendar/calendar_event_card_style.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_timeline_hour_grid_style.h"

#include <QEvent>
#include <QHash>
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
    auto refresh = [this] {
        setFixedHeight(int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this))));
        rebuildBlocks();
    };
    VexoThemeScope::follow(this, refresh);
    followWindowTexts(this, [this] { rebuildBlocks(); });
    setFixedHeight(int(std::ceil(CalendarTimelineHourGridStyle::contentHeight(this))));
}

QString MultiDayGrid::blockKey(const QString &scheduleId, const QDateTime &segmentStart)
{
    const QDate date = segmentStart.toLocalTime().date();
    return QStringLiteral("calendar-multiday-entry-%1-%2-%3-%4")
        .arg(scheduleId)
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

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
            CalendarTimelineBlock *block = previous.take(key);
            if (!block) {
                block = new CalendarTimelineBlock(this);
                block->setObjectName(key);
            }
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
            auto open = m_onOpenSchedule;
            const CalendarSchedule schedule = placement.schedule;
            block->setBlock(content, shape, [open, schedule] {
                if (open)
                    open(schedule);
            });
            m_blocks.append(block);
            m_blockPlaces.append({column, i});
        }
    }
    // Later, not now: the tapped block may be among them, still inside its mouse event.
    for (CalendarTimelineBlock *stale : std::as_const(previous)) {
        stale->hide();
        stale->setObjectName(QString());
        stale->deleteLater();
    }
    for (CalendarTimelineBlock *block : std::as_const(m_blocks)) {
        block->raise();
        block->show();
    }
    m_anchor->raise();
    placeChildren();
    update();
}

QRectF MultiDayGrid::mirrored(QRectF box) const
{
    if (layoutDirection() == Qt::RightToLeft)
        box.moveLeft(width() - box.right());
    return box;
}

void MultiDayGrid::placeChildren()
{
    const double laneGap = vexoSpace(this).inlineTight();
    for (int i = 0; i < m_blocks.size(); ++i) {
        const auto [column, index] = m_blockPlaces[i];
        const QRectF box = multiDayBlockRect(m_geometry, column, m_placementsByDay[column][index], laneGap);
        CalendarTimelineBlock *block = m_blocks[i];
        if (block->content().availableHeight != box.height()) {
            CalendarTimelineEventCardContent content = block->content();
            content.availableHeight = box.height();
            const CalendarSchedule schedule = m_placementsByDay[column][index].schedule;
            auto open = m_onOpenSchedule;
            block->setBlock(content, block->shape(), [open, schedule] {
                if (open)
                    open(schedule);
            });
        }
        block->setGeometry(mirrored(box).toRect());
    }
    int todayColumn = -1;
    for (int column = 0; column < m_days.size(); ++column) {
        if (m_now.isValid() && calendarSameDate(m_days[column], m_now))
            todayColumn = column;
    }
    const double top = multiDayCurrentStripTop(m_now.isValid() ? m_now : QDateTime::currentDateTime());
    if (todayColumn >= 0) {
        const QRectF strip(m_geometry.columnStart(todayColumn), top, m_geometry.columnWidth,
                           Grid::weekCurrentStripHeight);
        m_anchor->setGeometry(mirrored(strip).toRect());
        m_anchor->setRow(CalendarCurrentTimeStrip::Row{{}, 0, 0, 7});
    } else {
        m_anchor->setGeometry(mirrored(QRectF(0, top, 1, Grid::weekCurrentStripHeight)).toRect());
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
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeChildren();
        update();
    }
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
    const Qt::Alignment towardGrid = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const VexoColor lineColor = vexo(this).borderDefault;
    const double dash = vexoSpace(this).inlineTight();
    painter.setFont(style.toFont());
    for (int hour = 0; hour <= 24; ++hour) {
        const double y = Grid::lineY(hour);
        const double labelTop = hour < 24 ? y - kWeekHourLabelAboveLine : y - lineHeight;
        painter.setPen(style.color->toQColor());
        painter.drawText(mirrored(QRectF(0, labelTop, labelWidth, lineHeight)),
                         int(towardGrid | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip,
                         hour < 24 ? calendarTimelineHourLabel(hour) : QStringLiteral("24:00"));
        for (int column = 0; column < 7; ++column) {
            const QRectF line = mirrored(QRectF(m_geometry.columnStart(column), y, m_geometry.columnWidth, 1));
            CalendarDashedHourLine::paint(painter, line.left(), y, line.width(), lineColor, dash);
        }
    }
}

} // namespace vexo
