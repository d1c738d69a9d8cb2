/*
 * Checks the calendar's read calls and its display preference: what each request carries, how the
 * answer becomes a result, and which text a failure gives. A test seeds the store or injects a
 * fault, makes the call through run(), then compares the result and the gateway's recorded
 * requests. The requests go out as user 20001, whose id ends the paths. Times are built as local
 * ones with localAt, so the expected days follow the time zone in force.
 */
#include "tests/net/calendar/calendar_test_support.h"

#include "common/preference_store.h"
#include "tests/support/scoped_time_zone.h"

#include <QTemporaryDir>
#include <QUrlQuery>

using namespace vexo;
using vexo::test::localAt;
using vexo::test::wireSchedule;
using vexo::test::wireTask;

namespace {

using CalendarServiceTest = vexo::test::CalendarFixture;

// Keeps the order of the list, so comparing ids also checks how the schedules are sorted.
QStringList calendarIdsOfServiceTest(const QList<CalendarSchedule> &list)
{
    QStringList ids;
    for (const CalendarSchedule &s : list)
        ids.append(s.scheduleId);
    return ids;
}

} // namespace

TEST_F(CalendarServiceTest, DayListSendsTheLocalMidnightAndReadsTheAgenda)
{
    // The late schedule is seeded before the early one, so the expected order has to come from
    // sorting by start. The one of 7 March must be left out.
    setSchedules({wireSchedule("late", "晚间复盘", localAt(2024, 3, 6, 20), localAt(2024, 3, 6, 21)),
                  wireSchedule("early", "晨会", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 9, 30)),
                  wireSchedule("all-day", "团建", localAt(2024, 3, 6), localAt(2024, 3, 7), true),
                  wireSchedule("tomorrow", "明天", localAt(2024, 3, 7, 9), localAt(2024, 3, 7, 10))},
                 {wireTask("t1", "周报", localAt(2024, 3, 6, 18))},
                 {{"title", "今天两场会"}, {"summaryText", "上午与晚上"}, {"description", ""}});

    const CalendarAgendaResult result = run(service->fetchDaily(localAt(2024, 3, 6, 15, 45)));
    ASSERT_FALSE(result.errorMessage) << result.errorMessage->toStdString();
    ASSERT_TRUE(result.agenda);
    // A day result fills the agenda alone; the month and year fields stay unset and are not merely
    // empty.
    EXPECT_FALSE(result.monthDays);
    EXPECT_FALSE(result.yearBusy);
    EXPECT_EQ(calendarIdsOfServiceTest(result.agenda->scheduleList), (QStringList{"early", "late"}));
    EXPECT_EQ(calendarIdsOfServiceTest(result.agenda->dailyScheduleList), QStringList{"all-day"});
    ASSERT_EQ(result.agenda->taskList.size(), 1);
    ASSERT_TRUE(result.agenda->briefing);
    EXPECT_EQ(result.agenda->briefing->title, "今天两场会");

    const auto sent = gateway().requestsTo(CalendarService::kDailyPath + "20001");
    ASSERT_EQ(sent.size(), 1);
    // Asked for at 15:45, the day goes out as its local midnight, written in milliseconds since
    // the epoch.
    EXPECT_EQ(sent[0].queryValue("date"), QString::number(localAt(2024, 3, 6).toMSecsSinceEpoch()));
    EXPECT_EQ(sent[0].queryValue("isShowSysSync"), "0");
    // With no device id stored, the fallback is "desktop-" followed by the user's id.
    EXPECT_EQ(sent[0].queryValue("deviceId"), "desktop-20001");
    EXPECT_EQ(sent[0].methodName(), "GET");
}

TEST_F(CalendarServiceTest, TheStoredDeviceIdGoesOutInsteadOfTheFallback)
{
    // Declared before the store and the service, so it is destroyed after them and the folder
    // outlives the file kept in it.
    QTemporaryDir dir;
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    prefs->setValue(DesktopCalendarDeviceId::kPrefKey, QStringLiteral("device-abc"));
    // A second service over the fixture's connection and session, given a store that already holds
    // a device id.
    CalendarService withDevice(http(), [this] { return session(); }, prefs);
    ASSERT_FALSE(run(withDevice.fetchWeekly(localAt(2024, 3, 3))).errorMessage);
    const auto sent = gateway().requestsTo(CalendarService::kWeeklyPath + "20001");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryValue("deviceId"), "device-abc");
    EXPECT_EQ(sent[0].queryValue("date"), QString::number(localAt(2024, 3, 3).toMSecsSinceEpoch()));

    // An empty value counts as none. The same service object goes back to the fallback, so the id
    // is looked up for each request and not kept from the first.
    prefs->setValue(DesktopCalendarDeviceId::kPrefKey, QStringLiteral(""));
    ASSERT_FALSE(run(withDevice.fetchWeekly(localAt(2024, 3, 3))).errorMessage);
    EXPECT_EQ(gateway().requestsTo(CalendarService::kWeeklyPath + "20001").last().queryValue("deviceId"), "desktop-20001");
}

