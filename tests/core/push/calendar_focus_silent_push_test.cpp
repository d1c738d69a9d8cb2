#include "services/push/calendar_focus_silent_push.h"

#include "tests/support/scoped_time_zone.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

QDateTime focusAt(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

double focusMs(const QDateTime &time) { return double(time.toMSecsSinceEpoch()); }

} // namespace

TEST(FocusScheduleIdFromParams, TrimmedIdOrNone)
{
    const struct
    {
        const char *name;
        QJsonObject params;
        std::optional<QString> id;
    } cases[] = {
        {"empty map", {}, std::nullopt},
        {"no id", {{"startTime", 1}}, std::nullopt},
        {"blank id", {{"scheduleId", "  "}}, std::nullopt},
        {"null id", {{"scheduleId", QJsonValue::Null}}, std::nullopt},
        {"padded id", {{"scheduleId", " s-1 "}}, QStringLiteral("s-1")},
        {"numeric id", {{"scheduleId", 1234567}}, QStringLiteral("1234567")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(focusScheduleIdFromParams(c.params), c.id) << c.name;
}

// Anchored on Thursday 5 March 2026 at noon; the day view shows 5 March.
TEST(ShouldRefreshCalendarAgendaForFocusSilentPush, PushedSpanAgainstTheVisibleRangeElseTheFallback)
{
    const QDateTime anchor = focusAt(2026, 3, 5, 12);
    const struct
    {
        const char *name;
        CalendarRangeView view;
        int firstWeekday;
        QJsonObject params;
        bool fallback;
        bool expected;
    } cases[] = {
        {"no params: the fallback", CalendarRangeView::day, 1, {}, true, true},
        {"no times: the fallback", CalendarRangeView::day, 1, {{"scheduleId", "s"}}, false, false},
        {"no times, visible", CalendarRangeView::day, 1, {{"scheduleId", "s"}}, true, true},
        {"unreadable times: the fallback", CalendarRangeView::day, 1, {{"startTime", "soon"}, {"endTime", "later"}}, true, true},
        {"span inside the day", CalendarRangeView::day, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 5, 9))}, {"endTime", focusMs(focusAt(2026, 3, 5, 10))}}, false, true},
        {"span on another day wins over a visible schedule", CalendarRangeView::day, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 6, 9))}, {"endTime", focusMs(focusAt(2026, 3, 6, 10))}}, true, false},
        {"times as numeric text", CalendarRangeView::day, 1,
         {{"startTime", QString::number(focusAt(2026, 3, 5, 9).toMSecsSinceEpoch())},
          {"endTime", QString::number(focusAt(2026, 3, 5, 10).toMSecsSinceEpoch())}}, false, true},
        {"ends where the day starts", CalendarRangeView::day, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 4, 23))}, {"endTime", focusMs(focusAt(2026, 3, 5))}}, true, false},
        // Without an end: an hour after the start, or the start's whole day when all-day.
        {"start only, the hour reaches into the day", CalendarRangeView::day, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 4, 23, 30))}}, false, true},
        {"start only, all-day ends at midnight", CalendarRangeView::day, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 4, 23, 30))}, {"allDay", true}}, true, false},
        // Without a start: an hour before the end, or the end's day start when all-day.
        {"end only, the hour reaches back into the day", CalendarRangeView::day, 1,
         {{"endTime", focusMs(focusAt(2026, 3, 6, 0, 30))}}, false, true},
        {"end only, all-day starts at the end's midnight", CalendarRangeView::day, 1,
         {{"endTime", focusMs(focusAt(2026, 3, 6, 0, 30))}, {"allDay", true}}, true, false},
        // An end not after the start lasts a minute from the start.
        {"end before start", CalendarRangeView::day, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 4, 23, 59, 30))}, {"endTime", focusMs(focusAt(2026, 3, 4, 20))}}, false, true},
        // Sunday 1 March: in the Sunday-first week of 5 March, not in the Monday-first one.
        {"Sunday, Sunday-first week", CalendarRangeView::week, 7,
         {{"startTime", focusMs(focusAt(2026, 3, 1, 9))}, {"endTime", focusMs(focusAt(2026, 3, 1, 10))}}, false, true},
        {"Sunday, Monday-first week", CalendarRangeView::week, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 1, 9))}, {"endTime", focusMs(focusAt(2026, 3, 1, 10))}}, true, false},
        {"last night of the month", CalendarRangeView::month, 1,
         {{"startTime", focusMs(focusAt(2026, 3, 31, 23))}, {"endTime", focusMs(focusAt(2026, 4, 1, 1))}}, false, true},
        {"next month", CalendarRangeView::month, 1,
         {{"startTime", focusMs(focusAt(2026, 4, 2, 9))}, {"endTime", focusMs(focusAt(2026, 4, 2, 10))}}, true, false},
        {"later in the year", CalendarRangeView::year, 1,
         {{"startTime", focusMs(focusAt(2026, 11, 2, 9))}, {"endTime", focusMs(focusAt(2026, 11, 2, 10))}}, false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shouldRefreshCalendarAgendaForFocusSilentPush(c.firstWeekday, c.params, c.view, c.fallback, anchor),
                  c.expected)
            << c.name;
    }
}

