/*
 * Checks in exact pixels where the week view puts timed blocks, all-day chips, the current-time
 * strip and the scroll position. Each test passes days, agenda and time to setWeek on a view that
 * is already shown at a fixed size, settles, and then compares the resulting children or the
 * scroll bar. The expected numbers share one scale: midnight at y = 12 of the grid, 60 pixels an
 * hour, and blocks inset by 2 pixels at each side and 1 at top and bottom. Where now is on the
 * 30th, no shown day is today.
 */
#include "widgets/calendar/calendar_all_day_event_chip.h"
#include "widgets/calendar/calendar_current_time_strip.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_timeline_scroll_view.h"
#include "widgets/calendar/calendar_week_all_day_strip.h"
#include "widgets/calendar/multi_day_calendar.h"
#include "widgets/calendar/multi_day_grid.h"

#include "tests/ui/calendar/calendar_view_fixture.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::at;
using vexo::test::CalendarViewWindow;
using vexo::test::dayOf;
using vexo::test::schedule;

namespace {

// A view 1024 wide: day columns of 132 from x = 52 of the grid, 136 apart.
constexpr int kViewWidth = 1024;

// The key is the schedule id, a dash and the day as yyyy-MM-dd, since a schedule that runs over
// midnight has one block per day. Gives null when there is no such block. Look a block up again
// after setWeek, which may have replaced it.
CalendarTimelineBlock *weekBlock(const QWidget *view, const QString &key)
{
    return view->findChild<CalendarTimelineBlock *>(QStringLiteral("calendar-multiday-entry-") + key);
}

int columnOf(const QRect &box)
{
    // Integer division drops the block's inset: a left edge of 870 gives 818 / 136 = 6. It counts
    // from the left, so the result is a day index only in a left-to-right window.
    return (box.left() - 52) / 136;
}

} // namespace

TEST(MultiDayCalendar, NightScheduleSplitsIntoTwoClippedBlocks)
{
    CalendarViewWindow window;
    auto *view = new MultiDayCalendar;
    window.show(view, QSize(kViewWidth, 700));
    CalendarAgenda agenda;
    agenda.scheduleList = {schedule("night", at(22, 0, 15), at(1, 0, 16)), schedule("m1", at(9, 0, 14), at(10, 0, 14)),
                           schedule("m2", at(9, 30, 14), at(10, 30, 14)), schedule("t", at(9, 0, 15), at(9, 45, 15))};
    view->setWeek(calendarWeekDays(at(12), 1), agenda, at(12, 0, 30));
    CalendarViewWindow::settle();

    // 52 before the first column, seven columns of 132 and six gaps of 4 add up to 1000.
    EXPECT_EQ(view->grid()->width(), 1000);
    CalendarTimelineBlock *tuesday = weekBlock(view, "night-2026-12-15");
    CalendarTimelineBlock *wednesday = weekBlock(view, "night-2026-12-16");
    ASSERT_TRUE(tuesday && wednesday);
    // The part from 22:00 to midnight: y = 12 + 22 * 60 + 1 = 1333, and two hours less the insets
    // give 120 - 2 = 118. The edge cut at midnight is square, while the real start keeps its
    // rounding.
    EXPECT_EQ(tuesday->geometry(), QRect(52 + 136 + 2, 12 + 1320 + 1, 128, 118));
    EXPECT_TRUE(tuesday->shape().squareBottom);
    EXPECT_FALSE(tuesday->shape().squareTop);
    EXPECT_EQ(tuesday->content().timeText, "22:00");
    EXPECT_EQ(wednesday->geometry(), QRect(52 + 2 * 136 + 2, 13, 128, 58));
    EXPECT_TRUE(wednesday->shape().squareTop);
    // Each part shows the time at which it begins in its own day, so the second reads midnight and
    // not 22:00.
    EXPECT_EQ(wednesday->content().timeText, "00:00");
    EXPECT_TRUE(wednesday->content().compact);
    EXPECT_FALSE(wednesday->content().showsStatusLabel());

    // Monday's overlap halves Monday only.
    EXPECT_EQ(weekBlock(view, "m1-2026-12-14")->geometry(), QRect(54, 553, 62, 58));
    // Two blocks share the 128 pixels with a gap of 4, so each is (128 - 4) / 2 = 62 wide. The
    // 09:30 start gives y = 12 + 570 + 1 = 583.
    EXPECT_EQ(weekBlock(view, "m2-2026-12-14")->geometry(), QRect(54 + 62 + 4, 583, 62, 58));
    // Starts at the same hour as m1 but keeps the full width, because overlaps count within one
    // day. Its 45 minutes give a height of 43.
    EXPECT_EQ(weekBlock(view, "t-2026-12-15")->geometry(), QRect(190, 553, 128, 43));
    // No all-day schedules: no row, the scroll view right under the top margin.
    EXPECT_FALSE(view->allDayStrip());
    EXPECT_EQ(view->scrollView()->geometry().top(), 4);
}

