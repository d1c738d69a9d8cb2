#pragma once

#include "models/calendar_models.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vexo {

class CalendarDayAllDayStrip;
class CalendarTimeline;
class CalendarTimelineScrollView;

// The day view: the day's all-day strip (only when it has all-day schedules) over the scrolling
// timeline. Stateless apart from the scroll position: the page rebuilds it with setAgenda.
class CalendarDailyAgenda : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarDailyAgenda(QWidget *parent = nullptr);

    // The page's open-schedule operation, called with the schedule of a tapped block or chip.
    void setOnOpenSchedule(std::function<void(const CalendarSchedule &)> onOpenSchedule);
    // The page's create operation, called with the half hour double-clicked on the empty grid.
    void setOnCreateAt(std::function<void(const QDateTime &start)> onCreateAt);
    // agenda: the loaded period (empty when none); now: the moment the page was built.
    void setAgenda(const CalendarAgenda &agenda, const QDateTime &day, const QDateTime &now);

    [[nodiscard]] CalendarDayAllDayStrip *allDayStrip() const { return m_strip; }
    [[nodiscard]] CalendarTimeline *timeline() const { return m_timeline; }
    [[nodiscard]] CalendarTimelineScrollView *scrollView() const { return m_scroll; }

private:
    void applyMargins();

    std::function<void(const CalendarSchedule &)> m_onOpenSchedule;
    QVBoxLayout *m_layout = nullptr;
    CalendarDayAllDayStrip *m_strip = nullptr;
    QWidget *m_box = nullptr;
    CalendarTimelineScrollView *m_scroll = nullptr;
    CalendarTimeline *m_timeline = nullptr;
};

} // namespace vexo
