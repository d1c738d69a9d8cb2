/*
 * Stacks an optional all-day strip over a scrolling hour grid and keeps their columns in line.
 * setWeek splits the agenda into timed placements and all-day lists, replaces the strip, fills the
 * grid, then sizes both and scrolls. Both parts take their column width from the same geometry,
 * worked out from this widget's width, so applyGeometry runs again on each resize and theme
 * change.
 */
#include "widgets/calendar/multi_day_calendar.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/calendar/calendar_timeline_scroll_view.h"
#include "widgets/calendar/calendar_week_all_day_strip.h"
#include "widgets/calendar/multi_day_grid.h"

#include <QVBoxLayout>

namespace vexo {

// The grid takes the scroll view as its parent, so m_scroll must stay declared before m_grid in
// the class.
MultiDayCalendar::MultiDayCalendar(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_scroll(new CalendarTimelineScrollView(this))
    , m_grid(new MultiDayGrid(m_scroll)) // a parent from the start: it reads its texts as it is built
{
    setObjectName(QStringLiteral("calendar-week-grid"));
    setMinimumHeight(320);
    m_scroll->setObjectName(QStringLiteral("calendar-multiday-vertical-scroll"));
    // The grid sets its own size, its width from the column geometry and its height from the
    // hours; a resizable scroll area would stretch it to the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_grid);
    makeScrollAreaSeeThrough(m_scroll);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_scroll, 1);
    VexoThemeScope::follow(this, [this] { applyGeometry(); });
    applyGeometry();
}

void MultiDayCalendar::setOnOpenSchedule(std::function<void(const CalendarSchedule &)> onOpenSchedule)
{
    m_onOpenSchedule = std::move(onOpenSchedule);
}

void MultiDayCalendar::setOnCreateAt(std::function<void(const QDateTime &start)> onCreateAt)
{
    m_grid->setOnCreateAt(std::move(onCreateAt));
}

double MultiDayCalendar::initialOffsetFor(const QList<QDateTime> &days, const QDateTime &now)
{
    return multiDayInitialOffset(days, now);
}

QSize MultiDayCalendar::sizeHint() const
{
    return {1000, 430};
}

void MultiDayCalendar::setWeek(const QList<QDateTime> &days, const CalendarAgenda &agenda, const QDateTime &now)
{
    m_placementsByDay = multiDayPlacementsByDay(days, agenda);
    const QList<QList<CalendarSchedule>> allDay = multiDayAllDaySchedulesByDay(days, agenda);
    // Reads the operation at the time of the tap, so one set after setWeek is used as well.
    auto open = [this](const CalendarSchedule &schedule) {
        // A copy: the page may replace the operation inside the call.
        if (auto call = m_onOpenSchedule)
            call(schedule);
    };
    // Later, not now: a tap on one of its chips may be what rebuilds the view.
    if (m_strip) {
        m_layout->removeWidget(m_strip);
        m_strip->hide();
        m_strip->deleteLater();
        m_strip = nullptr;
    }
    const bool anyAllDay = std::any_of(allDay.begin(), allDay.end(), [](const auto &list) { return !list.isEmpty(); });
    const MultiDayGridGeometry geometry = MultiDayGridGeometry::forViewWidth(width());
    if (anyAllDay) {
        m_strip = new CalendarWeekAllDayStrip(days, allDay, MultiDayGridGeometry::labelColumnWidth,
                                              geometry.columnWidth, MultiDayGridGeometry::dayGap, open, this);
        m_layout->insertWidget(0, m_strip, 0, Qt::AlignLeading | Qt::AlignTop);
    }
    m_grid->setWeek(days, m_placementsByDay, now, open);
    applyGeometry();
    // Scrolling comes last, once the grid has its week and its size. With no days, an invalid date
    // is passed.
    m_scroll->showDay(days.isEmpty() ? QDateTime() : days.first(), initialOffsetFor(days, now));
}

// Widths are rounded up: a grid of 900.2 gets 901 pixels, so the last column is not cut. The
// height is left as the grid has set it.
void MultiDayCalendar::applyGeometry()
{
    const int side = int(MultiDayGridGeometry::outerMargin);
    m_layout->setContentsMargins(side, int(std::lround(vexoSpace(this).inlineTight())), side, 0);
    const MultiDayGridGeometry geometry = MultiDayGridGeometry::forViewWidth(width());
    m_grid->setGeometryOfColumns(geometry);
    if (m_strip) {
        m_strip->setColumnWidth(geometry.columnWidth);
        m_strip->setFixedWidth(int(std::ceil(geometry.gridWidth())));
    }
    m_grid->resize(int(std::ceil(geometry.gridWidth())), m_grid->height());
}

void MultiDayCalendar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyGeometry();
}

} // namespace vexo
