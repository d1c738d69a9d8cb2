/*
 * Renders the day view and the week view from one seeded agenda in three looks and compares pixels
 * and style values with the colours of the window's own theme. Each pass builds a fresh window,
 * shows the view at a fixed size, hands it the agenda and a fixed time, and settles before reading
 * anything, since an image taken earlier could miss pending layout. The pixel positions in the
 * week test depend on that size and on the seeded schedules leaving the sampled spots free.
 * Screenshots are a side output that no check reads.
 */
#include "widgets/calendar/calendar_all_day_event_chip.h"
#include "widgets/calendar/calendar_daily_agenda.h"
#include "widgets/calendar/calendar_timeline.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_week_all_day_strip.h"
#include "widgets/calendar/multi_day_calendar.h"
#include "widgets/calendar/multi_day_grid.h"

#include "tests/ui/calendar/calendar_view_fixture.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::at;
using vexo::test::CalendarViewWindow;
using vexo::test::dayOf;
using vexo::test::schedule;

namespace {

// A working week with overlaps, answers, a cancellation, a schedule happening now, a past
// one, a night flight and all-day schedules; now is Wednesday 14:20.
CalendarAgenda seededWeek()
{
    CalendarAgenda agenda;
    CalendarSchedule sync = schedule("sync", at(9), at(10), QStringLiteral("Weekly sync"));
    sync.rsvpStatus = QStringLiteral("accepted");
    sync.locationText = QStringLiteral("Room 4");
    // Overlaps sync from 09:30 to 10:00 and the 1:1 from 10:00 to 10:30, while those two only
    // touch at 10:00, so the layout meets a chain of overlaps and not just a pair.
    CalendarSchedule review = schedule("review", at(9, 30), at(11), QStringLiteral("Design review"));
    review.locationInfo.name = QStringLiteral("HQ 12F");
    review.attendeeList = {{QStringLiteral("Ann"), {}}, {QStringLiteral("Bo"), {}}, {{}, QStringLiteral("cy@example.com")}};
    review.remark = QStringLiteral("Bring the new mock-ups");
    CalendarSchedule oneOnOne = schedule("one", at(10), at(10, 30), QStringLiteral("1:1 with Ann"));
    oneOnOne.rsvpStatus = QStringLiteral("needs_action");
    CalendarSchedule lunch = schedule("lunch", at(12), at(13), QStringLiteral("Team lunch"));
    lunch.status = 3;
    CalendarSchedule focus = schedule("focus", at(14), at(15, 30), QStringLiteral("Focus time"));
    focus.remark = QStringLiteral("Quarterly plan draft");
    CalendarSchedule standup = schedule("standup", at(8, 30), at(8, 45), QStringLiteral("Standup"));
    CalendarSchedule declined = schedule("declined", at(16), at(17), QStringLiteral("Vendor call"));
    declined.rsvpStatus = QStringLiteral("declined");
    // Crosses midnight, so the week view has to show it in two day columns.
    CalendarSchedule flight = schedule("flight", at(22), at(1, 30, 17), QStringLiteral("Flight MU5101"));
    CalendarSchedule monday = schedule("plan", at(10, 0, 14), at(11, 30, 14), QStringLiteral("Planning"));
    CalendarSchedule friday = schedule("demo", at(15, 0, 18), at(16, 0, 18), QStringLiteral("Sprint demo"));
    agenda.scheduleList = {standup, sync, review, oneOnOne, lunch, focus, declined, flight, monday, friday};
    // Covers the 14th to the 16th, columns 0 to 2 of a week that starts on Monday. The week test
    // expects this chip first in column 0 and the invite last in column 2.
    CalendarSchedule holiday = schedule("conf", dayOf(14), at(23, 59, 16), QStringLiteral("Conference"));
    CalendarSchedule invite = schedule("offsite", dayOf(16), dayOf(17), QStringLiteral("Offsite"));
    invite.rsvpStatus = QStringLiteral("pending");
    agenda.dailyScheduleList = {holiday, invite};
    return agenda;
}

// 14:20 lies inside focus (14:00 to 15:30), after standup (over at 08:45) and before declined
// (from 16:00). The fill and opacity checks of the day test depend on all three.
QDateTime seededNow()
{
    return at(14, 20);
}

void saveShot(QWidget *view, const QString &name)
{
    // Unset or empty means no files are written, so a plain run leaves nothing behind.
    const QString dir = qEnvironmentVariable("VEXO_CALENDAR_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    view->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QColor pixelOf(QWidget *widget, QPoint point)
{
    // The point is in the widget's own coordinates, not the window's. The image is indexed in
    // device pixels, so the two agree at a device pixel ratio of 1.
    return widget->grab().toImage().pixelColor(point);
}

struct Look
{
    // Labels the trace and ends the screenshot name, as in day_dark.png, so two looks with one
    // name would overwrite each other's shots.
    const char *name;
    const char *locale;
    VexoBrightness brightness;
};

constexpr Look kLooks[] = {{"light", "zh_CN", VexoBrightness::light},
                           {"dark", "en_US", VexoBrightness::dark},
                           {"ar_AE", "ar_AE", VexoBrightness::light}};

} // namespace

TEST(CalendarViewsRender, DayViewPaintsInTheWindowTheme)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        CalendarViewWindow window(QString::fromLatin1(look.locale), look.brightness);
        window.root()->setAutoFillBackground(true);
        // Has no owner until show() makes it a child of the root, which then deletes it with the
        // window.
        auto *view = new CalendarDailyAgenda;
        window.show(view, QSize(560, 820));
        view->setAgenda(seededWeek(), dayOf(16), seededNow());
        CalendarViewWindow::settle();
        saveShot(window.root(), QStringLiteral("day_") + QLatin1String(look.name));

        // Fills: a declined schedule in background.subtle, the current one in the accent.
        const VexoColors &c = window.colors();
        CalendarTimelineBlock *declined = view->findChild<CalendarTimelineBlock *>("calendar-timeline-entry-declined");
        CalendarTimelineBlock *focus = view->findChild<CalendarTimelineBlock *>("calendar-timeline-entry-focus");
        ASSERT_TRUE(declined && focus);
        // An exact match needs a block at full opacity: declined has not started at 14:20, so it
        // is not faded as a past one would be.
        EXPECT_EQ(pixelOf(declined, QPoint(declined->width() - 4, declined->height() - 4)),
                  c.backgroundSubtle.toQColor());
        EXPECT_EQ(pixelOf(focus, QPoint(focus->width() - 4, focus->height() - 4)), c.actionAccent.toQColor());
        // A past schedule is painted at half opacity over the grid.
        CalendarTimelineBlock *standup = view->findChild<CalendarTimelineBlock *>("calendar-timeline-entry-standup");
        ASSERT_TRUE(standup);
        // Reads the style and not a pixel, because a translucent pixel would depend on what lies
        // behind it.
        EXPECT_EQ(standup->style().opacity(), 0.5);
        EXPECT_EQ(focus->accessibleName(), QStringLiteral("Focus time"));
    }
}

