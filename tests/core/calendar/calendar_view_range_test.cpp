#include "utils/calendar_view_range.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

QDateTime rangeAt(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

TEST(CalendarViewVisibleRange, EachViewAroundItsAnchorWithSundayOrMondayFirst)
{
    const struct
    {
        const char *name;
        CalendarRangeView view;
        int firstWeekday;
        QDateTime anchor, start, end;
    } cases[] = {
        {"day", CalendarRangeView::day, 1, rangeAt(2026, 3, 5, 15, 40), rangeAt(2026, 3, 5), rangeAt(2026, 3, 6)},
        {"day, last of the year", CalendarRangeView::day, 7, rangeAt(2026, 12, 31, 23, 59), rangeAt(2026, 12, 31), rangeAt(2027, 1, 1)},
        // 5 March 2026 is a Thursday.
        {"week, Monday first", CalendarRangeView::week, 1, rangeAt(2026, 3, 5, 9), rangeAt(2026, 3, 2), rangeAt(2026, 3, 9)},
        {"week, Sunday first", CalendarRangeView::week, 7, rangeAt(2026, 3, 5, 9), rangeAt(2026, 3, 1), rangeAt(2026, 3, 8)},
        // 8 March 2026 is a Sunday.
        {"week of a Sunday, Sunday first", CalendarRangeView::week, 7, rangeAt(2026, 3, 8, 10), rangeAt(2026, 3, 8), rangeAt(2026, 3, 15)},
        {"week of a Sunday, Monday first", CalendarRangeView::week, 1, rangeAt(2026, 3, 8, 10), rangeAt(2026, 3, 2), rangeAt(2026, 3, 9)},
        {"week across the year", CalendarRangeView::week, 1, rangeAt(2026, 1, 1), rangeAt(2025, 12, 29), rangeAt(2026, 1, 5)},
        {"month", CalendarRangeView::month, 1, rangeAt(2026, 2, 14, 8), rangeAt(2026, 2, 1), rangeAt(2026, 3, 1)},
        {"month, first of December", CalendarRangeView::month, 7, rangeAt(2026, 12, 1), rangeAt(2026, 12, 1), rangeAt(2027, 1, 1)},
        {"month, last of December", CalendarRangeView::month, 1, rangeAt(2026, 12, 31, 23, 59), rangeAt(2026, 12, 1), rangeAt(2027, 1, 1)},
        {"year", CalendarRangeView::year, 1, rangeAt(2026, 7, 19, 12), rangeAt(2026, 1, 1), rangeAt(2027, 1, 1)},
        {"year, last moment", CalendarRangeView::year, 7, rangeAt(2026, 12, 31, 23, 59), rangeAt(2026, 1, 1), rangeAt(2027, 1, 1)},
    };
    for (const auto &c : cases) {
        const CalendarVisibleRange range = calendarViewVisibleRange(c.firstWeekday, c.view, c.anchor);
        EXPECT_EQ(range.start, c.start) << c.name;
        EXPECT_EQ(range.end, c.end) << c.name;
    }
}

TEST(CalendarViewVisibleRange, DayAndWeekEndsAreFixedDurations)
{
    for (const CalendarRangeView view : {CalendarRangeView::day, CalendarRangeView::week}) {
        const CalendarVisibleRange range = calendarViewVisibleRange(1, view, rangeAt(2026, 3, 29, 12));
        EXPECT_EQ(range.start.secsTo(range.end), view == CalendarRangeView::day ? 86'400 : 604'800);
    }
}

TEST(CalendarTimeRangeIntersectsView, StrictOverlapOnly)
{
    const QDateTime anchor = rangeAt(2026, 3, 5, 12);
    const struct
    {
        const char *name;
        CalendarRangeView view;
        QDateTime start, end;
        bool intersects;
    } cases[] = {
        {"inside the day", CalendarRangeView::day, rangeAt(2026, 3, 5, 9), rangeAt(2026, 3, 5, 10), true},
        {"ends exactly rangeAt the start", CalendarRangeView::day, rangeAt(2026, 3, 4, 22), rangeAt(2026, 3, 5), false},
        {"starts exactly rangeAt the end", CalendarRangeView::day, rangeAt(2026, 3, 6), rangeAt(2026, 3, 6, 1), false},
        {"ends a minute after the start", CalendarRangeView::day, rangeAt(2026, 3, 4, 22), rangeAt(2026, 3, 5, 0, 1), true},
        {"spans the whole day", CalendarRangeView::day, rangeAt(2026, 3, 1), rangeAt(2026, 3, 9), true},
        {"before the week", CalendarRangeView::week, rangeAt(2026, 2, 28), rangeAt(2026, 3, 1, 23), false},
        {"on the week's Monday", CalendarRangeView::week, rangeAt(2026, 3, 2, 8), rangeAt(2026, 3, 2, 9), true},
        {"in the month", CalendarRangeView::month, rangeAt(2026, 3, 31, 23), rangeAt(2026, 4, 1, 1), true},
        {"next month", CalendarRangeView::month, rangeAt(2026, 4, 1), rangeAt(2026, 4, 2), false},
        {"in the year", CalendarRangeView::year, rangeAt(2025, 12, 31, 23), rangeAt(2026, 1, 1, 1), true},
        {"next year", CalendarRangeView::year, rangeAt(2027, 1, 1), rangeAt(2027, 1, 2), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calendarTimeRangeIntersectsView(c.end, c.start, 1, c.view, anchor), c.intersects) << c.name;
    // The first weekday moves the week: a Sunday span is in a Sunday-first week of Thursday 5 March only.
    EXPECT_TRUE(calendarTimeRangeIntersectsView(rangeAt(2026, 3, 1, 10), rangeAt(2026, 3, 1, 9), 7, CalendarRangeView::week, anchor));
    EXPECT_FALSE(calendarTimeRangeIntersectsView(rangeAt(2026, 3, 1, 10), rangeAt(2026, 3, 1, 9), 1, CalendarRangeView::week, anchor));
}

} // namespace
} // namespace vexo