TEST(MultiDayCalendar, WeekStartDecidesTheColumn)
{
    struct Case
    {
        int firstWeekday;
        int sundayColumn;
        int mondayColumn;
    };
    // With first weekday 1 the week runs from the 14th to the 20th and Sunday is last; with 7 it
    // runs from the 13th to the 19th and Sunday is first. Monday the 14th is in both, one column
    // further on in the second.
    for (const Case &c : {Case{1, 6, 0}, Case{7, 0, 1}}) {
        SCOPED_TRACE(c.firstWeekday);
        CalendarViewWindow window;
        auto *view = new MultiDayCalendar;
        window.show(view, QSize(kViewWidth, 700));
        CalendarAgenda agenda;
        const QList<QDateTime> days = calendarWeekDays(at(12, 0, 16), c.firstWeekday);
        const QDateTime sunday = c.firstWeekday == 1 ? dayOf(20) : dayOf(13);
        const QDateTime monday = c.firstWeekday == 1 ? dayOf(14) : dayOf(14);
        agenda.scheduleList = {schedule("sun", sunday.addSecs(10 * 3600), sunday.addSecs(11 * 3600)),
                               schedule("mon", monday.addSecs(10 * 3600), monday.addSecs(11 * 3600))};
        agenda.dailyScheduleList = {schedule("holiday", sunday, sunday.addDays(1))};
        view->setWeek(days, agenda, at(12, 0, 16));
        CalendarViewWindow::settle();
        CalendarTimelineBlock *sun = weekBlock(view, "sun-" + sunday.toString("yyyy-MM-dd"));
        CalendarTimelineBlock *mon = weekBlock(view, "mon-2026-12-14");
        ASSERT_TRUE(sun && mon);
        EXPECT_EQ(columnOf(sun->geometry()), c.sundayColumn);
        EXPECT_EQ(columnOf(mon->geometry()), c.mondayColumn);
        ASSERT_TRUE(view->allDayStrip());
        EXPECT_EQ(view->allDayStrip()->chipsOfDay(c.sundayColumn).size(), 1);
        // The chip stands exactly over its grid column.
        CalendarAllDayEventChip *chip = view->allDayStrip()->chipsOfDay(c.sundayColumn).first();
        // Chips fill the whole column, without the 2-pixel side inset of the timed blocks. In
        // column 6 the chip spans 868 to 1000, the right edge of the grid.
        EXPECT_EQ(chip->geometry().left(), 52 + 136 * c.sundayColumn);
        EXPECT_EQ(chip->geometry().width(), 132);
        // Today's column carries the current-time strip; Wednesday moves with the week start.
        CalendarCurrentTimeStrip *anchor = view->grid()->currentTimeAnchor();
        EXPECT_TRUE(anchor->hasRow());
        // Noon is 720 pixels below the midnight line, so y = 732. Wednesday the 16th is column 2
        // (x = 324) or column 3 (x = 460).
        EXPECT_EQ(anchor->geometry(), QRect(52 + 136 * (c.firstWeekday == 1 ? 2 : 3), 12 + 720, 132, 8));
    }
}

TEST(MultiDayCalendar, MultiDayAllDayChipInEachDayAndStripHeight)
{
    CalendarViewWindow window;
    auto *view = new MultiDayCalendar;
    window.show(view, QSize(kViewWidth, 700));
    CalendarAgenda agenda;
    // Trip runs into the 16th at 18:00 and so needs a chip on three days. Tuesday the 15th holds
    // trip, a, b and c, and this fullest column sets the height: 8 + 144 + 12 + 0.5 = 164.5.
    agenda.dailyScheduleList = {schedule("trip", dayOf(14), at(18, 0, 16)), schedule("a", dayOf(15), dayOf(16)),
                                schedule("b", dayOf(15), dayOf(16)), schedule("c", dayOf(15), dayOf(16))};
    const QList<QDateTime> days = calendarWeekDays(at(12), 1);
    view->setWeek(days, agenda, at(12, 0, 30));
    CalendarViewWindow::settle();
    CalendarWeekAllDayStrip *strip = view->allDayStrip();
    ASSERT_TRUE(strip);
    EXPECT_DOUBLE_EQ(CalendarWeekAllDayStrip::heightFor(strip, multiDayAllDaySchedulesByDay(days, agenda)),
                     2 * 4 + 4 * 36 + 3 * 4 + 0.5);
    EXPECT_EQ(strip->findChildren<CalendarAllDayEventChip *>("calendar-all-day-trip").size(), 3);
    // Trip leads in each of its columns, so its chips stand in one row across the three days.
    for (int column : {0, 1, 2})
        EXPECT_EQ(strip->chipsOfDay(column).first()->schedule().scheduleId, "trip") << column;
    EXPECT_EQ(strip->chipsOfDay(0).size(), 1);
    EXPECT_EQ(strip->chipsOfDay(1).size(), 4);
    EXPECT_EQ(strip->chipsOfDay(3).size(), 0);
    // Chips stack from the top with the item gap; the scroll view starts under the strip.
    EXPECT_EQ(strip->chipsOfDay(1)[1]->geometry(), QRect(52 + 136, 4 + 40, 132, 36));
    // QRect::bottom() is the last row inside the strip, hence the + 1. The strip's real geometry
    // is used because the computed height is not a whole number.
    EXPECT_EQ(view->scrollView()->geometry().top(), strip->geometry().bottom() + 1);
    EXPECT_EQ(strip->accessibleName(), QString::fromUtf8("全天"));
}

