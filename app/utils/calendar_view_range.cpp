#include "utils/calendar_view_range.h"

#include "models/calendar_event_state.h"

namespace vexo {

namespace {

QDateTime rangeLocalMidnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

} // namespace

CalendarVisibleRange calendarViewVisibleRange(int firstWeekday, CalendarRangeView view, const QDateTime &anchor)
{
    const QDate day = anchor.toLocalTime().date();
    switch (view) {
    // Each range ends on its last day's next local midnight: on a 23- or 25-hour day a fixed
    // 86,400 s would end an hour past it or an hour short of it.
    case CalendarRangeView::day: {
        const QDateTime start = calendarDayStart(anchor);
        return {start, calendarDayStartAfter(start)};
    }
    case CalendarRangeView::week: {
        const QDateTime start = calendarWeekStart(anchor, firstWeekday);
        return {start, calendarDayStartAfter(start, 7)};
    }
    case CalendarRangeView::month: {
        const bool december = day.month() == 12;
        return {rangeLocalMidnight(day.year(), day.month(), 1),
                rangeLocalMidnight(december ? day.year() + 1 : day.year(), december ? 1 : day.month() + 1, 1)};
    }
    case CalendarRangeView::year:
        return {rangeLocalMidnight(day.year(), 1, 1), rangeLocalMidnight(day.year() + 1, 1, 1)};
    }
    return {};
}

bool calendarTimeRangeIntersectsView(const QDateTime &end, const QDateTime &start, int firstWeekday,
                                     CalendarRangeView view, const QDateTime &anchor)
{
    const CalendarVisibleRange range = calendarViewVisibleRange(firstWeekday, view, anchor);
    return start < range.end && end > range.start;
}

} // namespace vexo
