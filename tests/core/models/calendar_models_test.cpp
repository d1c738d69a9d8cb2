/*
 * Checks how the calendar models turn loosely typed JSON into values and how the date helpers cut
 * time into days and weeks. Parsing tests feed a shared fixture or inline JSON to the fromJson
 * factories, then read fields back to pin fallbacks, trimming and dropped entries. The date tests
 * build schedules from local wall-clock times and compare the results as QDateTime values. Tests
 * about daylight saving first put a named time zone in force, and their local times must be built
 * while that override is alive. The remaining tests run on whatever zone the machine has, so their
 * expected values are local times too.
 */
#include "models/calendar_entry_draft.h"
#include "models/calendar_event_state.h"
#include "models/calendar_models.h"

#include "tests/core/models/json_fixture.h"
#include "tests/support/scoped_time_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonObject;

namespace {

// Tests index into this agenda by position, so adding or reordering entries in the fixture shifts
// what they check. For example, scheduleList[2] is expected to be "s-2".
CalendarAgenda fixtureAgenda()
{
    return CalendarAgenda::fromJson(test::fixture("calendar_agenda.json").toMap());
}

// Comparing the ids as one list checks count, order and identity together, and a failure prints
// both lists.
QStringList scheduleIds(const QList<CalendarSchedule> &list)
{
    QStringList result;
    for (const CalendarSchedule &s : list)
        result.append(s.scheduleId);
    return result;
}

// The result is resolved against the zone in force, so under a zone override this must be called
// after the override is constructed. Hour and minute default to 0, which makes localTime(2024, 6,
// 3) the midnight that starts the day.
QDateTime localTime(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

} // namespace

TEST(CalendarAgenda, ReadsListsSkippingUnidentifiedEntries)
{
    const CalendarAgenda agenda = fixtureAgenda();
    // Entries without identity are dropped; an out-of-range time does not fail the agenda.
    EXPECT_EQ(scheduleIds(agenda.scheduleList), (QStringList { "s-1", "s-far", "s-2" }));
    // The parentheses around the braced list are required: the preprocessor does not treat braces
    // as grouping, so the commas inside would otherwise split the macro's arguments.
    EXPECT_EQ(scheduleIds(agenda.dailyScheduleList), (QStringList { "s-day", "d-1" }));
    // Size checks that guard an index or a dereference use ASSERT, which ends the test, where
    // EXPECT would carry on into an out-of-range access.
    ASSERT_EQ(agenda.taskList.size(), 2);
    EXPECT_EQ(agenda.taskList[0].taskId, "k-1");
    EXPECT_EQ(agenda.taskList[0].remindTime, 10);
    ASSERT_TRUE(agenda.briefing.has_value());
    EXPECT_EQ(agenda.briefing->title, "Busy week");
    EXPECT_EQ(agenda.briefing->loadValList, (QList<double> { 0.5, 1.0, 0.0, 0.0 }));
}

TEST(CalendarSchedule, ReadsTheFullSchedule)
{
    const CalendarAgenda agenda = fixtureAgenda();
    const CalendarSchedule &s = agenda.scheduleList[2];
    EXPECT_EQ(s.type, 2);
    // The start must be 14:00 in the machine's own zone, while the end on the next line is a fixed
    // instant, 07:00 UTC. QDateTime equality compares instants, so the end matches whichever time
    // spec the parser returns it in.
    EXPECT_EQ(s.startTime, localTime(2024, 6, 3, 14));
    EXPECT_EQ(s.endTime, QDateTime(QDate(2024, 6, 3), QTime(7, 0), QTimeZone::utc()));
    EXPECT_EQ(s.tag, 2);
    EXPECT_TRUE(s.isRemind);
    EXPECT_EQ(s.remindTime, 15);
    EXPECT_EQ(s.remindUnit, "MM");
    EXPECT_TRUE(s.isCreateAiSuggestion);
    EXPECT_EQ(s.participant, "Lin, Zhou");
    EXPECT_EQ(s.locationText, "Room 301");
    // A location given as text leaves the structured location empty. The first schedule, checked
    // further down, has both a text and coordinates.
    EXPECT_TRUE(s.locationInfo.isEmpty());
    EXPECT_EQ(s.remark, "Bring the deck");
    EXPECT_EQ(s.aiSuggestion, "Prepare numbers");
    ASSERT_EQ(s.fileList.size(), 1);
    EXPECT_EQ(s.fileList[0].size, 2048);
    EXPECT_EQ(s.meetingUrl, "https://meet.example.com/x");
    ASSERT_TRUE(s.meetingSync.has_value());
    EXPECT_EQ(s.meetingSync->meetingId, "m-1");
    EXPECT_EQ(s.attendeeList.size(), 2);
    EXPECT_EQ(s.rsvpStatus, QString("Accepted"));
    ASSERT_EQ(s.relatedTaskList.size(), 1);
    EXPECT_EQ(s.relatedTaskList[0].taskId, "t-9");
    EXPECT_EQ(s.pendingSyncStatus, 1);

    // The brief is optional and its items carry their own completed flag, so the flags are checked
    // one by one: only "B" is still open.
    ASSERT_TRUE(s.meetingBrief.has_value());
    EXPECT_EQ(s.meetingBrief->meetingBriefStatus, 2);
    EXPECT_EQ(s.meetingBrief->summary, "Agree on scope");
    ASSERT_EQ(s.meetingBrief->items.size(), 4);
    EXPECT_EQ(s.meetingBrief->items[0].text, "A");
    EXPECT_TRUE(s.meetingBrief->items[0].completed);
    EXPECT_EQ(s.meetingBrief->items[1].text, "B");
    EXPECT_FALSE(s.meetingBrief->items[1].completed);
    EXPECT_TRUE(s.meetingBrief->items[2].completed);
    EXPECT_TRUE(s.meetingBrief->items[3].completed);

    const CalendarSchedule &early = agenda.scheduleList[0];
    EXPECT_EQ(early.locationText, "HQ");
    EXPECT_EQ(early.locationInfo.longitude, 121.5);
    // A schedule of zero length is kept by the parser. The rule that an end must come after its
    // start belongs to the draft's validation, not to reading.
    EXPECT_EQ(early.endTime, early.startTime);
    EXPECT_EQ(early.type, -1);
    // The out-of-range start falls back to the one inside data.
    EXPECT_EQ(agenda.scheduleList[1].startTime, localTime(2024, 6, 3, 9));
}

// The single-object factories report a missing identity through an empty optional plus a message,
// whereas the agenda reader drops such entries and goes on.
TEST(CalendarSchedule, IdentityFailsTheSingleFactoryWithItsMessage)
{
    struct Case { const char *json; const char *message; };
    // Both ids are present in the JSON yet count as missing: the literal text "null" and a string
    // of blanks.
    const Case cases[] = {
        { R"({"scheduleId": "null"})", "scheduleId is required" },
        { R"({"scheduleId": "  "})", "scheduleId is required" },
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(CalendarSchedule::fromJson(jsonObject(c.json), &error).has_value());
        EXPECT_EQ(error, QString::fromUtf8(c.message));
    }
    // One string is reused for the calls below. Their messages differ, so a factory that failed
    // without writing its own message would leave the previous one and break the next comparison.
    QString error;
    EXPECT_FALSE(CalendarTask::fromJson(jsonObject("{}"), &error).has_value());
    EXPECT_EQ(error, "taskId is required");
    // A size alone does not identify an attachment, just as a title alone does not identify a
    // linked task below.
    EXPECT_FALSE(CalendarAttachment::fromJson(jsonObject(R"({"size": 3})"), &error).has_value());
    EXPECT_EQ(error, "attachment identity is required");
    EXPECT_FALSE(CalendarLinkedTask::fromJson(jsonObject(R"({"title": "x"})"), &error).has_value());
    EXPECT_EQ(error, "linked task id is required");
}

TEST(CalendarSchedule, TimeSourcesAndFallbacks)
{
    // The optional is dereferenced without a check, so JSON passed here must contain a usable
    // scheduleId.
    const auto read = [](const char *json) { return *CalendarSchedule::fromJson(jsonObject(json)); };
    // With no start at the top level or inside data, the start falls back to epoch 0 instead of an
    // invalid QDateTime.
    EXPECT_EQ(read(R"({"scheduleId": "a"})").startTime.toMSecsSinceEpoch(), 0);
    // Epoch milliseconds may arrive as digits in a string or as a number, and both must give the
    // same instant.
    EXPECT_EQ(read(R"({"scheduleId": "a", "startTime": "1717380000000"})").startTime,
        read(R"({"scheduleId": "a", "startTime": 1717380000000})").startTime);
    // A start nested in data is used when the top level has none; text without an offset is read
    // as local time.
    EXPECT_EQ(read(R"({"scheduleId": "a", "data": {"startTime": "2024-06-03 08:00"}})").startTime, localTime(2024, 6, 3, 8));
    // The camelCase key wins when it is present, even with the value false, so the snake_case 1
    // beside it is not consulted.
    EXPECT_FALSE(read(R"({"scheduleId": "a", "isCreateAiSuggestion": false, "is_ai_suggestion": 1})").isCreateAiSuggestion);
    // Boolean text is not trimmed, so " true" with its leading space reads as false. On the next
    // line the number 2 shows that a number other than 1 can still mean true.
    EXPECT_FALSE(read(R"({"scheduleId": "a", "isDaily": " true"})").isDaily);
    EXPECT_TRUE(read(R"({"scheduleId": "a", "isDaily": 2})").isDaily);
}

TEST(CalendarAgenda, BriefingWithoutContentIsNone)
{
    // An empty title and loads that are all zero hold nothing to show, so the briefing becomes
    // nullopt. A single filled field, such as the tips below, is enough to keep it.
    const auto agenda = CalendarAgenda::fromJson(jsonObject(R"({"dailyBriefing": {"title": "", "loadValList": [0, 0]}})"));
    EXPECT_FALSE(agenda.briefing.has_value());
    EXPECT_EQ(CalendarAgenda::fromJson(jsonObject(R"({"dailyBriefing": {"tips": "t"}})")).briefing->tips, "t");
}

TEST(CalendarFocusDeep, ReadsTheCard)
{
    // The input mixes usable and unusable entries in each list, so the checks below show which
    // parts make an entry count and which source supplies a value.
    const CalendarFocusDeep card = CalendarFocusDeep::fromJson(jsonObject(R"({
        "title": "Outer", "focusInfo": {"title": ""},
        "meetingTarget": {"desc": "Close the deal"},
        "meetingFocus": {"agendaList": ["  ", "  Pricing  ", {"desc": "Timeline"}, 5, {}]},
        "riskActionList": [{"action": "only action"}, {"risk": "Budget", "suggestion": "Cap it"}],
        "materialList": {"meetingList": [{"title": "Kickoff"}, {}], "fileList": [{"name": "a.pdf"}, {"size": 1}]},
        "relatedTaskList": [{"taskId": "t"}]
    })"));
    // The empty title in focusInfo does not hide the outer one: an empty string falls through to
    // the next source.
    EXPECT_EQ(card.title, "Outer");
    // No summary is given directly here, so the description of the meeting target supplies it.
    EXPECT_EQ(card.summary, "Close the deal");
    // Of five entries two remain: text is trimmed and an object contributes its desc, while the
    // blank string, the number 5 and the empty object are dropped.
    EXPECT_EQ(card.agendaList, (QStringList { "Pricing", "Timeline" }));
    // The entry with just an action is dropped, because it names no risk. The one that remains has
    // no action key, and its suggestion is read as the action.
    ASSERT_EQ(card.riskActionList.size(), 1);
    EXPECT_EQ(card.riskActionList[0].action, "Cap it");
    // The empty meeting is dropped here, and below so is the file that has a size but no name.
    ASSERT_EQ(card.meetingList.size(), 1);
    EXPECT_EQ(card.meetingList[0].meetingTitle, "Kickoff");
    EXPECT_EQ(card.fileList.size(), 1);
    EXPECT_EQ(card.relatedTaskList.size(), 1);
    EXPECT_TRUE(card.hasContent());
    EXPECT_FALSE(CalendarFocusDeep::fromJson(QCborMap()).hasContent());
}

TEST(CalendarEntryDraft, Validation)
{
    // Builds a draft from the required fields alone, so what validationError() returns depends on
    // these four arguments.
    const auto draft = [](const char *title, QDateTime start, QDateTime end, bool daily) {
        CalendarEntryDraft::Required r;
        r.title = QString::fromUtf8(title);
        r.startTime = start;
        r.endTime = end;
        r.isDaily = daily;
        return CalendarEntryDraft::schedule(r);
    };
    using E = CalendarEntryValidationError;
    const QDateTime t = localTime(2024, 6, 3, 10);
    // A timed entry needs an end strictly after its start. Equal times fail, and one minute later
    // passes.
    EXPECT_EQ(draft("x", t, t, false).validationError(), E::invalidRange);
    EXPECT_EQ(draft("x", t, t.addSecs(60), false).validationError(), std::nullopt);
    // For a daily entry the time of day does not count: 10:00 to 09:00 on 3 June passes because
    // both lie on the same date. An end on 2 June fails below.
    EXPECT_EQ(draft("x", t, t.addSecs(-3600), true).validationError(), std::nullopt);
    EXPECT_EQ(draft("x", t, t.addDays(-1), true).validationError(), E::invalidRange);
    // Title and range are both wrong here. The title error is the one returned, so the title is
    // checked before the range.
    EXPECT_EQ(draft("   ", t, t.addDays(-1), false).validationError(), E::titleRequired);
    EXPECT_EQ(draft("x", t, t, false).icon, "![icon](General)");
}

// Follows a parsed schedule into an editable draft and on to the JSON written from its parts.
TEST(CalendarEntryDraft, FromScheduleAndWriteForms)
{
    const CalendarSchedule s = *CalendarSchedule::fromJson(jsonObject(R"({"scheduleId": "a", "title": "T", "icon": "",
        "location": "Cafe", "fileList": [{"uid": "u", "name": "n", "size": 3, "url": "https://x", "thumbUrl": ""}]})"));
    const CalendarEntryDraft d = toDraft(s);
    // An empty icon from the JSON gets the same default as a draft made without one.
    EXPECT_EQ(d.icon, "![icon](General)");
    // The schedule has just a plain location text, so the draft copies "Cafe" into both the name
    // and the location of its structured form.
    EXPECT_EQ(d.locationInfo.name, "Cafe");
    EXPECT_EQ(d.locationInfo.location, "Cafe");
    ASSERT_EQ(d.attachments.size(), 1);
    // The attachment was read from five keys. The empty thumbUrl is left out on writing, which
    // leaves uid, name, size and url.
    EXPECT_EQ(d.attachments[0].toJson().size(), 4);
    EXPECT_EQ((CalendarMeetingReference { "m", "t" }.toJson().value(QLatin1String("meetingTitle")).toString()), "t");
    EXPECT_EQ(s.locationInfo.toJson().value(QLatin1String("longitude")).toDouble(), 0);
}

TEST(CalendarSchedulePreference, ReadsAndBuildsTheBody)
{
    using P = CalendarSchedulePreference;
    // The body uses 0 where the caller passes 7, while 1 passes through unchanged. An argument of
    // nullopt leaves its key out of the body entirely, so a change to one setting does not carry
    // the other.
    EXPECT_EQ(P::toPutBody(7, std::nullopt), jsonObject(R"({"firstDayOfWeek": 0})"));
    EXPECT_EQ(P::toPutBody(1, std::nullopt), jsonObject(R"({"firstDayOfWeek": 1})"));
    EXPECT_EQ(P::toPutBody(std::nullopt, true), jsonObject(R"({"showLunarCalendar": true})"));
    EXPECT_FALSE(P::fromJson(jsonObject(R"({"firstDayOfWeek": "1"})")).showLunarCalendar);
    // The day may also arrive as text, so "1" reads as 1. With no JSON at all the next line
    // expects the default 0.
    EXPECT_EQ(P::fromJson(jsonObject(R"({"firstDayOfWeek": "1"})")).firstDayOfWeek, 1);
    EXPECT_EQ(P::fromJson(std::nullopt).firstDayOfWeek, 0);
}

using CalendarZoneOverride = test::ScopedTimeZone;

// Epoch times are read as instants and shown in the zone in force, a daylight-saving change
// inside one schedule included (New York moved from 02:00 EST to 03:00 EDT on 10 March 2024).
TEST(CalendarSchedule, EpochTimesShowInTheSystemZoneAcrossADaylightSavingChange)
{
    // The expected texts differ per zone although the input instants are the same. In New York the
    // start shows as 01:30 and the end, one hour later, as 03:30, because the hour from 02:00 was
    // skipped.
    const struct
    {
        const char *zone;
        const char *start;
        const char *end;
        const char *taskEnd;
    } cases[] = {
        {"UTC", "2024-03-10 06:30", "2024-03-10 07:30", "2024-03-10 08:00"},
        {"Asia/Shanghai", "2024-03-10 14:30", "2024-03-10 15:30", "2024-03-10 16:00"},
        {"America/New_York", "2024-03-10 01:30", "2024-03-10 03:30", "2024-03-10 04:00"},
    };
    constexpr qint64 start = 1710052200000LL; // 2024-03-10 06:30 UTC
    constexpr qint64 end = 1710055800000LL; // one hour later
    for (const auto &c : cases) {
        // This must precede the parsing and the localTime() calls of the same pass, since both
        // depend on the zone in force. It lives for one pass of the loop.
        const CalendarZoneOverride zone(c.zone);
        // The schedule's start is written as a number and its end as a quoted string, so both
        // forms are read under each zone. The task ends 1800000 ms, half an hour, after the
        // schedule. The temporary byte array lives until the end of the full expression, so
        // constData() stays valid during the parse.
        const CalendarAgenda agenda = CalendarAgenda::fromJson(jsonObject(QStringLiteral(
            R"({"scheduleList": [{"scheduleId": "a", "startTime": %1, "endTime": "%2"}],
                "taskList": [{"taskId": "k", "endTime": %3}]})").arg(start).arg(end).arg(end + 1800000).toUtf8().constData()));
        ASSERT_EQ(agenda.scheduleList.size(), 1) << c.zone;
        ASSERT_EQ(agenda.taskList.size(), 1) << c.zone;
        const CalendarSchedule &s = agenda.scheduleList[0];
        const auto shown = [](const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
        EXPECT_EQ(shown(s.startTime), QLatin1String(c.start)) << c.zone;
        EXPECT_EQ(shown(s.endTime), QLatin1String(c.end)) << c.zone;
        EXPECT_EQ(shown(agenda.taskList[0].endTime), QLatin1String(c.taskEnd)) << c.zone;
        // The duration is taken from the instants, not the clock: it stays 3600000 ms in New York
        // although the shown times are two hours apart.
        EXPECT_EQ(s.endTime.toMSecsSinceEpoch() - s.startTime.toMSecsSinceEpoch(), 3600000) << c.zone;

        // The day's segment is the whole schedule, measured from the local midnight of its day.
        const auto segment = scheduleDaySegment(s, localTime(2024, 3, 10, 12));
        ASSERT_TRUE(segment.has_value()) << c.zone;
        EXPECT_EQ(segment->start, s.startTime) << c.zone;
        EXPECT_EQ(segment->end, s.endTime) << c.zone;
        EXPECT_FALSE(segment->startsBeforeDay || segment->endsAfterDay) << c.zone;
        EXPECT_EQ(calendarDayStart(s.startTime), localTime(2024, 3, 10)) << c.zone;
    }
}

// Los Angeles put its clocks forward on 8 March 2026 and back on 1 November 2026, both Sundays.
TEST(CalendarDates, AWeekOverADaylightSavingChangeIsSevenMidnightsOfSevenDates)
{
    // Set before any QDateTime is built below. The table itself holds plain dates, which do not
    // depend on a zone.
    const CalendarZoneOverride zone("America/Los_Angeles");
    const struct
    {
        QDate anchor;
        // Days are numbered as in Qt, from 1 for Monday to 7 for Sunday. Wednesday 11 March with 7
        // goes back to Sunday 8 March, and Sunday 8 March with 1 goes back six days to Monday 2
        // March.
        int firstWeekday;
        QDate first;
    } cases[] = {
        {QDate(2026, 3, 11), 7, QDate(2026, 3, 8)}, // the week starts on the short day
        {QDate(2026, 3, 8), 7, QDate(2026, 3, 8)},
        {QDate(2026, 3, 12), 1, QDate(2026, 3, 9)},
        {QDate(2026, 3, 8), 1, QDate(2026, 3, 2)}, // the short day ends the week
        {QDate(2026, 11, 1), 7, QDate(2026, 11, 1)}, // the week starts on the long day
        {QDate(2026, 11, 4), 7, QDate(2026, 11, 1)},
        {QDate(2026, 11, 5), 1, QDate(2026, 11, 2)},
    };
    for (const auto &c : cases) {
        // An afternoon time makes sure that the week start drops the time of day as well as going
        // back to the right date.
        const QDateTime anchor(c.anchor, QTime(15, 0));
        EXPECT_EQ(calendarWeekStart(anchor, c.firstWeekday), QDateTime(c.first, QTime(0, 0))) << c.anchor.toString().toStdString();
        const QList<QDateTime> days = calendarWeekDays(anchor, c.firstWeekday);
        ASSERT_EQ(days.size(), 7);
        // The expected midnights come from calendar dates, not from adding 24 hours. From midnight
        // on 8 March, 24 hours lead to 01:00 on 9 March, and from midnight on 1 November to 23:00
        // of the same day.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(days[i], QDateTime(c.first.addDays(i), QTime(0, 0))) << c.anchor.toString().toStdString() << " " << i;
    }
}

// A day is its own date from midnight to the next midnight, also when it has 23 or 25 hours:
// each part of a schedule lies on exactly one day. Berlin put its clocks back on 25 October 2026
// (03:00 CEST became 02:00 CET) and forward on 28 March 2027 (02:00 CET became 03:00 CEST).
TEST(CalendarDates, DaySegmentsOverADaylightSavingChangeEndAtTheNextMidnight)
{
    const CalendarZoneOverride zone("Europe/Berlin");
    // The entries are resolved to Berlin instants as the table is built, so it has to stay below
    // the zone override. A day measured as 24 hours would fail it: 25 October would end at 23:00
    // and cut the first row short, and 28 March would run to 01:00 on the 29th and claim that
    // day's first hour.
    const struct
    {
        const char *what;
        QDateTime start, end, day;
        // Holds the expected start and end of the part lying on that day, or nullopt if the
        // schedule does not touch it.
        std::optional<std::pair<QDateTime, QDateTime>> segment;
    } cases[] = {
        {"the long day's last hour", localTime(2026, 10, 25, 22), localTime(2026, 10, 25, 23, 45),
         localTime(2026, 10, 25), std::pair(localTime(2026, 10, 25, 22), localTime(2026, 10, 25, 23, 45))},
        {"over the long day's midnight, first part", localTime(2026, 10, 25, 23, 30), localTime(2026, 10, 26, 0, 30),
         localTime(2026, 10, 25), std::pair(localTime(2026, 10, 25, 23, 30), localTime(2026, 10, 26))},
        {"over the long day's midnight, second part", localTime(2026, 10, 25, 23, 30),
         localTime(2026, 10, 26, 0, 30), localTime(2026, 10, 26),
         std::pair(localTime(2026, 10, 26), localTime(2026, 10, 26, 0, 30))},
        {"the short day leaves the next day's first hour alone", localTime(2027, 3, 29, 0, 15),
         localTime(2027, 3, 29, 1), localTime(2027, 3, 28), std::nullopt},
        {"the next day has it", localTime(2027, 3, 29, 0, 15), localTime(2027, 3, 29, 1), localTime(2027, 3, 29),
         std::pair(localTime(2027, 3, 29, 0, 15), localTime(2027, 3, 29, 1))},
        {"the short day's last hour", localTime(2027, 3, 28, 23), localTime(2027, 3, 29, 0, 30),
         localTime(2027, 3, 28), std::pair(localTime(2027, 3, 28, 23), localTime(2027, 3, 29))},
    };
    for (const auto &c : cases) {
        CalendarSchedule s;
        s.startTime = c.start;
        s.endTime = c.end;
        const auto segment = scheduleDaySegment(s, c.day);
        // Presence must agree before anything is dereferenced. A row that expects no segment is
        // finished after this.
        ASSERT_EQ(segment.has_value(), c.segment.has_value()) << c.what;
        if (!segment)
            continue;
        EXPECT_EQ(segment->start, c.segment->first) << c.what;
        EXPECT_EQ(segment->end, c.segment->second) << c.what;
        // The flags follow from the clipping. For 23:30 to 00:30 the first part stops at midnight,
        // before the schedule's own end, so endsAfterDay is set; the second part begins at
        // midnight, after the schedule's own start, so startsBeforeDay is set.
        EXPECT_EQ(segment->endsAfterDay, c.end > c.segment->second) << c.what;
        EXPECT_EQ(segment->startsBeforeDay, c.start < c.segment->first) << c.what;
    }
}

TEST(CalendarDates, WeekStartsAndDaySegments)
{
    // 9 June 2024 is a Sunday. Without a second argument the week starts on Monday, so this day
    // closes the week of 3 June.
    const QDateTime sunday = localTime(2024, 6, 9, 15);
    EXPECT_EQ(calendarWeekStart(sunday), localTime(2024, 6, 3));
    // With Sunday as the first day, the dates from Sunday 9 to Saturday 15 June share one week
    // start.
    for (int d = 9; d <= 15; ++d)
        EXPECT_EQ(calendarWeekStart(localTime(2024, 6, d, 12), 7), localTime(2024, 6, 9)) << d;
    EXPECT_EQ(calendarWeekDays(sunday, 1).last(), localTime(2024, 6, 9));

    CalendarSchedule s;
    s.startTime = localTime(2024, 6, 3, 22);
    s.endTime = localTime(2024, 6, 4, 2);
    // The day may be given by any moment in it: 05:00 selects the whole of 3 June. The schedule
    // from 22:00 to 02:00 is cut at midnight and gives one part for this day and one for the next.
    const auto first = scheduleDaySegment(s, localTime(2024, 6, 3, 5));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->end, localTime(2024, 6, 4));
    EXPECT_TRUE(first->endsAfterDay);
    const auto second = scheduleDaySegment(s, localTime(2024, 6, 4));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->start, localTime(2024, 6, 4));
    EXPECT_TRUE(second->startsBeforeDay);

    // The end is exclusive, so a schedule that stops exactly at midnight does not reach into 4
    // June.
    s.endTime = localTime(2024, 6, 4);
    EXPECT_FALSE(scheduleOverlapsDay(s, localTime(2024, 6, 4)));
    // A schedule of zero length covers no time and overlaps no day, not even the one it starts on.
    s.endTime = s.startTime;
    EXPECT_FALSE(scheduleOverlapsDay(s, localTime(2024, 6, 3)));

    s.endTime = localTime(2024, 6, 3, 23);
    // A schedule is current from its start, inclusive, up to its end, exclusive.
    EXPECT_TRUE(scheduleIsCurrentAt(s, s.startTime));
    EXPECT_FALSE(scheduleIsCurrentAt(s, s.endTime));
    EXPECT_TRUE(scheduleIsPastAt(s, s.endTime.addMSecs(1)));
}

TEST(CalendarSummaries, MonthDaysAndBusyYear)
{
    // The date is taken as written and its time and offset are ignored: 23:00 at -08:00 is already
    // 4 June in UTC, yet the summary belongs to 3 June. Of the three items just the one with an id
    // is kept, and since the JSON gives no count, the total is 1.
    const auto day = CalendarMonthDaySummary::fromJson(jsonObject(R"({"date": "2024-06-03T23:00:00-08:00",
        "items": [{"scheduleId": "a"}, {"title": ""}, "x"]})"));
    EXPECT_EQ(day.date, localTime(2024, 6, 3));
    EXPECT_EQ(day.items.size(), 1);
    EXPECT_EQ(day.totalCount, 1);
    // Fallback for a date that cannot be read. It is computed because the local day containing
    // epoch 0 is 31 December 1969 in zones west of Greenwich. A numeric date also falls back,
    // although schedule start times accept epoch numbers.
    const QDateTime epochDay = calendarDayStart(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime));
    EXPECT_EQ(CalendarMonthDaySummary::fromJson(jsonObject(R"({"date": "soon"})")).date, epochDay);
    EXPECT_EQ(CalendarMonthDaySummary::fromJson(jsonObject(R"({"date": 1717380000000})")).date, epochDay);

