#pragma once

#include "models/calendar_event_state.h"
#include "models/calendar_models.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace vexo {

class CalendarTapArea;

// Which items a month cell lists: the server's day summary when the page has summaries, else the
// schedules of the agenda that start on the cell's day (all-day ones first).
struct CalendarMonthCellContent
{
    std::optional<CalendarMonthDaySummary> summary;
    QList<CalendarSchedule> schedules;
    bool summaryMode = false;

    // Items beyond the two a cell shows.
    [[nodiscard]] int overflowCount() const;
    [[nodiscard]] int shownCount() const;

    bool operator==(const CalendarMonthCellContent &) const = default;
};

// The 42 days (six weeks) of the grid around the selected date's month, from the week start of
// its first day.
[[nodiscard]] QList<QDate> calendarMonthGridDays(const QDate &selectedDate, int firstWeekday);
[[nodiscard]] CalendarMonthCellContent calendarMonthCellContent(const QDate &day, const CalendarAgenda &agenda,
                                                                const QList<CalendarMonthDaySummary> &monthDays);
// The schedules of each local day, a schedule over several days on its first day only, the
// all-day ones first: one pass over the agenda for a whole month of cells.
[[nodiscard]] QHash<QDate, QList<CalendarSchedule>> calendarSchedulesByDay(const CalendarAgenda &agenda);
[[nodiscard]] CalendarMonthCellContent calendarMonthCellContent(const QDate &day,
                                                                const QHash<QDate, QList<CalendarSchedule>> &schedulesByDay,
                                                                const QList<CalendarMonthDaySummary> &monthDays);

// The month view: weekday header and six rows of day cells, each with its number, optionally its
// lunar day, up to two schedules and "+N" for the rest. Keeps no state of its own. A new state
// builds only the cells whose day shows something else; the others stay and are painted again.
class MonthCalendarView : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(const QDateTime &)> onChooseDate;
        std::function<void(const CalendarSchedule &)> onOpenEvent;
        std::function<void(const QDateTime &, const CalendarMonthDayItem &)> onOpenSummaryItem;
        std::function<void(const QDateTime &)> onOpenDay;
    };

    MonthCalendarView(Callbacks callbacks, QWidget *parent = nullptr);

    void setState(const QDateTime &selectedDate, const CalendarAgenda &agenda,
                  const QList<CalendarMonthDaySummary> &monthDays, const QDateTime &now, bool showLunar,
                  int firstWeekday);
    [[nodiscard]] QList<QDate> days() const { return m_days; }
    [[nodiscard]] QList<CalendarTapArea *> cells() const { return m_cells; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What a built cell shows; a cell whose next look is the same one stays.
    struct CellLook
    {
        QDate day;
        bool inMonth = false;
        bool lunar = false;
        CalendarMonthCellContent content;
        QList<bool> past; // per schedule: over at the state's time

        bool operator==(const CellLook &) const = default;
    };

    void rebuild();
    [[nodiscard]] CellLook lookOf(const QDate &day, const QHash<QDate, QList<CalendarSchedule>> &schedulesByDay) const;
    void paintHeader(QPainter &painter, const QRect &rect) const;
    CalendarTapArea *buildCell(const CellLook &look);
    void paintCell(QPainter &painter, const QRect &rect, const QDate &day) const;
    QWidget *buildItemLabel(const QString &key, const QString &title, const QDate &day, QWidget *cell,
                            std::function<void()> onTap, const CalendarSchedule *schedule);
    [[nodiscard]] int cellHeaderHeight() const;
    [[nodiscard]] int lunarLineHeight() const;

    Callbacks m_callbacks;
    QDate m_selected;
    QDate m_drawnSelected; // the selected day the kept cells were last drawn with
    QDateTime m_now;
    bool m_lunar = false;
    int m_firstWeekday = 1;
    CalendarAgenda m_agenda;
    QList<CalendarMonthDaySummary> m_monthDays;
    QList<QDate> m_days;
    QList<CalendarTapArea *> m_cells;
    QList<CellLook> m_looks; // of m_cells
    QWidget *m_header = nullptr;
    QGridLayout *m_grid = nullptr;
};

} // namespace vexo
