/*
 * Checks the day timeline and the daily agenda around it by building real widgets in a test
 * window, feeding them schedules and reading back geometry, text, scroll position and painted
 * pixels. Tests hand schedules to a timeline through setSchedules, or a whole agenda to the daily
 * view through setAgenda, then usually call settle before measuring, because some effects, such as
 * the scroll jump, come only after the call returns. Expected positions rest on one scale: a pixel
 * per minute below a 12-pixel top margin, so a full day is 12 + 1440 + 12 = 1464 high. Entries are
 * found by object name, built from the schedule id.
 */
#include "widgets/calendar/calendar_all_day_event_chip.h"
#include "widgets/calendar/calendar_current_time_strip.h"
#include "widgets/calendar/calendar_daily_agenda.h"
#include "widgets/calendar/calendar_day_all_day_strip.h"
#include "widgets/calendar/calendar_timeline.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_timeline_scroll_view.h"
#include "widgets/calendar/multi_day_calendar.h"

#include "tests/ui/calendar/calendar_view_fixture.h"
#include "utils/text_direction.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::at;
using vexo::test::CalendarViewWindow;
using vexo::test::dayOf;
using vexo::test::schedule;

namespace {

// Searches the whole subtree, so it works from the agenda as well as from the timeline itself. It
// returns null when the id has no entry, which some tests assert on purpose. Tests call it again
// after new data instead of keeping an old pointer.
CalendarTimelineBlock *block(const QWidget *view, const QString &id)
{
    return view->findChild<CalendarTimelineBlock *>(QStringLiteral("calendar-timeline-entry-") + id);
}

} // namespace

TEST(CalendarDayTimeline, OverlappingSchedulesShareLanes)
{
    CalendarViewWindow window;
    auto *timeline = new CalendarTimeline;
    window.show(timeline, QSize(458, 1464));
    // The four cases of lane sharing: b overlaps a and takes a second lane, c starts just as b
    // ends and reuses that lane, and d starts just as a ends, so it overlaps nothing and gets the
    // full width. Touching ends do not count as overlap.
    const QList<CalendarSchedule> schedules{schedule("a", at(9), at(11)), schedule("b", at(9, 30), at(10)),
                                            schedule("c", at(10), at(10, 30)), schedule("d", at(11), at(12))};
    // The current time is on day 20 while day 16 is shown, so nothing tied to today plays a part
    // in the layout.
    timeline->setSchedules(schedules, dayOf(16), at(8, 0, 20), false, {});
    CalendarViewWindow::settle();

    ASSERT_EQ(timeline->blocks().size(), 4);
    // Event area 400 wide from x = 58: two lanes of 194 with 4-pixel gaps, then full width.
    EXPECT_EQ(block(timeline, "a")->geometry(), QRect(62, 553, 194, 118));
    // An entry starts one pixel below its minute and is two pixels shorter than its duration: 9:30
    // gives 12 + 570 + 1 = 583 and 30 minutes give 28. Across, the 400 pixels lose three gaps of
    // 4, leaving 388 / 2 = 194 for each lane.
    EXPECT_EQ(block(timeline, "b")->geometry(), QRect(260, 583, 194, 28));
    EXPECT_EQ(block(timeline, "c")->geometry(), QRect(260, 613, 194, 28));
    // Alone in its row, d loses only the two outer gaps: 400 - 8 = 392.
    EXPECT_EQ(block(timeline, "d")->geometry(), QRect(62, 673, 392, 58));
    EXPECT_EQ(block(timeline, "a")->accessibleName(), "a");
    EXPECT_EQ(block(timeline, "a")->content().timeText, QString::fromUtf8("09:00–11:00"));
    // A 30-minute block keeps tight margins; an hour is roomy.
    EXPECT_EQ(block(timeline, "b")->shape().verticalMargin, 4);
    EXPECT_EQ(block(timeline, "d")->shape().verticalMargin, 8);
    EXPECT_EQ(timeline->height(), 1464);
}

