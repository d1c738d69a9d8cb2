/*
 * Checks the readers for calendar sync, the system calendar and the weather cards, mainly on input
 * with missing fields or wrong types. Calendar objects are read from fixtures or inline JSON, and
 * a bad value turns into a default or an absent optional without spoiling the rest. The system
 * calendar is also written back and read again to show that nothing changes on the way. Weather
 * cards go through one factory that picks the class for the card or returns null, and the tests
 * cast the result to reach the fields of each kind.
 */
#include "models/calendar_sync_models.h"
#include "models/system_calendar_models.h"
#include "models/weather_card_data.h"

#include "tests/core/models/json_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonObject;

TEST(CalendarSync, SnapshotKeepsEntriesWithBadNumbers)
{
    const auto snapshot = CalendarConnectionsSnapshot::fromJson(test::fixture("calendar_connections.json").toMap());
    ASSERT_EQ(snapshot.connections.size(), 3);
    const CalendarConnectionItem &outlook = snapshot.connections[0];
    // The raw word says disconnected while the status to show is authorized, so code that displays
    // a connection has to ask uiStatus() and not compare the word.
    EXPECT_EQ(outlook.status, "DISCONNECTED");
    EXPECT_EQ(outlook.uiStatus(), CalendarProviderAuthStatus::authorized);
    EXPECT_EQ(outlook.selectedCalendarCount, 2);
    // A count sent as text reads as the default instead of failing the snapshot.
    EXPECT_EQ(snapshot.connections[1].selectedCalendarCount, 0);
    EXPECT_EQ(snapshot.connections[1].uiStatus(), CalendarProviderAuthStatus::expired);
    EXPECT_FALSE(snapshot.connections[2].connected);
    EXPECT_EQ(snapshot.connections[2].uiStatus(), CalendarProviderAuthStatus::syncFailed);
    EXPECT_EQ(snapshot.byProvider("outlook")->accountEmail, QString("lin@example.com"));
    // Provider names are matched by exact case, and an unknown one gives an empty optional.
    EXPECT_FALSE(snapshot.byProvider("Outlook").has_value());
}

TEST(CalendarSync, AuthStatusTable)
{
    struct Case { const char *status; bool connected; CalendarProviderAuthStatus result; };
    using S = CalendarProviderAuthStatus;
    // Known words are matched without regard to case and win over the flag, so "EXPIRED" is
    // expired even when connected. The flag decides for an unknown word: "whatever" with true is
    // authorized. "ready" needs no flag, and empty text without one is idle.
    const Case cases[] = {
        { "EXPIRED", true, S::expired }, { "auth_failed", true, S::failed }, { "Pending", false, S::authorizing },
        { "SYNCFAILED", false, S::syncFailed }, { "whatever", true, S::authorized }, { "ready", false, S::authorized },
        { "", false, S::idle }, { "DISCONNECTED", false, S::idle },
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarProviderAuthStatusFromApi(c.status, c.connected), c.result) << c.status;
}

