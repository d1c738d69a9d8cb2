#pragma once

#include <QString>

namespace vexo {

// The span a calendar view shows around its anchor day.
enum class CalendarRangeView { day, week, month, year };

// The view's name as it appears in cache keys ("day", "week", "month", "year").
[[nodiscard]] inline QString calendarRangeViewName(CalendarRangeView view)
{
    switch (view) {
    case CalendarRangeView::day:
        return QStringLiteral("day");
    case CalendarRangeView::week:
        return QStringLiteral("week");
    case CalendarRangeView::month:
        return QStringLiteral("month");
    case CalendarRangeView::year:
        return QStringLiteral("year");
    }
    return QStringLiteral("day");
}

} // namespace vexo