TEST(CalendarDayTimeline, NightSchedulesHaveSquareCornersAtMidnight)
{
    CalendarViewWindow window;
    auto *timeline = new CalendarTimeline;
    window.show(timeline, QSize(458, 1464));
    // One schedule from 22:00 on day 15 to 02:00 on day 16. It is shown on each day in turn, and
    // each day must clip it to its own part.
    const CalendarSchedule night = schedule("n", at(22, 0, 15), at(2, 0, 16));
    // Geometry is read below without settling first, so setSchedules has to place the blocks
    // before it returns.
    timeline->setSchedules({night}, dayOf(16), at(8, 0, 20), false, {});
    CalendarTimelineBlock *today = block(timeline, "n");
    ASSERT_TRUE(today);
    // The clipped part starts at minute 0, so its top is 12 + 0 + 1 = 13. The corner is square on
    // the side where the schedule goes on into the other day, and the time text covers the visible
    // part only.
    EXPECT_EQ(today->geometry().top(), 13);
    EXPECT_TRUE(today->shape().squareTop);
    EXPECT_FALSE(today->shape().squareBottom);
    EXPECT_EQ(today->content().timeText, QString::fromUtf8("00:00–02:00"));

    timeline->setSchedules({night}, dayOf(15), at(8, 0, 20), false, {});
    CalendarTimelineBlock *before = block(timeline, "n");
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->shape().squareTop);
    EXPECT_TRUE(before->shape().squareBottom);
    // The end of the day is written as 24:00, not 00:00, so the range does not seem to run
    // backwards.
    EXPECT_EQ(before->content().timeText, QString::fromUtf8("22:00–24:00"));
    // QRect::bottom() is top + height - 1, hence the added 1. The top is 12 + 1320 + 1 = 1333 and
    // two hours are 118 high, which ends at 1451, one pixel short of the midnight line at 1452.
    EXPECT_EQ(before->geometry().bottom() + 1, 12 + 22 * 60 + 1 + 118);
}

TEST(CalendarDailyAgenda, AllDayStripOnlyForTheDailyList)
{
    CalendarViewWindow window;
    auto *view = new CalendarDailyAgenda;
    window.show(view, QSize(520, 700));
    CalendarAgenda agenda;
    CalendarSchedule flagged = schedule("flagged", at(8), at(9));
    flagged.isDaily = true; // in the schedule list only: neither grid nor strip
    agenda.scheduleList = {schedule("timed", at(10), at(11)), flagged};
    // The holiday has an empty title, which must fall back to the untitled label checked below.
    // The second entry lies on days 18 to 19 and must be filtered out when day 16 is shown.
    agenda.dailyScheduleList = {schedule("holiday", dayOf(16), dayOf(17), QStringLiteral("")),
                                schedule("elsewhere", dayOf(18), dayOf(19))};
    QList<QString> opened;
    view->setOnOpenSchedule([&](const CalendarSchedule &s) { opened.append(s.scheduleId); });
    view->setAgenda(agenda, dayOf(16), at(8, 0, 20));
    CalendarViewWindow::settle();

    ASSERT_TRUE(view->allDayStrip());
    EXPECT_EQ(view->allDayStrip()->objectName(), "calendar-day-all-day-strip");
    ASSERT_EQ(view->allDayStrip()->chips().size(), 1);
    CalendarAllDayEventChip *chip = view->findChild<CalendarAllDayEventChip *>("calendar-all-day-holiday");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->accessibleName(), QString::fromUtf8("未命名日程"));
    EXPECT_TRUE(block(view, "timed"));
    EXPECT_FALSE(block(view, "flagged"));
    EXPECT_FALSE(view->findChild<QWidget *>("calendar-all-day-flagged"));
    // Strip, its gap, then the timeline box.
    QWidget *box = view->findChild<QWidget *>("calendar-timeline");
    ASSERT_TRUE(box);
    // The box starts right where the strip ends, so any space between chips and timeline belongs
    // to the strip's own height. That is why the next check asks for the chip's height plus 12.
    EXPECT_EQ(box->geometry().top(), view->allDayStrip()->geometry().bottom() + 1);
    EXPECT_GE(view->allDayStrip()->height(), chip->height() + 4 + 8);

    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    CalendarTimelineBlock *timed = block(view, "timed");
    QTest::mouseClick(timed, Qt::LeftButton, {}, timed->rect().center());
    // Chips and timeline entries report through the same callback, once per click and in click
    // order.
    EXPECT_EQ(opened, (QList<QString>{"holiday", "timed"}));

    // Without all-day schedules: no strip and no gap.
    agenda.dailyScheduleList.clear();
    // The box pointer from before is measured again after this call, so the timeline box must
    // survive a new agenda and only move up into the strip's place.
    view->setAgenda(agenda, dayOf(16), at(8, 0, 20));
    CalendarViewWindow::settle();
    EXPECT_FALSE(view->allDayStrip());
    EXPECT_EQ(box->geometry().top(), 8);
    EXPECT_EQ(box->geometry().left(), 16);
}