TEST(CalendarViewsRender, WeekViewPaintsInTheWindowTheme)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        CalendarViewWindow window(QString::fromLatin1(look.locale), look.brightness);
        window.root()->setAutoFillBackground(true);
        auto *view = new MultiDayCalendar;
        window.show(view, QSize(1024, 760));
        view->setWeek(calendarWeekDays(seededNow(), 1), seededWeek(), seededNow());
        CalendarViewWindow::settle();
        saveShot(window.root(), QStringLiteral("week_") + QLatin1String(look.name));

        const VexoColors &c = window.colors();
        CalendarWeekAllDayStrip *strip = view->allDayStrip();
        ASSERT_TRUE(strip);
        // The strip stands on the canvas colour, its bottom rule in border.default.
        const int emptyColumnX = look.locale == QLatin1String("ar_AE") ? 1000 - 52 - 4 * 136 - 60 : 52 + 4 * 136 + 60;
        // Column 4 is Friday, which has no all-day chip. The sampled x is 52 + 544 + 60 = 656, or
        // 344 when mirrored.
        EXPECT_EQ(pixelOf(strip, QPoint(emptyColumnX, 10)), c.backgroundCanvas.toQColor());
        CalendarAllDayEventChip *conf = strip->chipsOfDay(0).first();
        EXPECT_EQ(conf->style().backgroundColor(), c.actionAccentSoft);
        EXPECT_TRUE(strip->chipsOfDay(2).last()->style().unanswered());
        // A dashed hour line: dash pixels in border.default, gaps in the canvas.
        MultiDayGrid *grid = view->grid();
        const QImage image = grid->grab().toImage();
        const int x = look.locale == QLatin1String("ar_AE") ? 1000 - 52 - 4 * 136 - 130 : 52 + 4 * 136 + 1;
        // The 03:00 line, at y = 192. Friday's only schedule starts at 15:00, so nothing covers
        // it, and the sixteen pixels from x = 597 (274 mirrored) stay inside the column.
        const int y = 12 + 3 * 60;
        int dash = 0;
        for (int dx = 0; dx < 16; ++dx)
            dash += image.pixelColor(x + dx, y) == c.borderDefault.toQColor();
        // A range, because the scan may begin anywhere in the dash pattern. A solid line would
        // count 16 and a missing one 0.
        EXPECT_GE(dash, 6);
        EXPECT_LE(dash, 10);
    }
}
