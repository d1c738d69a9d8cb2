#pragma once

#include "models/calendar_range_view.h"
#include "services/calendar/calendar_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>

namespace vexo {


// One view request: the view, a moment inside its period and the first weekday (1 Monday, 7
// Sunday). Only the anchor's local day counts: queries of one day at different times are equal.
struct CalendarAgendaQuery
{
    CalendarRangeView view = CalendarRangeView::day;
    QDateTime anchorDate;
    int firstWeekday = 7;

    [[nodiscard]] QDate anchorDay() const { return anchorDate.toLocalTime().date(); }
    // The first day of the period the view shows around the anchor: the day itself, the first day
    // of its week, the 1st of its month, 1 January of its year. It identifies the query, so every
    // anchor in one visible range shares one entry, one fetch and one disk copy.
    [[nodiscard]] QDate periodStart() const;
    // "calendar/agenda/" + view + "_" + yyyy-MM-dd of the period start + "_" + first weekday,
    // e.g. calendar/agenda/week_2024-03-04_1.
    [[nodiscard]] QString diskKey() const;

    [[nodiscard]] bool operator==(const CalendarAgendaQuery &other) const
    {
        return view == other.view && firstWeekday == other.firstWeekday && periodStart() == other.periodStart();
    }
};

[[nodiscard]] size_t qHash(const CalendarAgendaQuery &query, size_t seed = 0);

// The first weekday of queries and loaders for a display preference: 0 (Sunday first) gives 7,
// any other value 1.
[[nodiscard]] int calendarFirstWeekdayOf(qint64 firstDayOfWeek);

// The display week merged from the server weeks it touches: briefing of the first result that has
// one, schedules and all-day schedules overlapping [day start of first, day start of last + 1 day)
// and tasks whose end day lies from first to last, each kept once by id (first met wins), sorted
// by time. Failed halves are dropped; with none usable the first result comes back as it is.
[[nodiscard]] CalendarAgendaResult mergeWeeklyAgendaResults(const QList<CalendarAgendaResult> &results,
                                                            const QDateTime &first, const QDateTime &last);

// Turns one view request into the server calls it needs. Built per request; never throws.
class CalendarAgendaLoader
{
public:
    CalendarAgendaLoader(CalendarService &service, CalendarRangeView view, QDateTime anchorDate, int firstWeekday);

    // The service must outlive the returned task.
    QCoro::Task<CalendarAgendaResult> fetchAgenda();

    // The Sunday-based server week starts the display week of anchor touches, first display day's
    // first (one when weeks begin on Sunday, two when they begin on Monday).
    [[nodiscard]] static QList<QDateTime> serverWeekStarts(const QDateTime &anchor, int firstWeekday);

private:
    QCoro::Task<CalendarAgendaResult> fetchDisplayWeek();

    CalendarService &m_service;
    CalendarRangeView m_view;
    QDateTime m_anchorDate;
    int m_firstWeekday;
};

} // namespace vexo
