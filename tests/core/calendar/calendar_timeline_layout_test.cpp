/*
 * Checks how schedules are placed on the day and multi-day timelines. Schedules are first cut into
 * segments for one day, then grouped into lanes, and the resulting placements are turned into
 * rectangles at one pixel per minute. Other tests cover the text and lines on a card, the starting
 * scroll offset, the current-time marks and the all-day strip. Fixture helpers build the dates in
 * one month, with the 16th as the default day. Tests on clock-change days set a time zone first
 * and expect positions to follow the clock face and not elapsed time.
 */
#include "services/calendar/calendar_timeline_layout.h"

#include "tests/support/calendar_fixtures.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::at;
using vexo::test::dayOf;
using vexo::test::schedule;
using vexo::test::segment;

namespace {

// The parts of a placement that the lane test compares. laneCount belongs to the whole cluster, so
// it is equal for all members of one.
struct Expected
{
    QString id;
    int lane;
    int laneCount;
};

// Keeps the order in which the layout returns its placements, so the test checks the sorting as
// well as the lanes.
std::vector<Expected> laidOut(const QList<CalendarScheduleDaySegment> &segments)
{
    std::vector<Expected> out;
    for (const CalendarTimelineDaySegmentPlacement &p : layoutCalendarTimelineDaySegments(segments))
        out.push_back({p.segment.schedule.scheduleId, p.lane, p.laneCount});
    return out;
}

} // namespace