TEST_F(CalendarServiceTest, MonthYearAndDetailHaveTheirOwnShapes)
{
    // The trip ends at the midnight that opens 2 April, so it covers 30 and 31 March and 1 April.
    // It crosses the month's end to test both views.
    setSchedules({wireSchedule("a", "A", localAt(2024, 3, 5, 9), localAt(2024, 3, 5, 10)),
                  wireSchedule("b", "B", localAt(2024, 3, 5, 11), localAt(2024, 3, 5, 12)),
                  wireSchedule("trip", "Trip", localAt(2024, 3, 30), localAt(2024, 4, 2), true)});

    const CalendarAgendaResult month = run(service->fetchMonthView(2024, 3));
    ASSERT_FALSE(month.errorMessage) << month.errorMessage->toStdString();
    ASSERT_TRUE(month.monthDays);
    ASSERT_TRUE(month.agenda) << "month results carry an empty agenda";
    EXPECT_TRUE(month.agenda->scheduleList.isEmpty());
    EXPECT_FALSE(month.agenda->briefing);
    // The trip gives its two March days and 1 April is cut off. A day without schedules has no
    // entry, so an index into this list is not a day number.
    ASSERT_EQ(month.monthDays->size(), 3); // 5th, 30th, 31st
    EXPECT_EQ(month.monthDays->at(0).date, localAt(2024, 3, 5));
    EXPECT_EQ(month.monthDays->at(0).totalCount, 2);
    EXPECT_EQ(month.monthDays->at(0).items[1].scheduleId, "b");
    const auto monthSent = gateway().requestsTo(CalendarService::kMonthViewPath + "20001");
    ASSERT_EQ(monthSent.size(), 1);
    EXPECT_EQ(monthSent[0].queryValue("year"), "2024");
    EXPECT_EQ(monthSent[0].queryValue("month"), "3") << "the month is not zero-padded";

    const CalendarAgendaResult year = run(service->fetchYearView(2024));
    ASSERT_FALSE(year.errorMessage);
    ASSERT_TRUE(year.yearBusy);
    ASSERT_TRUE(year.agenda);
    EXPECT_FALSE(year.monthDays);
    // The lookup goes by day: at 12:00 both schedules of the 5th are over, yet the day is busy.
    EXPECT_TRUE(year.yearBusy->isBusy(localAt(2024, 3, 5, 12)));
    EXPECT_TRUE(year.yearBusy->isBusy(localAt(2024, 4, 1)));
    // The trip's closing midnight does not make 2 April busy, while its last full day, 1 April,
    // is.
    EXPECT_FALSE(year.yearBusy->isBusy(localAt(2024, 4, 2)));
    EXPECT_FALSE(year.yearBusy->isBusy(localAt(2024, 3, 6)));

    const CalendarScheduleResult detail = run(service->fetchScheduleDetail("b"));
    ASSERT_TRUE(detail.schedule);
    EXPECT_FALSE(detail.errorMessage);
    EXPECT_EQ(detail.schedule->title, "B");
    EXPECT_EQ(detail.schedule->startTime, localAt(2024, 3, 5, 11));
    EXPECT_EQ(gateway().requestsTo(CalendarService::kDetailPath + "20001").last().queryValue("scheduleId"), "b");

    const CalendarScheduleResult missing = run(service->fetchScheduleDetail("nope"));
    EXPECT_FALSE(missing.schedule);
    EXPECT_EQ(missing.errorMessage, QStringLiteral("日程不存在")) << "the server's message wins";
}

