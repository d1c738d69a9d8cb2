/*
 * Checks how a schedule event, given as JSON text, becomes the map of arguments for the device
 * calendar. The text is parsed to a JSON object, turned into a CBOR map, read into a
 * SysScheduleVal and handed to the converter with a calendar id. The converter returns an empty
 * optional when a required part or time is missing or unreadable. Otherwise the tests check which
 * keys the map holds as well as their values, since optional keys are left out and not set to a
 * default.
 */
#include "services/calendar/system_calendar_event_converter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Text that is not valid JSON gives an empty object and no error, so a typo in a literal shows up
// as an event without its parts.
SysScheduleVal eventFrom(const char *json)
{
    return SysScheduleVal::fromJson(QCborMap::fromJsonObject(QJsonDocument::fromJson(json).object()));
}

// Uses the machine's own time zone. The events carry times without an offset and the converter is
// expected to read them as local too, so the tests hold in whatever zone they run.
qint64 localMs(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
}

// Holds irregular input on purpose: spaces around texts, a zero and a null among the reminders, a
// null weekday, no interval, and an occurrence count given as a string.
constexpr const char *kFull = R"({
    "localSystemId": "dev-7",
    "basicInfo": {"title": "Review", "description": "  Agenda  ", "url": "https://meet.example/1",
                  "appMemo": "bring slides  ", "locationName": "Room 4"},
    "scheduleInfo": {"startTime": "2026-03-05 10:00:00", "endTime": "2026-03-05 11:30:00",
                     "isDaily": true, "ianaTimezone": "Europe/Berlin"},
    "reminders": [0, 15, null, 30],
    "recurrence": {"frequency": 2, "daysOfWeek": [1, 7, null], "endCondition": {"type": 1, "value": "12"}},
    "extInfo": {"availability": 2}
})";

} // namespace

TEST(SystemCalendarEventConverter, AFullEventGivesEveryKeyTheDeviceCalendarTakes)
{
    const std::optional<QVariantMap> args = SystemCalendarEventConverter::toDeviceEventArgs(eventFrom(kFull), "cal-1");
    ASSERT_TRUE(args);
    EXPECT_EQ(args->value("calendarId"), "cal-1");
    EXPECT_EQ(args->value("eventId"), "dev-7");
    EXPECT_EQ(args->value("eventTitle"), "Review");
    // Description, link and memo are joined in this order, one to a line.
    EXPECT_EQ(args->value("eventDescription").toString(), "Agenda\nLink: https://meet.example/1\nMemo: bring slides")
        << "each line trimmed";
    // The start stays 10:00 local time although the event names Europe/Berlin. The zone is passed
    // on under its own key and does not shift the times.
    EXPECT_EQ(args->value("eventStartDate").toLongLong(), localMs(2026, 3, 5, 10, 0));
    EXPECT_EQ(args->value("eventEndDate").toLongLong(), localMs(2026, 3, 5, 11, 30));
    EXPECT_EQ(args->value("eventAllDay"), true) << "isDaily counts as all day";
    EXPECT_EQ(args->value("eventLocation"), "Room 4");
    EXPECT_EQ(args->value("eventURL"), "https://meet.example/1");
    EXPECT_EQ(args->value("eventStartTimeZone"), "Europe/Berlin");
    const QVariantList reminders = args->value("reminders").toList();
    // Of 0, 15, null and 30 only 15 and 30 remain. The check is fatal because the list is indexed
    // next.
    ASSERT_EQ(reminders.size(), 2);
    EXPECT_EQ(reminders[0].toMap().value("minutes").toLongLong(), 15);
    EXPECT_EQ(reminders[1].toMap().value("minutes").toLongLong(), 30);
    const QVariantMap rule = args->value("recurrenceRule").toMap();
    EXPECT_EQ(rule.value("recurrenceFrequency").toLongLong(), 2);
    EXPECT_EQ(rule.value("interval").toLongLong(), 1) << "a missing interval is 1";
    const QVariantList days = rule.value("daysOfWeek").toList();
    // The null is dropped, so 1, 7, null becomes two entries: 1 and 0.
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].toLongLong(), 1);
    EXPECT_EQ(days[1].toLongLong(), 0) << "Sunday is 0 on the device";
    EXPECT_EQ(rule.value("totalOccurrences").toLongLong(), 12);
    // An end condition of type 1 gives a count, type 2 a date; only the matching key is written.
    EXPECT_FALSE(rule.contains("endDate"));
    EXPECT_EQ(args->value("availability"), "TENTATIVE");
}

