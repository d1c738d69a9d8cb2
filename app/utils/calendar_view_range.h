#pragma once

#include "models/calendar_range_view.h"

#include <QDateTime>

namespace vexo {

// The local period a view shows: start inclusive, end exclusive.
struct CalendarVisibleRange
{
    QDateTime start;
    QDateTime end;
};

// Every range runs from a local midnight to a local midnight (the next day, the day a week on, the
// next 1st, the next 1 January), so a day of 23 or 25 hours is covered exactly.
[[nodiscard]] CalendarVisibleRange calendarViewVisibleRange(int firstWeekday, CalendarRangeView view,
                                                            const QDateTime &anchor);
// Strict overlap: a span that only touches an edge of the range does not intersect it.
[[nodiscard]] bool calendarTimeRangeIntersectsView(const QDateTime &end, const QDateTime &start, int firstWeekday,
                                                   CalendarRangeView view, const QDateTime &anchor);

} // namespace vexo