TEST(CalendarTimelineOverlapLayout, ClustersLanesAndCounts)
{
    struct Case
    {
        const char *name;
        QList<CalendarScheduleDaySegment> segments;
        std::vector<Expected> expected;
    };
    // Segments are sorted by start, end and id, and a new cluster begins when a start is not
    // before the latest end so far. In the chain case, a (9:00 to 10:00) gets lane 0 and b (9:30
    // to 10:30) lane 1. Then c starts at 10:15, before 10:30, so it joins them and takes lane 0,
    // free since 10:00. All three get a count of 2, although a and c never overlap.
    const Case cases[] = {
        {"touching schedules form two clusters",
         {segment("b", at(11), at(12)), segment("a", at(10), at(11))},
         {{"a", 0, 1}, {"b", 0, 1}}},
        {"a lane is reused once its end has passed",
         {segment("a", at(9), at(11)), segment("b", at(9, 30), at(10)), segment("c", at(10), at(10, 30))},
         {{"a", 0, 2}, {"b", 1, 2}, {"c", 1, 2}}},
        {"a chain stays one cluster while each starts before the latest end",
         {segment("c", at(10, 15), at(11)), segment("a", at(9), at(10)), segment("b", at(9, 30), at(10, 30))},
         {{"a", 0, 2}, {"b", 1, 2}, {"c", 0, 2}}},
        {"equal times are ordered by scheduleId, ordinal",
         {segment("b", at(9), at(10)), segment("B", at(9), at(10)), segment("a", at(9), at(10))},
         {{"B", 0, 3}, {"a", 1, 3}, {"b", 2, 3}}},
        {"a zero-length segment does not join the schedule starting with it",
         {segment("long", at(10), at(11)), segment("zero", at(10), at(10))},
         {{"zero", 0, 1}, {"long", 0, 1}}},
        {"back-to-back quarter hours are separate clusters",
         {segment("a", at(10), at(10, 15)), segment("b", at(10, 15), at(10, 30))},
         {{"a", 0, 1}, {"b", 0, 1}}},
        {"no upper limit on lanes",
         {segment("a", at(9), at(12)), segment("b", at(9), at(12)), segment("c", at(9), at(12)),
          segment("d", at(9), at(12)), segment("e", at(9), at(12))},
         {{"a", 0, 5}, {"b", 1, 5}, {"c", 2, 5}, {"d", 3, 5}, {"e", 4, 5}}},
        {"the cluster's width follows its widest moment, not direct overlaps",
         {segment("a", at(9), at(13)), segment("b", at(9), at(10)), segment("c", at(11), at(12))},
         {{"b", 0, 2}, {"a", 1, 2}, {"c", 0, 2}}},
        {"order is by start then end",
         {segment("late", at(9), at(11)), segment("early", at(9), at(10))},
         {{"early", 0, 2}, {"late", 1, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Expected> got = laidOut(c.segments);
        // A fatal check, because the loop below indexes the expected rows by the position in got.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.expected[i].id) << i;
            EXPECT_EQ(got[i].lane, c.expected[i].lane) << i;
            EXPECT_EQ(got[i].laneCount, c.expected[i].laneCount) << i;
        }
    }
    EXPECT_TRUE(layoutCalendarTimelineDaySegments({}).isEmpty());
}

// Up to 30 minutes a block is 28 high. Beyond that it is the length or the minimum, whichever is
// larger, less 2: 31 minutes gives 34 − 2 = 32, and 45 gives 43. The room left before midnight
// caps it, so 15 minutes at 23:45 give 13 despite the minimum, and a start at 23:59 still gives 1.
TEST(CalendarTimelineBlockHeight, FollowsMinutesMinimumAndRoomToMidnight)
{
    struct Case
    {
        QDateTime start;
        QDateTime end;
        double minimum;
        double height;
    };
    // In the last row the length is 31 minutes less one second. It truncates to 30 whole minutes,
    // so the block gets the short height of 28 and not 32.
    const Case cases[] = {
        {at(10), at(10, 30), 34, 28},  {at(10), at(10, 10), 34, 28}, {at(10), at(10), 34, 28},
        {at(10), at(10, 31), 34, 32},  {at(10), at(10, 33), 34, 32}, {at(10), at(10, 45), 34, 43},
        {at(10), at(11), 34, 58},      {at(10), at(11, 30), 34, 88}, {at(10), at(10, 20), 28, 28},
        {at(10), at(10, 45), 28, 43},  {at(23, 45), at(24 - 1, 59).addSecs(60), 34, 13},
        {at(23, 59), at(23, 59).addSecs(60 * 20), 34, 1},
        // Seconds are ignored in the start minute and truncated away from the length.
        {at(10).addSecs(59), at(10).addSecs(59 + 31 * 60 - 1), 34, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.start.toString(Qt::ISODate) + " " + c.end.toString(Qt::ISODate)).toStdString());
        EXPECT_DOUBLE_EQ(calendarTimelineSegmentBlockHeight(c.start, c.end, c.minimum), c.height);
    }
}

// Both limits are inclusive: 30 minutes is still short and 60 still standard, and one more minute
// moves a card to the next layout. The printed names leave out the underscore that the enumerators
// need because short and long are C++ keywords.
TEST(CalendarTimelineCardLayout, ChosenFromWholeMinutes)
{
    EXPECT_EQ(calendarTimelineCardLayoutFor(at(9), at(9, 30)), CalendarTimelineCardLayout::short_);
    EXPECT_EQ(calendarTimelineCardLayoutFor(at(9), at(9)), CalendarTimelineCardLayout::short_);
    EXPECT_EQ(calendarTimelineCardLayoutFor(at(9), at(9, 31)), CalendarTimelineCardLayout::standard);
    EXPECT_EQ(calendarTimelineCardLayoutFor(at(9), at(10)), CalendarTimelineCardLayout::standard);
    EXPECT_EQ(calendarTimelineCardLayoutFor(at(9), at(10, 1)), CalendarTimelineCardLayout::long_);
    EXPECT_EQ(calendarTimelineCardLayoutName(CalendarTimelineCardLayout::short_), "CalendarTimelineCardLayout.short");
    EXPECT_EQ(calendarTimelineCardLayoutName(CalendarTimelineCardLayout::long_), "CalendarTimelineCardLayout.long");
    EXPECT_EQ(calendarDayLayoutName(CalendarDayLayout::timeline), "CalendarDayLayout.timeline");
}

TEST(CalendarTimelineCardLines, HeightAndLayoutDecideTheLines)
{
    using L = CalendarTimelineCardLayout;
    struct Case
    {
        L layout;
        double height;
        bool meta, attendees, description;
    };
    // The short layout ignores height altogether, and the standard one leaves out attendees even
    // at 50. In the long layout the attendees line competes with the description: at 51 there is
    // no room for attendees and the description shows, while at 58 attendees show and the
    // description has to wait for 66.
    const Case cases[] = {
        {L::short_, 200, false, false, false}, // a 20-minute block only shows its title row
        {L::standard, 43, true, false, false}, // 45 minutes: description needs 50
        {L::standard, 35, false, false, false},
        {L::standard, 50, true, false, true},
        {L::long_, 88, true, true, true}, // 90 minutes: both
        {L::long_, 58, true, true, false}, // attendees shown: description needs 66
        {L::long_, 51, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        // All three contents are marked as present, so the result depends on layout and height
        // alone.
        const CalendarTimelineCardLines lines = calendarTimelineCardLines(c.layout, c.height, true, true, true);
        EXPECT_EQ(lines.meta, c.meta);
        EXPECT_EQ(lines.attendees, c.attendees);
        EXPECT_EQ(lines.description, c.description);
    }
    const CalendarTimelineCardLines empty = calendarTimelineCardLines(L::long_, 200, false, false, false);
    EXPECT_FALSE(empty.meta || empty.attendees || empty.description);
    // The same height of 58 as in the table, but without attendees, so the lower limit of 50
    // applies and the description fits.
    EXPECT_TRUE(calendarTimelineCardLines(L::long_, 58, true, false, true).description);
}

TEST(CalendarTimelineTexts, RangesAcrossMidnight)
{
    // Runs from 22:00 on the 15th to 02:00 on the 16th, so each of the two days gets a segment cut
    // at midnight.
    const CalendarSchedule late = schedule("x", at(22, 0, 15), at(2, 0, 16));
    const auto before = scheduleDaySegment(late, dayOf(15));
    const auto after = scheduleDaySegment(late, dayOf(16));
    // Both results may be empty when a schedule misses the day, so they are checked before being
    // dereferenced.
    ASSERT_TRUE(before && after);
    // A segment cut off by the end of the day reads 24:00, which tells it apart from one that
    // really ends at midnight.
    EXPECT_EQ(calendarTimelineRangeText(*before), QString::fromUtf8("22:00–24:00"));
    EXPECT_TRUE(before->endsAfterDay);
    EXPECT_EQ(calendarTimelineRangeText(*after), QString::fromUtf8("00:00–02:00"));
    EXPECT_TRUE(after->startsBeforeDay);

    // Ending exactly at midnight without continuing shows 00:00.
    const auto toMidnight = scheduleDaySegment(schedule("y", at(23), dayOf(17)), dayOf(16));
    ASSERT_TRUE(toMidnight);
    EXPECT_EQ(calendarTimelineRangeText(*toMidnight), QString::fromUtf8("23:00–00:00"));
    EXPECT_EQ(calendarTimelineTimeText(at(7, 5)), "07:05");
    EXPECT_EQ(calendarTimelineHourLabel(0), "00:00");
    EXPECT_EQ(calendarTimelineHourLabel(23), "23:00");
}

// The view opens 90 minutes above the point of interest, held between the ends of the day. For
// today that point is the current time: 8:00 is 480, giving 390, and 1:00 would be negative and
// becomes 0. For another day it is the earliest timed schedule, so 11:30 gives 690 − 90 = 600, or
// 9:00 when there is none, giving 450.
TEST(CalendarTimelineInitialOffset, TodayEarliestOrDefault)
{
    const QList<CalendarSchedule> none;
    EXPECT_DOUBLE_EQ(calendarTimelineInitialOffset(at(10, 0, 20), none, dayOf(16)), 450);
    EXPECT_DOUBLE_EQ(calendarTimelineInitialOffset(at(1), none, dayOf(16)), 0);
    EXPECT_DOUBLE_EQ(calendarTimelineInitialOffset(at(23, 30), none, dayOf(16)), 1320);

    // The earlier schedule is second in the list, so taking the first entry instead of the minimum
    // would give 750.
    const QList<CalendarSchedule> day{schedule("a", at(14), at(15)), schedule("b", at(11, 30), at(12))};
    EXPECT_DOUBLE_EQ(calendarTimelineInitialOffset(at(10, 0, 20), day, dayOf(16)), 600);
    // Today wins over the schedules.
    EXPECT_DOUBLE_EQ(calendarTimelineInitialOffset(at(8), day, dayOf(16)), 390);
    // A schedule from the day before counts from 00:00; an isDaily one does not count.
    CalendarSchedule daily = schedule("d", at(6), at(7));
    daily.isDaily = true;
    EXPECT_DOUBLE_EQ(calendarTimelineInitialOffset(at(10, 0, 20), {daily}, dayOf(16)), 450);
    EXPECT_DOUBLE_EQ(
        calendarTimelineInitialOffset(at(10, 0, 20), {schedule("n", at(22, 0, 15), at(3))}, dayOf(16)), 0);

    // The multi-day view uses the current time only when today is among its days: 12:00 gives 720
    // − 90 = 630. A week without today opens at 540, which is 9:00 itself with no lead.
    const QList<QDateTime> thisWeek = calendarWeekDays(at(12), 1);
    const QList<QDateTime> lastWeek = calendarWeekDays(at(12, 0, 9), 1);
    EXPECT_DOUBLE_EQ(multiDayInitialOffset(lastWeek, at(12)), 540);
    EXPECT_DOUBLE_EQ(multiDayInitialOffset(thisWeek, at(12)), 630);
    EXPECT_DOUBLE_EQ(multiDayInitialOffset(thisWeek, at(0, 30)), 0);
}

// The 24-hour grid starts 12 pixels down. A block begins 1 pixel below its start line and ends 1
// above its end line, so 9:00 to 11:00 has its top at 12 + 540 + 1 and a height of 120 − 2 = 118.
TEST(CalendarTimelineGeometry, DayBlocksShareTheirClusterWidth)
{
    // W = 458 − 58 = 400; two lanes: (400 − 8 − 4) / 2 = 194.
    const QList<CalendarTimelineDaySegmentPlacement> placements = layoutCalendarTimelineDaySegments(
        {segment("a", at(9), at(11)), segment("b", at(9, 30), at(10)), segment("c", at(10), at(10, 30))});
    ASSERT_EQ(placements.size(), 3);
    const QRectF a = calendarDayTimelineBlockRect(placements[0], 458, 4);
    const QRectF b = calendarDayTimelineBlockRect(placements[1], 458, 4);
    const QRectF c = calendarDayTimelineBlockRect(placements[2], 458, 4);
    EXPECT_EQ(a, QRectF(62, 12 + 540 + 1, 194, 118));
    EXPECT_EQ(b, QRectF(62 + 4 + 194, 12 + 570 + 1, 194, 28));
    // Takes the same left edge as b, because c reuses lane 1 once b has ended at 10:00.
    EXPECT_EQ(c, QRectF(62 + 4 + 194, 12 + 600 + 1, 194, 28));
    // Alone: the full event width.
    const auto single = layoutCalendarTimelineDaySegments({segment("s", at(9), at(10))});
    // Even a single lane keeps 4 pixels free on each side, so it gets 392 of the 400.
    EXPECT_EQ(calendarDayTimelineBlockRect(single[0], 458, 4).width(), 400 - 8);
    // Too narrow for anything: width 0, never negative.
    EXPECT_EQ(calendarDayTimelineBlockRect(placements[0], 40, 4).width(), 0);
    // Starting at 23:59: height 0; a 15-minute block at 23:45 stops a pixel above the 24:00 line.
    const auto last = layoutCalendarTimelineDaySegments({segment("l", at(23, 59), dayOf(17))});
    EXPECT_EQ(calendarDayTimelineBlockRect(last[0], 458, 4).height(), 0);
    const auto quarter = layoutCalendarTimelineDaySegments({segment("q", at(23, 45), dayOf(17))});
    const QRectF q = calendarDayTimelineBlockRect(quarter[0], 458, 4);
    // The 24:00 line lies at 12 + 24 × 60 = 1452.
    EXPECT_EQ(q.bottom(), 1452 - 1);
}

// The day view's anchor sits 8 pixels above the time's line and the multi-day strip starts on the
// line itself. Late in the day both are held back: 23:59 would put the anchor at 1443 but it stops
// at 1436, and 23:58 would put the strip at 1450 but it stops at 1444.
TEST(CalendarTimelineGeometry, CurrentTimeStripsStayOnTheGrid)
{
    EXPECT_DOUBLE_EQ(calendarDayCurrentAnchorTop(at(10)), 12 + 600 - 8);
    EXPECT_DOUBLE_EQ(calendarDayCurrentAnchorTop(at(0)), 4);
    EXPECT_DOUBLE_EQ(calendarDayCurrentAnchorTop(at(23, 59)), 1436);
    EXPECT_DOUBLE_EQ(multiDayCurrentStripTop(at(10)), 612);
    EXPECT_DOUBLE_EQ(multiDayCurrentStripTop(at(23, 58)), 1444);
}

TEST(MultiDayGridGeometry, ColumnsFromTheViewWidth)
{
    const MultiDayGridGeometry wide = MultiDayGridGeometry::forViewWidth(1024);
    EXPECT_DOUBLE_EQ(wide.columnWidth, 132);
    // The sum of its parts: 52 for the time column, 7 × 132 for the days and 6 × 4 for the gaps
    // between them. The step from one column to the next is therefore 136.
    EXPECT_DOUBLE_EQ(wide.gridWidth(), 1000);
    EXPECT_DOUBLE_EQ(wide.columnStart(0), 52);
    EXPECT_DOUBLE_EQ(wide.columnStart(6), 52 + 6 * 136);
    // A view too narrow for seven columns still gets a column width of 1, never zero or less.
    EXPECT_DOUBLE_EQ(MultiDayGridGeometry::forViewWidth(50).columnWidth, 1);

    MultiDayPlacement p;
    p.start = at(9);
    p.end = at(9, 20);
    p.laneCount = 2;
    p.lane = 1;
    // (132 − 4 − 4) / 2 = 62 per lane.
    EXPECT_EQ(multiDayBlockRect(wide, 3, p, 4), QRectF(52 + 3 * 136 + 2 + 4 + 62, 12 + 540 + 1, 62, 28));
    p.end = at(9, 45);
    EXPECT_DOUBLE_EQ(multiDayBlockRect(wide, 3, p, 4).height(), 43);
    // One-pixel columns leave nothing after the insets and the lane gap, so the width is held at
    // 0.
    EXPECT_DOUBLE_EQ(multiDayBlockRect(MultiDayGridGeometry::forViewWidth(50), 0, p, 4).width(), 0);
}

// Covers three rules at once: lanes are counted per day, a schedule over midnight appears on both
// days, and one flagged isDaily stays off the grid even when it is in the timed list.
TEST(MultiDayPlacements, EachDayLaidOutAloneAndMidnightSplits)
{
    const QList<QDateTime> days = calendarWeekDays(at(12), 1); // Monday 14th to Sunday 20th
    CalendarAgenda agenda;
    agenda.scheduleList = {schedule("m1", at(9, 0, 14), at(10, 0, 14)), schedule("m2", at(9, 30, 14), at(10, 30, 14)),
                           schedule("t", at(9, 0, 15), at(10, 0, 15)), schedule("night", at(22, 0, 15), at(1, 0, 16))};
    CalendarSchedule daily = schedule("daily", at(0, 0, 17), dayOf(18));
    daily.isDaily = true;
    agenda.scheduleList.append(daily);
    // Ends at 23:59 on the 16th, so it counts for the 14th, 15th and 16th but not the 17th.
    agenda.dailyScheduleList = {schedule("trip", dayOf(14), at(23, 59, 16))};

    const QList<QList<MultiDayPlacement>> byDay = multiDayPlacementsByDay(days, agenda);
    ASSERT_EQ(byDay.size(), 7);
    ASSERT_EQ(byDay[0].size(), 2);
    EXPECT_EQ(byDay[0][1].laneCount, 2);
    ASSERT_EQ(byDay[1].size(), 2); // Tuesday: t, and the first part of night
    EXPECT_EQ(byDay[1][0].laneCount, 1); // Monday's overlap does not narrow Tuesday
    EXPECT_EQ(byDay[1][1].schedule.scheduleId, "night");
    EXPECT_TRUE(byDay[1][1].endsAfterDay);
    ASSERT_EQ(byDay[2].size(), 1);
    EXPECT_TRUE(byDay[2][0].startsBeforeDay);
    // The second part starts at the day's own midnight and not at the schedule's 22:00, so it can
    // be drawn from the top of the column.
    EXPECT_EQ(byDay[2][0].start, dayOf(16));
    EXPECT_TRUE(byDay[3].isEmpty()); // isDaily is never drawn on the grid

    const QList<QList<CalendarSchedule>> allDay = multiDayAllDaySchedulesByDay(days, agenda);
    EXPECT_EQ(allDay[0].size(), 1);
    EXPECT_EQ(allDay[1].size(), 1);
    EXPECT_EQ(allDay[2].size(), 1);
    EXPECT_TRUE(allDay[3].isEmpty());
}

// The grid has 24 hour lines whatever the clocks do, so on a 23- or 25-hour day a block reaches
// from its start time's line to its end time's line, not its elapsed length. New York changes on
// 8 March and 1 November 2026 at 02:00, Berlin on 29 March (02:00) and 25 October (03:00).
TEST(CalendarTimelineGeometry, BlocksOnClockChangeDaysSpanTheirWallClockLines)
{
    for (const auto &c : test::kClockChangeDays) {
        // Set before any date in the pass is built, since the local times below take their offsets
        // from the zone in force.
        const test::ScopedTimeZone zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
        const QDateTime dayStart(c.day, QTime(0, 0), Qt::LocalTime);
        // An hour after midnight: the first 01:00 where New York's 01:00 comes twice.
        const QDateTime from = dayStart.addSecs(3600);
        const QDateTime to(c.day, QTime(4, 0), Qt::LocalTime);
        // On an ordinary day 01:00 to 04:00 is three hours, and a layout based on elapsed time
        // would pass unnoticed. The difference is what gives the checks below their value.
        ASSERT_NE(from.secsTo(to), 3 * 3600); // the fixture must straddle the change
        CalendarAgenda agenda;
        // The late schedule ends at the next day's start as found by calendarDayStartAfter,
        // because adding 24 hours would miss midnight on a day of another length.
        agenda.scheduleList = {schedule("early", from, to), schedule("late", QDateTime(c.day, QTime(22, 0), Qt::LocalTime),
                                                                     calendarDayStartAfter(dayStart))};

        const auto dayPlacements = layoutCalendarTimelineDaySegments(calendarDaySegments(agenda.scheduleList, dayStart));
        ASSERT_EQ(dayPlacements.size(), 2);
        const QRectF early = calendarDayTimelineBlockRect(dayPlacements[0], 458, 4);
        EXPECT_EQ(early.top(), CalendarTimelineHourGrid::lineY(1) + 1);
        // The block must end at the 4:00 line even though the elapsed time from 1:00 is two or
        // four hours.
        EXPECT_EQ(early.bottom(), CalendarTimelineHourGrid::lineY(4) - 1);
        const QRectF late = calendarDayTimelineBlockRect(dayPlacements[1], 458, 4);
        EXPECT_EQ(late.top(), CalendarTimelineHourGrid::lineY(22) + 1);
        EXPECT_EQ(late.bottom(), CalendarTimelineHourGrid::lineY(24) - 1);

        const QList<QDateTime> week = calendarWeekDays(dayStart, 1);
        const auto column = static_cast<int>(week.indexOf(dayStart));
        // indexOf gives -1 for a day that is not in the list; the check stops that from being used
        // as a column index.
        ASSERT_GE(column, 0);
        const QList<QList<MultiDayPlacement>> byDay = multiDayPlacementsByDay(week, agenda);
        ASSERT_EQ(byDay[column].size(), 2);
        const auto grid = MultiDayGridGeometry::forViewWidth(1200);
        const QRectF weekEarly = multiDayBlockRect(grid, column, byDay[column][0], 2);
        EXPECT_EQ(weekEarly.top(), CalendarTimelineHourGrid::lineY(1) + 1);
        EXPECT_EQ(weekEarly.bottom(), CalendarTimelineHourGrid::lineY(4) - 1);
        EXPECT_EQ(multiDayBlockRect(grid, column, byDay[column][1], 2).bottom(), CalendarTimelineHourGrid::lineY(24) - 1);
    }
}

// Two measures are compared. Wall-clock minutes are the distance between two readings on the clock
// face, and whole minutes are the time that really passes. On 8 March the hour after 2:00 is
// skipped, so 1:00 to 4:00 is 180 on the clock but lasts 120.
TEST(CalendarTimelineBlockHeight, WallClockMinutesAcrossMidnightAndClockChanges)
{
    const test::ScopedTimeZone zone("America/New_York");
    const auto local = [](int m, int d, int h, int min = 0) { return QDateTime(QDate(2026, m, d), QTime(h, min), Qt::LocalTime); };
    EXPECT_EQ(calendarWallClockMinutes(local(3, 8, 1), local(3, 8, 4)), 180);
    EXPECT_EQ(calendarWholeMinutes(local(3, 8, 1), local(3, 8, 4)), 120);
    // 01:00 comes twice on 1 November; an hour after midnight is the first.
    const QDateTime firstOne = local(11, 1, 0).addSecs(3600);
    EXPECT_EQ(calendarWallClockMinutes(firstOne, local(11, 1, 4)), 180);
    EXPECT_EQ(calendarWholeMinutes(firstOne, local(11, 1, 4)), 240);
    // Crossing into the next date must count on, so 23:00 to 00:00 is 60 and not a negative
    // number.
    EXPECT_EQ(calendarWallClockMinutes(local(11, 1, 23), local(11, 2, 0)), 60);
    // An end before its start gives 0 and not a negative length.
    EXPECT_EQ(calendarWallClockMinutes(local(12, 16, 10), local(12, 16, 9)), 0);
}

// The day with the most entries sets the height for the whole week. With a gap of 4 every entry
// adds 40 to a fixed 4.5, so two entries give 84.5; with no entries at all the strip is 0, without
// the fixed part.
TEST(CalendarWeekAllDayStripHeight, BusiestDayDecides)
{
    EXPECT_DOUBLE_EQ(calendarWeekAllDayStripHeight({{}, {}}, 4), 0);
    const CalendarSchedule s = schedule("a", dayOf(14), dayOf(15));
    EXPECT_DOUBLE_EQ(calendarWeekAllDayStripHeight({{s}, {}}, 4), 44.5);
    EXPECT_DOUBLE_EQ(calendarWeekAllDayStripHeight({{s}, {s, s}}, 4), 84.5);
    EXPECT_DOUBLE_EQ(calendarWeekAllDayStripHeight({{s, s, s}, {s}}, 4), 124.5);
}

// The participant text is a fallback used while the attendee list is empty. From the list, an
// entry shows its trimmed name, or its address when the name is blank, and an entry with neither
// is dropped. For the location, the name in locationInfo comes before its location, and
// locationText is used when both are empty.
TEST(CalendarCardLines, AttendeesAndLocation)
{
    CalendarSchedule s = schedule("a", at(9), at(10));
    s.participant = QStringLiteral("  Team  ");
    EXPECT_EQ(calendarScheduleAttendeesLine(s), "Team");
    s.attendeeList = {{QStringLiteral(" Ann "), QStringLiteral("ann@x.cn")}, {QStringLiteral("  "), QStringLiteral(" bo@x.cn ")},
                      {{}, {}}};
    EXPECT_EQ(calendarScheduleAttendeesLine(s), QString::fromUtf8("Ann、bo@x.cn"));

    s.locationText = QStringLiteral(" Room 4 ");
    EXPECT_EQ(calendarScheduleLocationLine(s), "Room 4");
    s.locationInfo.location = QStringLiteral(" 1 Main St ");
    EXPECT_EQ(calendarScheduleLocationLine(s), "1 Main St");
    s.locationInfo.name = QStringLiteral("HQ");
    EXPECT_EQ(calendarScheduleLocationLine(s), "HQ");
}

// Timed schedules come sorted by start and exclude those flagged isDaily, while the all-day ones
// are taken from dailyScheduleList. Ends are exclusive: the holiday ends at the start of the 17th,
// and the entry beginning at that moment does not count for the 16th.
TEST(CalendarDaySchedules, AllDayFromTheDailyListTimedWithoutIsDaily)
{
    CalendarAgenda agenda;
    CalendarSchedule flagged = schedule("flagged", at(8), at(9));
    flagged.isDaily = true;
    agenda.scheduleList = {schedule("late", at(15), at(16)), flagged, schedule("early", at(9), at(10)),
                           schedule("other", at(9, 0, 17), at(10, 0, 17))};
    agenda.dailyScheduleList = {schedule("holiday", dayOf(16), dayOf(17)), schedule("tomorrow", dayOf(17), dayOf(18))};
    const QList<CalendarSchedule> timed = calendarDayTimedSchedules(agenda, dayOf(16));
    ASSERT_EQ(timed.size(), 2);
    EXPECT_EQ(timed[0].scheduleId, "early");
    EXPECT_EQ(timed[1].scheduleId, "late");
    const QList<CalendarSchedule> allDay = calendarDayAllDaySchedules(agenda, dayOf(16));
    ASSERT_EQ(allDay.size(), 1);
    EXPECT_EQ(allDay[0].scheduleId, "holiday");
}

// The result is the hour whose label has to give way, or empty when none is in the way. One minute
// is one pixel, so 17:05 lies 5 pixels from the 17:00 line, within a label's height, and hides 17,
// while 17:12 is a full 12 away and hides nothing. The nearest line may be the next hour's: 16:55
// hides 17, and 23:59 hides 24.
TEST(CalendarTimelineCurrentTime, CurrentTimeLabelTakesThePlaceOfAnHourLabelItWouldTouch)
{
    // Hour labels sit 7 px above their line; both labels are 12 px high.
    const struct
    {
        QTime now;
        std::optional<int> hour;
    } cases[] = {
        {QTime(17, 5), 17},  {QTime(16, 55), 17}, {QTime(17, 12), std::nullopt}, {QTime(16, 45), std::nullopt},
        {QTime(17, 30), std::nullopt}, {QTime(0, 0), 0}, {QTime(23, 59), 24}, {QTime(12, 0), 12},
    };
    for (const auto &c : cases) {
        const QDateTime now(QDate(2026, 3, 5), c.now);
        EXPECT_EQ(calendarDayHourLabelUnderCurrentTime(now, 7, 12), c.hour) << c.now.toString().toStdString();
    }
}