// The rows lack in turn the basic info, the schedule info, the end time and a readable start time.
// The empty basicInfo in the last two is not what fails them, as other tests here convert events
// that have one.
TEST(SystemCalendarEventConverter, AnEventWithoutItsPartsOrTimesHasNoArguments)
{
    const char *cases[] = {
        R"({"scheduleInfo": {"startTime": "2026-03-05 10:00:00", "endTime": "2026-03-05 11:00:00"}})",
        R"({"basicInfo": {"title": "x"}})",
        R"({"basicInfo": {}, "scheduleInfo": {"startTime": "2026-03-05 10:00:00"}})",
        R"({"basicInfo": {}, "scheduleInfo": {"startTime": "soon", "endTime": "2026-03-05 11:00:00"}})",
    };
    for (const char *json : cases)
        EXPECT_FALSE(SystemCalendarEventConverter::toDeviceEventArgs(eventFrom(json), "cal-1")) << json;
}

// Only what is there is written; the optional keys stay out of a bare event.
TEST(SystemCalendarEventConverter, ABareEventCarriesOnlyTheKeysItHas)
{
    const std::optional<QVariantMap> args = SystemCalendarEventConverter::toDeviceEventArgs(
        eventFrom(R"({"basicInfo": {"description": "   "}, "reminders": [0],
                      "scheduleInfo": {"startTime": "2026-03-05 10:00:00", "endTime": "2026-03-05 11:00:00"},
                      "recurrence": {"interval": 3}})"),
        "cal-2");
    ASSERT_TRUE(args);
    // QVariantMap keeps its keys sorted, hence the alphabetical list. Comparing all keys shows
    // that a lone zero reminder writes no reminders, and a recurrence without a frequency writes
    // no rule. Title and description are written even when empty.
    EXPECT_EQ(args->keys(), (QStringList{"calendarId", "eventAllDay", "eventDescription", "eventEndDate",
                                          "eventStartDate", "eventTitle"}));
    EXPECT_EQ(args->value("eventTitle"), "");
    EXPECT_EQ(args->value("eventDescription"), "") << "a blank line is dropped";
    EXPECT_EQ(args->value("eventAllDay"), false);
}

// Each row pairs an availability code with an end condition, two independent matters tested in one
// event. A count that is not a number gives 0, while an empty one leaves the key out, as does an
// end date that cannot be read. The unlisted code 9 falls back to BUSY.
TEST(SystemCalendarEventConverter, AvailabilityAndRecurrenceEndsTable)
{
    const struct
    {
        const char *ext;
        const char *end;
        QString availability;
        // An empty optional means the key must be absent, which is different from a count of 0.
        std::optional<qint64> occurrences;
        std::optional<qint64> endDate;
    } cases[] = {
        {R"({"availability": 1})", R"({"type": 1, "value": "many"})", "FREE", 0, std::nullopt},
        {R"({"availability": 3})", R"({"type": 2, "value": "2026-06-30 00:00:00"})", "UNAVAILABLE", std::nullopt,
         localMs(2026, 6, 30, 0, 0)},
        {R"({"availability": 9})", R"({"type": 2, "value": "never"})", "BUSY", std::nullopt, std::nullopt},
        {R"({})", R"({"type": 1, "value": ""})", QString(), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // Both placeholders are filled by one arg call, so a percent sign in the first text could
        // not be taken for the second placeholder.
        const QString json = QStringLiteral(R"({"basicInfo": {}, "extInfo": %1,
            "scheduleInfo": {"startTime": "2026-03-05 10:00:00", "endTime": "2026-03-05 11:00:00"},
            "recurrence": {"frequency": 1, "interval": 2, "endCondition": %2}})")
                                 .arg(QString::fromUtf8(c.ext), QString::fromUtf8(c.end));
        const std::optional<QVariantMap> args
            = SystemCalendarEventConverter::toDeviceEventArgs(eventFrom(json.toUtf8().constData()), "cal-1");
        ASSERT_TRUE(args) << c.ext;
        EXPECT_EQ(args->value("availability").toString(), c.availability) << c.ext;
        const QVariantMap rule = args->value("recurrenceRule").toMap();
        EXPECT_EQ(rule.value("interval").toLongLong(), 2);
        EXPECT_FALSE(rule.contains("daysOfWeek"));
        // contains is asked first because value on a missing key also converts to 0, which would
        // look the same as the row with the count "many".
        EXPECT_EQ(rule.contains("totalOccurrences") ? std::optional(rule.value("totalOccurrences").toLongLong()) : std::nullopt,
                  c.occurrences)
            << c.end;
        EXPECT_EQ(rule.contains("endDate") ? std::optional(rule.value("endDate").toLongLong()) : std::nullopt, c.endDate)
            << c.end;
    }
}
