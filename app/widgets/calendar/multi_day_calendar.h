#pragma once

#include "models/calendar_models.h"
#include "services/calendar/calendar_timeline_layout.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vexo {

class CalendarTimelineScrollView;
class CalendarWeekAllDayStrip;
class MultiDayGrid;

// The week view: an all-day row (only when a shown day has all-day schedules) over the vertically
// scrolling seven-column hour grid. The page rebuilds it with setWeek; only the scroll position
// lives on.
class MultiDayCalendar : public QWidget
{
    Q_OBJECT

public:
    explicit MultiDayCalendar(QWidget *parent = nullptr);

    // The page's open-schedule operation, called with the schedule of a tapped block or chip.
    void setOnOpenSchedule(std::function<void(const CalendarSchedule &)> onOpenSchedule);
    // The page's create operation, called with the day and half hour double-clicked on the empty grid.
    void setOnCreateAt(std::function<void(const QDateTime &start)> onCreateAt);
    // days: the seven shown days at local midnight, from the user's first weekday.
    void setWeek(const QList<QDateTime> &days, const CalendarAgenda &agenda, const QDateTime &now);

    [[nodiscard]] static double initialOffsetFor(const QList<QDateTime> &days, const QDateTime &now);

    [[nodiscard]] const QList<QList<MultiDayPlacement>> &placementsByDay() const { return m_placementsByDay; }
    [[nodiscard]] CalendarWeekAllDayStrip *allDayStrip() const { return m_strip; }
    [[nodiscard]] MultiDayGrid *grid() const { return m_grid; }
    [[nodiscard]] CalendarTimelineScrollView *scrollView() const { return m_scroll; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyGeometry();

    std::function<void(const CalendarSchedule &)> m_onOpenSchedule;
    QList<QList<MultiDayPlacement>> m_placementsByDay;
    QVBoxLayout *m_layout = nullptr;
    CalendarWeekAllDayStrip *m_strip = nullptr;
    CalendarTimelineScrollView *m_scroll = nullptr;
    MultiDayGrid *m_grid = nullptr;
};

} // namespace vexo