TEST(MultiDayCalendar, TapsOpenTheSchedule)
{
    CalendarViewWindow window;
    auto *view = new MultiDayCalendar;
    window.show(view, QSize(kViewWidth, 700));
    CalendarAgenda agenda;
    agenda.scheduleList = {schedule("x", at(10), at(11))};
    agenda.dailyScheduleList = {schedule("d", dayOf(16), dayOf(17))};
    QStringList opened;
    // Calls setWeek while the click is still being handled, so the view must survive a rebuild
    // started by one of its own children. The id is read first, since s may refer to something the
    // rebuild replaces.
    view->setOnOpenSchedule([&](const CalendarSchedule &s) {
        opened << s.scheduleId;
        view->setWeek(calendarWeekDays(at(12), 1), agenda, at(12, 0, 30)); // the page rebuilds in the call
    });
    view->setWeek(calendarWeekDays(at(12), 1), agenda, at(12, 0, 30));
    CalendarViewWindow::settle();
    CalendarAllDayEventChip *chip = view->findChild<CalendarAllDayEventChip *>("calendar-all-day-d");
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    CalendarViewWindow::settle();
    // Looked up only after the first click, because that click rebuilt the week and an earlier
    // pointer might be stale.
    CalendarTimelineBlock *block = weekBlock(view, "x-2026-12-16");
    ASSERT_TRUE(block);
    QTest::mouseClick(block, Qt::LeftButton, {}, block->rect().center());
    // One entry per click, in click order: the rebuild neither repeats a call nor loses the
    // callback.
    EXPECT_EQ(opened, (QStringList{"d", "x"}));
}

TEST(MultiDayCalendar, ScrollPositionFollowsTheWeek)
{
    CalendarViewWindow window;
    auto *view = new MultiDayCalendar;
    window.show(view, QSize(kViewWidth, 700));
    // Fetched once and read after every setWeek below, so the scroll view has to outlive a change
    // of week.
    QScrollBar *bar = view->scrollView()->verticalScrollBar();
    const QDateTime now = at(12);
    view->setWeek(calendarWeekDays(at(12, 0, 9), 1), {}, now);
    CalendarViewWindow::settle();
    // The week of the 9th does not contain now and opens at 540, nine hours of 60 pixels.
    EXPECT_EQ(bar->value(), 540);
    view->setWeek(calendarWeekDays(now, 1), {}, now);
    CalendarViewWindow::settle();
    // The week that contains now opens at 630, which is 90 short of noon's 720. The view is 700
    // high and the day alone takes 1440, so the end of the scroll range does not clamp either
    // value.
    EXPECT_EQ(bar->value(), 630);
    bar->setValue(100);
    // Same week, one minute later: a refresh must leave the position the user scrolled to. Going
    // to another week below drops it and returns to 540.
    view->setWeek(calendarWeekDays(now, 1), {}, now.addSecs(60));
    CalendarViewWindow::settle();
    EXPECT_EQ(bar->value(), 100);
    view->setWeek(calendarWeekDays(at(12, 0, 2), 1), {}, now);
    CalendarViewWindow::settle();
    EXPECT_EQ(bar->value(), 540);
}

TEST(MultiDayCalendar, MirroredInArabic)
{
    // The fixture sets the root right to left for this locale, and the view inherits that when
    // show() makes it a child.
    CalendarViewWindow window(QStringLiteral("ar_AE"));
    auto *view = new MultiDayCalendar;
    window.show(view, QSize(kViewWidth, 700));
    CalendarAgenda agenda;
    agenda.scheduleList = {schedule("mon", at(10, 0, 14), at(11, 0, 14))};
    agenda.dailyScheduleList = {schedule("d", dayOf(14), dayOf(15))};
    view->setWeek(calendarWeekDays(at(12), 1), agenda, at(12, 0, 30));
    CalendarViewWindow::settle();
    // The first day stands at the right edge of the grid, next to the label column.
    EXPECT_EQ(weekBlock(view, "mon-2026-12-14")->geometry(), QRect(1000 - 54 - 128, 613, 128, 58));
    CalendarAllDayEventChip *chip = view->findChild<CalendarAllDayEventChip *>("calendar-all-day-d");
    ASSERT_TRUE(chip);
    // QRect::right() is the last column inside the chip, so the + 1 gives its outer edge, 948.
    EXPECT_EQ(chip->geometry().right() + 1, 1000 - 52);
    // Comparing with the window's own texts, and then with the Chinese label, shows that the name
    // follows the window's locale.
    EXPECT_EQ(view->allDayStrip()->accessibleName(), windowTexts(view).calendarAllDay());
    EXPECT_NE(view->allDayStrip()->accessibleName(), QString::fromUtf8("全天"));
}