    // Values are read leniently, so true and 1 mean busy and "0" does not. A key that is not
    // purely a date is ignored, and a lookup uses just the date of the time it is given.
    const auto busy = CalendarYearBusyMap::fromJson(
        test::jsonValue(R"({"2024-06-03": true, "2024-06-04": "0", "2024-06-05": 1, "x2024-06-06": true})"));
    EXPECT_TRUE(busy.isBusy(localTime(2024, 6, 3, 12)));
    EXPECT_FALSE(busy.isBusy(localTime(2024, 6, 4)));
    EXPECT_TRUE(busy.isBusy(localTime(2024, 6, 5)));
    EXPECT_FALSE(busy.isBusy(localTime(2024, 6, 6)));
    EXPECT_TRUE(CalendarYearBusyMap::fromJson(test::jsonValue("[1]")).busyDays.isEmpty());
}

TEST(CalendarEventState, DisplayStatusOrder)
{
    using D = CalendarEventDisplayStatus;
    using A = CalendarAttendanceResponse;
    struct Case { qint64 status; bool conflict; qint64 tag; const char *rsvp; std::optional<A> attendance; D display; };
    // The rows follow the order of precedence. Status 3 gives canceled even with a conflict. Tag 2
    // gives conflict without the conflict flag and even when the invitation was declined. After
    // that the reply decides, compared without regard to case or outer blanks. An unknown reply
    // such as "maybe" leaves attendance empty, and the event then shows as accepted.
    const Case cases[] = {
        { 3, true, 0, nullptr, std::nullopt, D::canceled },
        { 1, false, 2, "declined", A::declined, D::conflict },
        { 1, false, 0, "  Tentative ", A::unanswered, D::unanswered },
        { 1, false, 0, "REFUSE", A::declined, D::declined },
        { 1, false, 0, "maybe", std::nullopt, D::accepted },
        { 1, false, 0, "going", A::accepted, D::accepted },
    };
    for (const Case &c : cases) {
        CalendarSchedule s;
        s.status = c.status;
        s.hasConflict = c.conflict;
        s.tag = c.tag;
        // A null rsvp leaves the field at its default, which stands for a schedule that carries no
        // reply.
        if (c.rsvp)
            s.rsvpStatus = QString::fromUtf8(c.rsvp);
        const CalendarEventResolvedState state = resolveCalendarEventState(s);
        EXPECT_EQ(state.attendance, c.attendance) << (c.rsvp ? c.rsvp : "<none>");
        EXPECT_EQ(state.displayStatus, c.display) << (c.rsvp ? c.rsvp : "<none>");
    }
}