TEST(CalendarDailyAgenda, CurrentTimeLineOnlyToday)
{
    CalendarViewWindow window;
    auto *view = new CalendarDailyAgenda;
    window.show(view, QSize(520, 700));
    view->setAgenda({}, dayOf(16), at(10, 30));
    CalendarViewWindow::settle();
    CalendarCurrentTimeStrip *anchor = view->timeline()->currentTimeAnchor();
    EXPECT_EQ(anchor->objectName(), "calendar-timeline-current-anchor");
    EXPECT_TRUE(anchor->hasRow());
    EXPECT_EQ(anchor->row()->label, "10:30");
    // The strip is 16 high and centred on the current minute: 10:30 is minute 630, so the line is
    // at 12 + 630 = 642 and the strip starts 8 above it, at 634.
    EXPECT_EQ(anchor->geometry(), QRect(0, 12 + 630 - 8, view->timeline()->width(), 16));
    // The strip spans the full width and can lie over entries, so it must let clicks through to
    // them.
    EXPECT_TRUE(anchor->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The same clock time with the next day shown: the row must go away when an existing view is
    // given another day, not just be absent in a new one.
    view->setAgenda({}, dayOf(17), at(10, 30));
    EXPECT_FALSE(view->timeline()->currentTimeAnchor()->hasRow());
}

TEST(CalendarDailyAgenda, ScrollsToTheDayAndKeepsThePositionOnReload)
{
    CalendarViewWindow window;
    auto *view = new CalendarDailyAgenda;
    window.show(view, QSize(520, 700));
    CalendarAgenda agenda;
    // The only schedule is on day 17, so day 16 is an empty day and day 17 has a first entry to
    // jump to.
    agenda.scheduleList = {schedule("a", at(14, 0, 17), at(15, 0, 17))};
    QScrollBar *bar = view->scrollView()->verticalScrollBar();

    view->setAgenda(agenda, dayOf(16), at(12, 0, 20));
    CalendarViewWindow::settle();
    // The jump puts its target 90 minutes below the top edge. An empty day that is not today aims
    // at 9:00: 540 - 90 = 450.
    EXPECT_EQ(bar->value(), 450);

    // Stands for the user scrolling away. A reload of the same day, even with a later current
    // time, must leave this position alone; only a change of day jumps again.
    bar->setValue(200);
    view->setAgenda(agenda, dayOf(16), at(12, 5, 20)); // a reload of the same day
    CalendarViewWindow::settle();
    EXPECT_EQ(bar->value(), 200);

    view->setAgenda(agenda, dayOf(17), at(12, 5, 20));
    EXPECT_EQ(bar->value(), 200); // the jump waits for the frame
    CalendarViewWindow::settle();
    // Day 17 aims at its 14:00 entry: 840 - 90 = 750.
    EXPECT_EQ(bar->value(), 750);

    // Today late in the evening: limited to the scroll range.
    view->setAgenda(agenda, dayOf(20), at(23, 30, 20));
    CalendarViewWindow::settle();
    // Today aims at the current time: 23:30 is minute 1410, less 90 is 1320. That is more than the
    // content height minus the viewport allows, so the bar stops at its maximum.
    EXPECT_EQ(bar->value(), std::min(1320, bar->maximum()));
    EXPECT_EQ(bar->maximum(), 1464 - view->scrollView()->viewport()->height());
}

// The day timeline, like the week grid, shows no scroll bar of its own: the viewport takes the
// whole width (no bar over the right-hand events), and the wheel still scrolls it.
TEST(CalendarDailyAgenda, NoScrollBarStandsOverTheTimelineAndTheWheelStillScrolls)
{
    CalendarViewWindow window;
    auto *view = new CalendarDailyAgenda;
    window.show(view, QSize(520, 500));
    CalendarAgenda agenda;
    // Two schedules at the same time fill both lanes, so an entry reaches the right-hand side
    // where a scroll bar would stand.
    agenda.scheduleList = {schedule("a", at(9, 0, 16), at(10, 0, 16)), schedule("b", at(9, 0, 16), at(10, 0, 16))};
    view->setAgenda(agenda, dayOf(16), at(12, 0, 20));
    CalendarViewWindow::settle();
    CalendarTimelineScrollView *scroll = view->scrollView();
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the day is taller than the view";
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(scroll->viewport()->width(), scroll->width());
    const int before = bar->value();
    // An angle delta of -120 is one wheel notch towards the user, which scrolls down. The view
    // rests at 450 after its jump to 9:00, so there is room below for the value to grow.
    QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(bar->value(), before);
}

// The day timeline follows a mouse drag that starts on an entry, which then does not open; a
// press that does not move opens it.
TEST(CalendarDailyAgenda, AMouseDragOnAnEntryScrollsTheDayAndATapStillOpensIt)
{
    CalendarViewWindow window;
    auto *view = new CalendarDailyAgenda;
    window.show(view, QSize(520, 500));
    CalendarAgenda agenda;
    agenda.scheduleList = {schedule("a", at(13, 0, 16), at(15, 0, 16))};
    QList<QString> opened;
    view->setOnOpenSchedule([&](const CalendarSchedule &s) { opened.append(s.scheduleId); });
    view->setAgenda(agenda, dayOf(16), at(12, 0, 20));
    CalendarViewWindow::settle();
    QScrollBar *bar = view->scrollView()->verticalScrollBar();
    CalendarTimelineBlock *entry = block(view, "a");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isVisible());
    const int before = bar->value();
    // The drag needs 150 pixels of room below. The jump to the 13:00 entry gives 780 - 90 = 690,
    // so the end position is 840; if that were past the maximum, the exact check after the drag
    // would fail for the wrong reason.
    ASSERT_LE(before + 150, bar->maximum());

    // Qt keeps a pressed widget's moves and release on it wherever the pointer goes.
    const QPoint start = entry->rect().center();
    // The path is kept in global coordinates because the entry itself moves as the day scrolls.
    // Local positions are mapped afresh at each step; reusing old ones would count the scrolling
    // as pointer movement.
    const QPoint startGlobal = entry->mapToGlobal(start);
    QTest::mousePress(entry, Qt::LeftButton, {}, start);
    for (int dy = 15; dy <= 150; dy += 15) {
        const QPoint global = startGlobal - QPoint(0, dy);
        // A move event has no button that caused it, so the held left button is given only in the
        // buttons state.
        QMouseEvent move(QEvent::MouseMove, entry->mapFromGlobal(QPointF(global)), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(entry, &move);
    }
    QTest::mouseRelease(entry, Qt::LeftButton, {}, entry->mapFromGlobal(startGlobal - QPoint(0, 150)));
    // The content follows the pointer one to one over the whole path, with no pixels lost to the
    // distance needed to recognise a drag.
    EXPECT_EQ(bar->value(), before + 150);
    EXPECT_TRUE(opened.isEmpty());

    // A plain click after the drag must open the entry exactly once, so the drag may not leave the
    // entry blocked.
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    EXPECT_EQ(opened, (QList<QString>{"a"}));
}

namespace {

// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry
// captured state.
QStringList g_windowTextsNotes;

// While installed, this handler takes every Qt message in the process and drops those without the
// tag, so it should stay installed only for the part under test.
void keepWindowTextsNotes(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QStringLiteral("[WindowTexts]")))
        g_windowTextsNotes << message;
}

} // namespace