TEST_F(CalendarServiceTest, ADetailTheReaderRefusesIsAFailedRead)
{
    // An id the reader trims to nothing: the schedule has no identity.
    setSchedules({wireSchedule("  ", "blank id", localAt(2024, 3, 5, 9), localAt(2024, 3, 5, 10))});
    const CalendarScheduleResult detail = run(service->fetchScheduleDetail("  "));
    EXPECT_FALSE(detail.schedule);
    // The server did answer, but a schedule that cannot be read gives the network text and not the
    // call's own fallback.
    EXPECT_EQ(detail.errorMessage, QStringLiteral("网络异常，请稍后重试"));
}

TEST_F(CalendarServiceTest, FailuresCarryTheServerMessageElseTheCallsOwnText)
{
    struct Call
    {
        const char *name;
        QString path;
        QString fallback;
        std::function<std::optional<QString>()> run;
    };
    // The detail call asks for an id that was never seeded. The injected fault has to answer
    // first, or the text would be the server's own for a missing schedule.
    const QList<Call> calls{
        {"daily", CalendarService::kDailyPath + "20001", "日程加载失败",
         [this] { return run(service->fetchDaily(localAt(2024, 3, 6))).errorMessage; }},
        {"weekly", CalendarService::kWeeklyPath + "20001", "本周日程加载失败",
         [this] { return run(service->fetchWeekly(localAt(2024, 3, 3))).errorMessage; }},
        {"month", CalendarService::kMonthViewPath + "20001", "月视图加载失败",
         [this] { return run(service->fetchMonthView(2024, 3)).errorMessage; }},
        {"year", CalendarService::kYearViewPath + "20001", "年视图加载失败",
         [this] { return run(service->fetchYearView(2024)).errorMessage; }},
        {"detail", CalendarService::kDetailPath + "20001", "日程详情加载失败",
         [this] { return run(service->fetchScheduleDetail("x")).errorMessage; }},
        {"preference", CalendarService::kPreferencePath + "20001", "日历偏好加载失败",
         [this] { return run(service->fetchSchedulePreference()).errorMessage; }},
        {"preference save", CalendarService::kPreferencePath + "20001", "日历偏好保存失败",
         [this] { return run(service->updateSchedulePreference(1, std::nullopt)).errorMessage; }},
    };
    struct Fault
    {
        int status;
        const char *resCode;
        const char *resMessage;
        // Drops the connection without an answer; it must read the same as a 500.
        bool drop;
        std::optional<QString> expected; // none: the call's own fallback
    };
    // The code is compared without trimming, so " OK " fails too. An empty message comes back as
    // "injected fault", which is why the cases for a missing message use two spaces.
    const Fault faults[] = {
        {0, "SERVER_BUSY", "服务繁忙", false, QStringLiteral("服务繁忙")},
        // Stricter than the usual envelope check: only "OK" exactly counts.
        {0, "ok", "  ", false, std::nullopt},
        {0, "200", "  ", false, std::nullopt},
        {0, " OK ", "", false, QStringLiteral("injected fault")},
        {500, "", "", false, QStringLiteral("网络异常，请稍后重试")},
        {0, "", "", true, QStringLiteral("网络异常，请稍后重试")},
    };
    for (const Call &call : calls) {
        for (const Fault &fault : faults) {
            failNext(call.path, fault.status, fault.resCode, fault.resMessage, fault.drop);
            const std::optional<QString> error = call.run();
            ASSERT_TRUE(error) << call.name << " resCode=" << fault.resCode;
            EXPECT_EQ(*error, fault.expected.value_or(call.fallback)) << call.name << " resCode=" << fault.resCode;
            // Loading and saving the preference share a path, so a fault that stayed could be met
            // by the next call.
            gateway().clearFaults();
        }
    }
}

TEST_F(CalendarServiceTest, WithoutASessionNothingIsSent)
{
    signOut();
    const QString expired = QStringLiteral("登录状态已失效");
    EXPECT_EQ(run(service->fetchDaily(localAt(2024, 3, 6))).errorMessage, expired);
    EXPECT_EQ(run(service->fetchWeekly(localAt(2024, 3, 3))).errorMessage, expired);
    // A month that loads carries an agenda even when it is empty. Without a session both fields
    // stay unset, so a caller can tell the two apart.
    const CalendarAgendaResult month = run(service->fetchMonthView(2024, 3));
    EXPECT_EQ(month.errorMessage, expired);
    EXPECT_FALSE(month.agenda);
    EXPECT_FALSE(month.monthDays);
    EXPECT_EQ(run(service->fetchYearView(2024)).errorMessage, expired);
    EXPECT_EQ(run(service->fetchScheduleDetail("a")).errorMessage, expired);
    EXPECT_EQ(run(service->fetchSchedulePreference()).errorMessage, expired);
    EXPECT_EQ(run(service->updateSchedulePreference(7, true)).errorMessage, expired);
    EXPECT_TRUE(requestsUnder("/quarnasst-focus").isEmpty());
}