TEST(CalendarSync, ExternalCalendarsAndOAuth)
{
    // The missing name falls back to the calendar id. The number 1 is not a boolean, so selected
    // stays false, and a time sent as text reads as absent. An error message alone is no sync
    // error while the status is SYNCING.
    const auto info = ExternalCalendarInfo::fromJson(jsonObject(
        R"({"calendarId": "c1", "selected": 1, "syncStatus": "SYNCING", "lastErrorMessage": "x", "lastSyncTime": "5"})"));
    EXPECT_EQ(info.calendarName, "c1");
    EXPECT_FALSE(info.selected);
    EXPECT_FALSE(info.hasSyncError());
    EXPECT_EQ(info.lastSyncTime, std::nullopt);
    // copyWith returns a changed copy; info itself stays unselected.
    EXPECT_TRUE(info.copyWith(true).selected);
    // With a status it does not know, the error code is what marks the calendar as failed.
    EXPECT_TRUE(ExternalCalendarInfo::fromJson(jsonObject(R"({"syncStatus": "odd", "lastErrorCode": "E1"})")).hasSyncError());
    EXPECT_TRUE(ExternalCalendarInfo::fromJson(jsonObject(R"({"syncStatus": " fail "})")).hasSyncError());
    EXPECT_FALSE(ExternalCalendarInfo::fromJson(jsonObject(R"({})")).hasSyncError());

    // An empty answer means the sign-in is still open: it is pending and none of the three end
    // states holds.
    const auto pending = CalendarOAuthResult::fromJson(jsonObject("{}"));
    EXPECT_EQ(pending.status, "pending");
    EXPECT_FALSE(pending.isSuccess() || pending.isFailed() || pending.isExpired());
    // Cancelling counts as failure, and the word is trimmed and case-folded first.
    EXPECT_TRUE(CalendarOAuthResult::fromJson(jsonObject(R"({"status": " Cancelled "})")).isFailed());
    EXPECT_TRUE(CalendarOAuthResult::fromJson(jsonObject(R"({"status": "OK"})")).isSuccess());
    EXPECT_TRUE(CalendarOAuthResult::fromJson(jsonObject(R"({"status": "expired"})")).isExpired());

    const auto start = CalendarOAuthStart::fromJson(jsonObject(R"({"state": "st-1", "authUrl": "https://a", "expiresAt": 99.7})"));
    // Without a requestId the state value serves as one.
    EXPECT_EQ(start.requestId, "st-1");
    // The fraction is cut off and not rounded, which would give 100.
    EXPECT_EQ(start.expiresAt, 99);
    EXPECT_TRUE(CalendarSyncActionResult::ok(QCborValue(3)).success);
    EXPECT_EQ(CalendarSyncActionResult::fail("busy").resMessage, QString("busy"));
}

TEST(SystemCalendar, ReadsAndWritesBackTheSameValues)
{
    const QCborMap source = test::fixture("system_calendar_val.json").toMap();
    const SystemCalendarVal val = SystemCalendarVal::fromJson(source);
    ASSERT_TRUE(val.scheduleList.has_value());
    ASSERT_EQ(val.scheduleList->size(), 1);
    const SysScheduleVal &s = val.scheduleList->at(0);
    EXPECT_TRUE(s.scheduleInfo->isAllDay);
    // A reminder without a value keeps its place in the list, so the positions of the others do
    // not shift.
    EXPECT_EQ(s.reminders, (QList<std::optional<qint64>> { 10, 5, std::nullopt }));
    EXPECT_EQ(s.attendees->size(), 1);
    EXPECT_EQ(s.recurrence->endCondition->value, QString("2024-12-31"));
    EXPECT_EQ(s.basicInfo->longitude, 121.0);
    EXPECT_EQ(val.calendarInfo->isReadOnly, false);

    // Writing, reading and writing again must give an equal map; a field that one direction drops
    // or converts shows up as a difference.
    const QCborMap written = val.toJson();
    const SystemCalendarVal again = SystemCalendarVal::fromJson(written);
    EXPECT_EQ(again.toJson(), written);
    EXPECT_EQ(written.value(QLatin1String("scheduleList")).toArray().at(0).toMap().value(QLatin1String("reminders")).toArray().at(2), QCborValue());
}

TEST(SystemCalendar, WrongTypesReadAsAbsent)
{
    // Absent parts are left out when written, so an empty object stays empty and gains no null
    // entries.
    EXPECT_TRUE(SystemCalendarVal::fromJson(QCborMap()).toJson().isEmpty());
    // Values are not converted between kinds here: 1 is no boolean and "3" no number, so both read
    // as absent. The reminder "10" also loses its value but keeps its slot before 5.
    const auto val = SystemCalendarVal::fromJson(jsonObject(R"({"calendarInfo": {"isReadOnly": 1, "name": "W"},
        "scheduleList": [{"version": "3", "reminders": ["10", 5], "scheduleInfo": {"isAllDay": "true"}}]})"));
    EXPECT_EQ(val.calendarInfo->isReadOnly, std::nullopt);
    EXPECT_EQ(val.calendarInfo->name, QString("W"));
    const SysScheduleVal &s = val.scheduleList->at(0);
    EXPECT_EQ(s.version, std::nullopt);
    EXPECT_EQ(s.reminders, (QList<std::optional<qint64>> { std::nullopt, 5 }));
    EXPECT_FALSE(s.scheduleInfo->isAllDay);
    // isAllDay is a plain bool and not an optional, so it is written even when nothing was read;
    // the text "true" above therefore ends as false.
    EXPECT_EQ(SysScheduleInfo {}.toJson(), jsonObject(R"({"isAllDay": false})"));
    // Unlike the snapshot, a list item writes its eight keys even when nothing is set.
    EXPECT_EQ(SystemCalendarListItem {}.toJson().size(), 8);
}

TEST(WeatherCards, ReadsEachCardKind)
{
    const QCborArray cards = test::fixture("weather_cards.json").toArray();
    // The returned pointer owns the card, so results whose fields are read later are kept in a
    // named variable; a raw pointer from the cast would outlive a temporary.
    const auto card = [&](int i) { return WeatherCardData::fromCard(cards.at(i).toMap()); };

    const auto overview = card(0);
    const auto *o = dynamic_cast<const WeatherOverviewData *>(overview.get());
    ASSERT_NE(o, nullptr);
    // An overview may lack its name and still be a card, unlike the daily card below.
    EXPECT_EQ(o->name, "");
    EXPECT_EQ(o->currentTemp, "21");
    EXPECT_EQ(o->condition, "Sunny");
    EXPECT_EQ(o->details.size(), 1);

    EXPECT_EQ(card(1), nullptr); // a daily card needs its name

    const auto multi = card(2);
    const auto *m = dynamic_cast<const WeatherMultiDayData *>(multi.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->forecast.size(), 2);
    // The pair holds the lowest temperature first, then the highest.
    EXPECT_EQ(m->temperatureRange(), std::pair(-3.0, 5.0));
    EXPECT_EQ(m->temperature, "5°C");

    EXPECT_NE(dynamic_cast<const WeatherAdviceData *>(card(3).get()), nullptr);

    const auto wind = card(4);
    const auto *w = dynamic_cast<const WeatherWindData *>(wind.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windAngle(), 225);
    EXPECT_EQ(w->windLevelValue(), "3");

    const auto air = card(5);
    EXPECT_EQ(dynamic_cast<const WeatherAirQualityData *>(air.get())->aqiValue(), 42.0);

    const auto rain = card(6);
    const auto *r = dynamic_cast<const WeatherRainData *>(rain.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->yValues, (QList<double> { 1.0, 2.5 }));
    EXPECT_TRUE(r->hasChart());
    EXPECT_EQ(r->suggestionTitle, "Umbrella");

    // Entries that make no card come back as null, so callers have to test the result before use.
    EXPECT_EQ(card(7), nullptr);
    EXPECT_EQ(card(8), nullptr);
    EXPECT_TRUE(WeatherCardData::isWeatherCard("WeatherRain"));
    // Card type names are matched by exact case.
    EXPECT_FALSE(WeatherCardData::isWeatherCard("weatherrain"));
}

TEST(WeatherCards, DerivedValues)
{
    // Only the first number is taken, so the range "12~18°C" gives 12.0; a leading minus sign
    // belongs to the number.
    EXPECT_EQ(parseTemperature("12~18°C"), 12.0);
    EXPECT_EQ(parseTemperature("-0.5°C"), -0.5);
    EXPECT_EQ(parseTemperature("n/a"), std::nullopt);
    WeatherRainData rain;
    // Three labels against two values cannot be paired, so there is no chart although values
    // exist.
    rain.xLabels = { "a", "b", "c" };
    rain.yValues = { 1.0, 2.5 };
    EXPECT_FALSE(rain.hasChart());
    WeatherWindData wind;
    // This word names a whirlwind and no compass direction, so there is no angle to draw.
    wind.wind = QStringLiteral("旋风");
    EXPECT_EQ(wind.windAngle(), std::nullopt);
    // With no forecast days there is no range, and the result is empty and not a pair of zeros.
    EXPECT_FALSE(WeatherMultiDayData {}.temperatureRange().has_value());
}