// Built inside their window, the day timeline and the week grid read the window's texts through
// their parents: the texts debug rule names none of their parts as built outside a window.
TEST(CalendarDailyAgenda, ItsPartsAreInTheWindowWhenTheyReadTheirTexts)
{
    CalendarViewWindow window(QStringLiteral("en_US"));
    // The window is on screen, as the calendar page's is when it builds its views.
    window.show(new QWidget, QSize(520, 500));
    g_windowTextsNotes.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("vexo.windowtexts.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(keepWindowTextsNotes);
    // The parent is given at construction, which is the point of the test: a part that reads its
    // texts in a constructor can reach the window only if its parent chain already exists. Filter
    // rule and handler are set before this, since notes logged earlier would be missed.
    auto *day = new CalendarDailyAgenda(window.root());
    auto *week = new MultiDayCalendar(window.root());
    day->resize(520, 500);
    week->resize(520, 500);
    CalendarViewWindow::settle();
    // Handler and filter rules are process-wide, so both are reset before the check, and a failure
    // is reported with normal logging back in place.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QStringLiteral("vexo.windowtexts.debug=false"));
    EXPECT_TRUE(g_windowTextsNotes.isEmpty()) << g_windowTextsNotes.join(QLatin1Char('\n')).toStdString();
}

TEST(CalendarDayTimeline, MirroredInArabic)
{
    CalendarViewWindow window(QStringLiteral("ar_AE"));
    auto *timeline = new CalendarTimeline;
    window.show(timeline, QSize(458, 1464));
    ASSERT_EQ(timeline->layoutDirection(), Qt::RightToLeft);
    // The fourth argument is true here, where the current time falls on the shown day, and false
    // in the tests whose current time is on day 20.
    timeline->setSchedules({schedule("a", at(9), at(11)), schedule("b", at(9, 30), at(10))}, dayOf(16), at(9, 45),
                           true, {});
    CalendarViewWindow::settle();
    // Lane 0 sits at the right edge, lane 1 left of it.
    EXPECT_EQ(block(timeline, "a")->geometry(), QRect(458 - 62 - 194, 553, 194, 118));
    EXPECT_EQ(block(timeline, "b")->geometry(), QRect(458 - 260 - 194, 583, 194, 28));
    // The hour labels stand at the right: the label column keeps text pixels, the left edge none.
    const QImage image = timeline->grab().toImage();
    // Counts dark pixels in a band of rows around the 3:00 line at y = 192, far from the entries
    // and the current time at 9:45. The grid line crosses the left edge too, so the threshold of
    // 200 has to be dark enough to leave it out and still catch the label text.
    auto inkIn = [&](int x0, int x1) {
        int ink = 0;
        for (int y = 12 + 3 * 60 - 7; y < 12 + 3 * 60 + 4; ++y)
            for (int x = x0; x < x1; ++x)
                ink += qGray(image.pixel(x, y)) < 200;
        return ink;
    };
    EXPECT_GT(inkIn(458 - 48, 458), 0);
    EXPECT_EQ(inkIn(0, 48), 0);
}

TEST(CalendarDayTimeline, CardLinesFollowTheBlockHeight)
{
    CalendarViewWindow window;
    auto *timeline = new CalendarTimeline;
    window.show(timeline, QSize(458, 1464));
    CalendarSchedule review = schedule("review", at(9), at(10, 30), QStringLiteral("Review"));
    review.attendeeList = {{QStringLiteral("Ann"), {}}};
    // The spaces around the remark check that the description is trimmed.
    review.remark = QStringLiteral("  agenda  ");
    review.locationText = QStringLiteral("Room 4");
    CalendarSchedule brief = schedule("brief", at(11), at(11, 45));
    brief.remark = QStringLiteral("notes");
    CalendarSchedule quick = schedule("quick", at(13), at(13, 20));
    quick.remark = QStringLiteral("notes");
    timeline->setSchedules({review, brief, quick}, dayOf(16), at(8, 0, 20), false, {});
    CalendarViewWindow::settle();

    const CalendarTimelineEventCardContent &r = block(timeline, "review")->content();
    // The available height is the duration less 2: 90 minutes give 88, 45 give 43 and 20 give 18.
    // The first has room for meta, attendees and description, the second for meta only and the
    // third for none of them.
    EXPECT_EQ(r.availableHeight, 88);
    EXPECT_EQ(r.metaLine(), isolatedText(QString::fromUtf8("09:00–10:30")) + QString::fromUtf8(" · ") + isolatedText("Room 4"))
        << "the range and the place are isolated, so a right-to-left line keeps each in its own order";
    EXPECT_EQ(r.description, "agenda");
    const CalendarTimelineCardLines rl = r.visibleLines();
    EXPECT_TRUE(rl.meta && rl.attendees && rl.description);

    const CalendarTimelineCardLines bl = block(timeline, "brief")->content().visibleLines();
    EXPECT_EQ(block(timeline, "brief")->content().availableHeight, 43);
    EXPECT_TRUE(bl.meta);
    EXPECT_FALSE(bl.description);
    const CalendarTimelineCardLines ql = block(timeline, "quick")->content().visibleLines();
    EXPECT_FALSE(ql.meta || ql.attendees || ql.description);
}

// A card shows only the lines it holds whole: in a one-hour card the description that would be
// cut at its foot is left out (the card paints as if it had none), in a taller one it shows.
TEST(CalendarDayTimeline, ACardLeavesOutALineItCannotHoldWhole)
{
    CalendarViewWindow window;
    auto *timeline = new CalendarTimeline;
    window.show(timeline, QSize(458, 1464));
    CalendarSchedule review = schedule("review", at(10), at(11), QStringLiteral("Design review"));
    review.remark = QStringLiteral("New calendar interactions");
    timeline->setSchedules({review}, dayOf(16), at(8, 0, 20), false, {});
    CalendarViewWindow::settle();
    const CalendarTimelineEventCardContent &content = block(timeline, "review")->content();
    // Without this the comparison at height 42 would prove nothing, because both cards would lack
    // the description from the start.
    ASSERT_TRUE(content.visibleLines().description) << "the height rule alone would draw it";
    // Both cards are painted onto equal transparent images and compared pixel by pixel. Only the
    // rectangle's height varies; the content keeps the available height it got from the block, so
    // any difference comes from what fits in the rectangle.
    const auto paint = [&window](const CalendarTimelineEventCardContent &card, double height) {
        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        card.paint(p, QRectF(0, 0, 200, height), window.root());
        // The painter must let go of the image before the image is returned.
        p.end();
        return image;
    };
    CalendarTimelineEventCardContent withoutDescription = content;
    withoutDescription.description.clear();
    // A one-hour block is 58 high with margins of 8 above and below, which leaves 42 for the card.
    EXPECT_EQ(paint(content, 42), paint(withoutDescription, 42)) << "half a description line drawn";
    EXPECT_NE(paint(content, 80), paint(withoutDescription, 80)) << "a card with room shows it";
}

TEST(CalendarDayTimeline, FollowsTheWindowTheme)
{
    CalendarViewWindow window;
    auto *timeline = new CalendarTimeline;
    window.show(timeline, QSize(458, 1464));
    CalendarSchedule declined = schedule("d", at(9), at(10));
    declined.rsvpStatus = QStringLiteral("declined");
    timeline->setSchedules({declined}, dayOf(16), at(8, 0, 20), false, {});
    CalendarViewWindow::settle();
    // A copy, so the light colours remain for comparison after the window changes its theme.
    const VexoColors light = window.colors();
    EXPECT_EQ(block(timeline, "d")->style().backgroundColor(), light.backgroundSubtle);

    // No schedules are set again after this; the existing timeline has to pick up the new colours
    // by itself.
    VexoThemeScope::of(window.root())->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    CalendarViewWindow::settle();
    // Makes sure the two themes differ in this colour; otherwise a block that kept its old style
    // would pass the next check.
    EXPECT_NE(window.colors().backgroundSubtle, light.backgroundSubtle);
    EXPECT_EQ(block(timeline, "d")->style().backgroundColor(), window.colors().backgroundSubtle);
    EXPECT_EQ(block(timeline, "d")->style().textColor(), window.colors().textDisabled);
}
