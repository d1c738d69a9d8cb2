/*
 * Checks two functions on concrete dates: one turns an anchor moment, a view and a first weekday
 * into the visible range, the other tells whether a time span overlaps that range. The expected
 * ranges are half-open: the start is the first local midnight shown and the end is the midnight
 * after the last day shown. The first test covers all four views, the second repeats day and week
 * under zones whose clocks change, and the third looks at spans that touch or cross the edges.
 * Expected values are written out as dates, not computed with the code under test.
 */
#include "utils/calendar_view_range.h"

#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Without a time spec QDateTime takes local time. The default time of 00:00 makes a call with only
// a date a range boundary, while anchors mostly pass an hour to show that the time of day is cut
// off.
QDateTime rangeAt(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The week rows show how far the start moves back. Thursday 5 March goes back 3 days to 2 March
// when Monday is first, and 4 days to 1 March when Sunday is first. An anchor on the first weekday
// itself stays: Sunday 8 March starts its own Sunday-first week, but closes the Monday-first week
// of 2 March.
TEST(CalendarViewVisibleRange, EachViewAroundItsAnchorWithSundayOrMondayFirst)
{
    const struct
    {
        const char *name;
        CalendarRangeView view;
        // Numbered as in Qt: 1 is Monday and 7 is Sunday. The day, month and year rows use both
        // values, though their expected ranges do not depend on it.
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
        // The first weekday comes before the view here, the reverse of the field order in the
        // table.
        const CalendarVisibleRange range = calendarViewVisibleRange(c.firstWeekday, c.view, c.anchor);
        EXPECT_EQ(range.start, c.start) << c.name;
        EXPECT_EQ(range.end, c.end) << c.name;
    }
}

// A day or a week ends on a local midnight also when a day has 23 or 25 hours. New York changes
// on 8 March and 1 November 2026, Berlin on 29 March and 25 October 2026 (all Sundays).
TEST(CalendarViewVisibleRange, DayAndWeekEndOnLocalMidnightOverClockChanges)
{
    const struct
    {
        const char *zone;
        QDate day;
        // Real length of the change day: 23 hours when clocks go forward, 25 when they go back.
        qint64 dayHours;
    } cases[] = {
        {"America/New_York", QDate(2026, 3, 8), 23},
        {"America/New_York", QDate(2026, 11, 1), 25},
        {"Europe/Berlin", QDate(2026, 3, 29), 23},
        {"Europe/Berlin", QDate(2026, 10, 25), 25},
    };
    for (const auto &c : cases) {
        // Has to stand before any QDateTime of this row, because Qt::LocalTime is resolved against
        // the zone in force. Being local to the loop body, it ends before the next row sets its
        // own zone.
        const test::ScopedTimeZone zone(c.zone);
        const std::string name = std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString();
        // Noon is well away from the night-time clock change, so the anchor exists exactly once on
        // each of these days.
        const QDateTime anchor(c.day, QTime(12, 0), Qt::LocalTime);
        const CalendarVisibleRange day = calendarViewVisibleRange(1, CalendarRangeView::day, anchor);
        EXPECT_EQ(day.start, QDateTime(c.day, QTime(0, 0), Qt::LocalTime)) << name;
        EXPECT_EQ(day.end, QDateTime(c.day.addDays(1), QTime(0, 0), Qt::LocalTime)) << name;
        // secsTo counts elapsed seconds, so the 23-hour day gives 82800 and the 25-hour day 90000.
        // Adding a fixed 86400 to the start would end 8 March in New York at 01:00 on the 9th, and
        // 1 November at 23:00 on the same day.
        EXPECT_EQ(day.start.secsTo(day.end), c.dayHours * 3600) << name;
        // The change day is a Sunday: the last day of a Monday-first week, the first of a Sunday-first one.
        const CalendarVisibleRange monday = calendarViewVisibleRange(1, CalendarRangeView::week, anchor);
        EXPECT_EQ(monday.start, QDateTime(c.day.addDays(-6), QTime(0, 0), Qt::LocalTime)) << name;
        EXPECT_EQ(monday.end, QDateTime(c.day.addDays(1), QTime(0, 0), Qt::LocalTime)) << name;
        const CalendarVisibleRange sunday = calendarViewVisibleRange(7, CalendarRangeView::week, anchor);
        EXPECT_EQ(sunday.start, QDateTime(c.day, QTime(0, 0), Qt::LocalTime)) << name;
        EXPECT_EQ(sunday.end, QDateTime(c.day.addDays(7), QTime(0, 0), Qt::LocalTime)) << name;
        // Six ordinary days plus the change day: 6 * 24 + 23 = 167 hours in spring, 169 in autumn.
        EXPECT_EQ(sunday.start.secsTo(sunday.end), (6 * 24 + c.dayHours) * 3600) << name;

        // The day's last hour belongs to it, the next day's first hour does not.
        const QDateTime lastHour(c.day, QTime(23, 0), Qt::LocalTime);
        const QDateTime nextDay(c.day.addDays(1), QTime(0, 0), Qt::LocalTime);
        for (const int firstWeekday : {1, 7}) {
            // The span's end is passed before its start. This one runs from 23:00 to 23:30, which
            // a range of fixed 24 hours would lose on the 25-hour day.
            EXPECT_TRUE(calendarTimeRangeIntersectsView(lastHour.addSecs(1800), lastHour, firstWeekday,
                                                        CalendarRangeView::day, anchor)) << name;
            // The span from 00:30 to 01:00 on the next day is the opposite case: a fixed 24 hours
            // would let it in on the 23-hour day.
            EXPECT_FALSE(calendarTimeRangeIntersectsView(nextDay.addSecs(3600), nextDay.addSecs(1800), firstWeekday,
                                                         CalendarRangeView::day, anchor)) << name;
        }
        // Only the Monday-first week is checked here, because it ends with the change day and so
        // shares the day's end. A Sunday-first week would run six days further and contain both
        // spans.
        EXPECT_TRUE(calendarTimeRangeIntersectsView(lastHour.addSecs(1800), lastHour, 1, CalendarRangeView::week, anchor))
            << name;
        EXPECT_FALSE(calendarTimeRangeIntersectsView(nextDay.addSecs(3600), nextDay.addSecs(1800), 1,
                                                     CalendarRangeView::week, anchor)) << name;
    }
}

// A span counts when it starts before the range ends and ends after the range starts; touching an
// edge is not enough. The row spanning 1 to 9 March has neither end inside 5 March, so looking
// only for an endpoint within the range would miss it.
TEST(CalendarTimeRangeIntersectsView, StrictOverlapOnly)
{
    // Shared by all rows: the day is 5 March, the Monday-first week 2 to 8 March, the month March
    // and the year 2026.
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
    // Rows hold start then end, but the function takes the end first. All rows use Monday first,
    // which the row "before the week" relies on: its span ends on Sunday 1 March at 23:00, an hour
    // before that week begins.
    for (const auto &c : cases)
        EXPECT_EQ(calendarTimeRangeIntersectsView(c.end, c.start, 1, c.view, anchor), c.intersects) << c.name;
    // The first weekday moves the week: a Sunday span is in a Sunday-first week of Thursday 5 March only.
    EXPECT_TRUE(calendarTimeRangeIntersectsView(rangeAt(2026, 3, 1, 10), rangeAt(2026, 3, 1, 9), 7, CalendarRangeView::week, anchor));
    // The same span as above, but the Monday-first week starts at midnight on 2 March, 14 hours
    // after the span has ended.
    EXPECT_FALSE(calendarTimeRangeIntersectsView(rangeAt(2026, 3, 1, 10), rangeAt(2026, 3, 1, 9), 1, CalendarRangeView::week, anchor));
}

} // namespace
} // namespace vexo