// On the 25-hour day a push for its last hour concerns the day view; on the 23-hour day the next
// day's first hour does not. An all-day push without an end covers its day up to the next midnight.
TEST(ShouldRefreshCalendarAgendaForFocusSilentPush, ClockChangeDaysEndAtTheNextLocalMidnight)
{
    for (const auto &c : test::kClockChangeDays) {
        const test::ScopedTimeZone zone(c.zone);
        const std::string name = std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString();
        const QDateTime anchor(c.day, QTime(12, 0));
        const QDateTime lastHour(c.day, QTime(23, 0));
        const QDateTime next(c.day.addDays(1), QTime(0, 0));
        const QJsonObject late{{"startTime", focusMs(lastHour)}, {"endTime", focusMs(lastHour.addSecs(1800))}};
        const QJsonObject tomorrow{{"startTime", focusMs(next.addSecs(1800))}, {"endTime", focusMs(next.addSecs(3600))}};
        EXPECT_TRUE(shouldRefreshCalendarAgendaForFocusSilentPush(1, late, CalendarRangeView::day, false, anchor)) << name;
        EXPECT_FALSE(shouldRefreshCalendarAgendaForFocusSilentPush(1, tomorrow, CalendarRangeView::day, true, anchor)) << name;
        // The day before's all-day push reaches midnight and no further.
        const QJsonObject dayBefore{{"startTime", focusMs(QDateTime(c.day.addDays(-1), QTime(9, 0)))}, {"allDay", true}};
        EXPECT_FALSE(shouldRefreshCalendarAgendaForFocusSilentPush(1, dayBefore, CalendarRangeView::day, true, anchor)) << name;
        // The change day's all-day push reaches into the next day's view only when it should not.
        const QJsonObject allDay{{"startTime", focusMs(QDateTime(c.day, QTime(9, 0)))}, {"allDay", true}};
        EXPECT_FALSE(shouldRefreshCalendarAgendaForFocusSilentPush(1, allDay, CalendarRangeView::day, true,
                                                                   QDateTime(c.day.addDays(1), QTime(12, 0)))) << name;
        EXPECT_TRUE(shouldRefreshCalendarAgendaForFocusSilentPush(1, allDay, CalendarRangeView::day, false, anchor)) << name;
    }
}

TEST(CalendarFocusSilentPushSignalNotifier, NumbersEachPushFromOne)
{
    CalendarFocusSilentPushSignalNotifier notifier;
    QSignalSpy changed(&notifier, &StateHolderBase::changed);
    EXPECT_FALSE(notifier.state().has_value());
    SilentPushEvent event;
    event.kind = QStringLiteral("focus");
    event.action = QStringLiteral("upsert");
    event.params = {{"scheduleId", "s"}};
    notifier.notifyCalendarFocusSilentPush(event);
    ASSERT_TRUE(notifier.state().has_value());
    EXPECT_EQ(notifier.state()->sequence, 1u);
    // The same push again is a new signal.
    notifier.notifyCalendarFocusSilentPush(event);
    EXPECT_EQ(notifier.state()->sequence, 2u);
    EXPECT_EQ(notifier.state()->event.params.value("scheduleId").toString(), QStringLiteral("s"));
    EXPECT_EQ(changed.size(), 2);
}