TEST_F(CalendarServiceTest, ARevokedTokenIsATransportFailure)
{
    userToken = QStringLiteral("not-issued");
    // The new token is not used until the cached headers are rebuilt; without this the request
    // would go out with the valid one.
    http().refreshHeaderCache();
    // The session is still there, just its token is refused. That gives the network text, not the
    // one for an expired session.
    EXPECT_EQ(run(service->fetchDaily(localAt(2024, 3, 6))).errorMessage, QStringLiteral("网络异常，请稍后重试"));
}

TEST_F(CalendarServiceTest, PreferenceRoundTripSendsOnlyTheGivenFields)
{
    const CalendarPreferenceResult initial = run(service->fetchSchedulePreference());
    ASSERT_TRUE(initial.preference);
    // The week start counts from 0 for Sunday, and 0 is what a user without a saved choice gets.
    EXPECT_EQ(initial.preference->firstDayOfWeek, 0);
    EXPECT_FALSE(initial.preference->showLunarCalendar);

    // An empty optional leaves its field out of the body, so the server keeps the stored value.
    const CalendarPreferenceResult monday = run(service->updateSchedulePreference(1, std::nullopt));
    ASSERT_TRUE(monday.preference);
    EXPECT_EQ(monday.preference->firstDayOfWeek, 1);
    const CalendarPreferenceResult lunar = run(service->updateSchedulePreference(std::nullopt, true));
    ASSERT_TRUE(lunar.preference);
    EXPECT_EQ(lunar.preference->firstDayOfWeek, 1) << "a lunar-only save leaves the week start";
    EXPECT_TRUE(lunar.preference->showLunarCalendar);
    // Sunday given as 7 is turned into 0 before it is sent, as the last recorded body shows.
    const CalendarPreferenceResult sunday = run(service->updateSchedulePreference(7, std::nullopt));
    ASSERT_TRUE(sunday.preference);
    EXPECT_EQ(sunday.preference->firstDayOfWeek, 0);

    const auto sent = gateway().requestsTo(CalendarService::kPreferencePath + "20001");
    // One read and three saves, so sent[0] is the first read and the saves start at index 1.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[1].methodName(), "PUT");
    // The whole body is compared, so a field sent without being given would fail here.
    EXPECT_EQ(sent[1].bodyObject(), (QJsonObject{{"firstDayOfWeek", 1}}));
    EXPECT_EQ(sent[2].bodyObject(), (QJsonObject{{"showLunarCalendar", true}}));
    EXPECT_EQ(sent[3].bodyObject(), (QJsonObject{{"firstDayOfWeek", 0}}));

    const CalendarPreferenceResult stored = run(service->fetchSchedulePreference());
    ASSERT_TRUE(stored.preference);
    EXPECT_EQ(stored.preference->firstDayOfWeek, 0);
    EXPECT_TRUE(stored.preference->showLunarCalendar);
}

// The stand-in's day list is the client's local day, 25 hours long when the clocks go back.
TEST_F(CalendarServiceTest, TheDayListOfALongDayHoldsItsLastHour)
{
    // Has to stand before the first localAt, since the times are built in the zone in force at
    // that moment.
    const vexo::test::ScopedTimeZone zone("America/New_York");
    // On 1 November 2026 the clocks go back an hour, so 23:15 is 24 hours and 15 minutes after
    // midnight. A list that spans 24 hours would miss it. The schedule at 00:15 the next day
    // checks that the longer span does not reach too far.
    setSchedules({wireSchedule("late", "L", localAt(2026, 11, 1, 23, 15), localAt(2026, 11, 1, 23, 45)),
                  wireSchedule("next", "N", localAt(2026, 11, 2, 0, 15), localAt(2026, 11, 2, 0, 45))});
    const CalendarAgendaResult day = run(service->fetchDaily(localAt(2026, 11, 1, 12)));
    ASSERT_TRUE(day.agenda) << day.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(calendarIdsOfServiceTest(day.agenda->scheduleList), QStringList{"late"});
}
