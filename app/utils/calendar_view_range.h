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

// Day and week ends add a fixed 86,400 s / 604,800 s, so across a clock change they are off local
// midnight by the shift; month and year end on the next local 1st / 1 January.
[[nodiscard]] CalendarVisibleRange calendarViewVisibleRange(int firstWeekday, CalendarRangeView view,
                                                            const QDateTime &anchor);
// Strict overlap: a span that only touches an edge of the range does not intersect it.
[[nodiscard]] bool calendarTimeRangeIntersectsView(const QDateTime &end, const QDateTime &start, int firstWeekday,
                                                   CalendarRangeView view, const QDateTime &anchor);

} // namespace vexo
