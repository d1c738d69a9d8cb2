/*
 * Checks the rules that turn a calendar view and an anchor date into an agenda: the query's
 * identity, the server weeks to load, the merging of their answers, and the snapshot stored on
 * disk. A query reduces its anchor to the start of the visible range, and equality, hash and disk
 * key follow from that. Server weeks begin on Sunday, so a Monday-first week is put together from
 * two answers. Snapshots must survive the trip through their CBOR map and allow a schedule to be
 * removed. Dates are built in local time, as the rules work on local days.
 */
#include "services/calendar/calendar_agenda_loader.h"
#include "services/calendar/calendar_agenda_snapshot.h"
#include "utils/calendar_lunar_locale.h"

#include <gtest/gtest.h>

#include <QCborArray>

using namespace vexo;

namespace {

QDateTime calAt(int y, int m, int d, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hour, minute), Qt::LocalTime);
}

// An empty title falls back to the id, so only tests that care about titles need to pass one.
CalendarSchedule calSchedule(const QString &id, const QDateTime &start, const QDateTime &end, const QString &title = {})
{
    CalendarSchedule s;
    s.scheduleId = id;
    s.title = title.isEmpty() ? id : title;
    s.startTime = start;
    s.endTime = end;
    return s;
}

CalendarTask calTask(const QString &id, const QDateTime &due)
{
    CalendarTask t;
    t.taskId = id;
    t.title = id;
    t.endTime = due;
    return t;
}

// Builds a successful answer: errorMessage stays unset. Timed and all-day schedules go into
// separate lists, as the merge treats them separately.
CalendarAgendaResult calAgendaResult(QList<CalendarSchedule> timed, QList<CalendarSchedule> daily = {},
                                  QList<CalendarTask> tasks = {}, std::optional<CalendarBriefing> briefing = {})
{
    CalendarAgendaResult result;
    result.agenda = CalendarAgenda{std::move(briefing), std::move(timed), std::move(daily), std::move(tasks)};
    return result;
}

// Keeps the list order, so comparing the ids checks sorting as well as membership.
QStringList calendarRuleIds(const QList<CalendarSchedule> &list)
{
    QStringList ids;
    for (const CalendarSchedule &s : list)
        ids.append(s.scheduleId);
    return ids;
}

// The total is given apart from the items because a day may count more schedules than it lists.
CalendarMonthDaySummary calSummary(const QDate &day, qint64 total, QList<CalendarMonthDayItem> items)
{
    return {QDateTime(day, QTime(0, 0), Qt::LocalTime), total, std::move(items)};
}

} // namespace

TEST(CalendarAgendaQueryTest, OnlyTheLocalDayOfTheAnchorCounts)
{
    const CalendarAgendaQuery morning{CalendarRangeView::week, calAt(2024, 3, 5, 9, 0), 1};
    const CalendarAgendaQuery evening{CalendarRangeView::week, calAt(2024, 3, 5, 18, 30), 1};
    EXPECT_EQ(morning, evening);
    // Equal queries must hash alike, or a lookup in a hash container would miss the stored entry.
    EXPECT_EQ(qHash(morning), qHash(evening));
    EXPECT_EQ(morning.diskKey(), "calendar/agenda/week_2024-03-04_1"); // Tuesday's Monday-first week
    EXPECT_EQ(evening.diskKey(), morning.diskKey());

    struct Case
    {
        CalendarAgendaQuery query;
        const char *key;
    };
    // 5 March 2024 is a Tuesday: a Sunday-first week starts on 3 March, a Monday-first one on 4
    // March. A month key uses day 1 and a year key 1 January. The year 987 checks padding to four
    // digits.
    const Case cases[] = {
        {{CalendarRangeView::day, calAt(2024, 3, 5, 23, 59), 7}, "calendar/agenda/day_2024-03-05_7"},
        {{CalendarRangeView::day, calAt(2024, 3, 5), 1}, "calendar/agenda/day_2024-03-05_1"},
        {{CalendarRangeView::month, calAt(987, 11, 30), 7}, "calendar/agenda/month_0987-11-01_7"},
        {{CalendarRangeView::week, calAt(2024, 3, 5), 7}, "calendar/agenda/week_2024-03-03_7"},
        {{CalendarRangeView::year, calAt(2025, 7, 19, 12), 1}, "calendar/agenda/year_2025-01-01_1"},
        {{CalendarRangeView::year, calAt(2025, 1, 1), 1}, "calendar/agenda/year_2025-01-01_1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.query.diskKey(), c.key);
    // The two anchors differ in time as well, but both fall on 5 March, so the weekday alone makes
    // the difference.
    EXPECT_FALSE(cases[0].query == cases[1].query) << "the first weekday is part of the identity";
    EXPECT_FALSE((CalendarAgendaQuery{CalendarRangeView::day, calAt(2024, 3, 5), 1} ==
                  CalendarAgendaQuery{CalendarRangeView::week, calAt(2024, 3, 5), 1}));
    // One minute apart, but across local midnight, which is enough to make two day queries.
    EXPECT_FALSE((CalendarAgendaQuery{CalendarRangeView::day, calAt(2024, 3, 5, 23, 59), 1} ==
                  CalendarAgendaQuery{CalendarRangeView::day, calAt(2024, 3, 6, 0, 0), 1}));
}

// Every anchor inside one visible range is the same query: one entry, one fetch, one disk copy.
TEST(CalendarAgendaQueryTest, AnchorsInOneVisibleRangeAreOneQuery)
{
    const struct
    {
        CalendarRangeView view;
        int firstWeekday;
        QDate first, last; // the range's first and last day
    } cases[] = {
        {CalendarRangeView::week, 1, QDate(2024, 3, 4), QDate(2024, 3, 10)},
        {CalendarRangeView::week, 7, QDate(2024, 3, 3), QDate(2024, 3, 9)},
        {CalendarRangeView::week, 1, QDate(2024, 12, 30), QDate(2025, 1, 5)}, // across the year
        {CalendarRangeView::month, 1, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {CalendarRangeView::year, 7, QDate(2024, 1, 1), QDate(2024, 12, 31)},
    };
    for (const auto &c : cases) {
        // The range's first midnight is the reference; the loop compares it with mid-afternoon on
        // every day of the range, including the first.
        const CalendarAgendaQuery first{c.view, QDateTime(c.first, QTime(0, 0)), c.firstWeekday};
        for (QDate day = c.first; day <= c.last; day = day.addDays(1)) {
            const CalendarAgendaQuery other{c.view, QDateTime(day, QTime(15, 30)), c.firstWeekday};
            EXPECT_EQ(other, first) << day.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(qHash(other), qHash(first));
            EXPECT_EQ(other.diskKey(), first.diskKey());
            EXPECT_EQ(other.periodStart(), c.first);
        }
        // The day after the range must give another query; without this check a rule that lumped
        // too many days together would pass.
        const CalendarAgendaQuery next{c.view, QDateTime(c.last.addDays(1), QTime(0, 0)), c.firstWeekday};
        EXPECT_FALSE(next == first) << c.last.toString(Qt::ISODate).toStdString();
    }
}

TEST(CalendarAgendaQueryTest, FirstWeekdayFollowsTheDisplayPreference)
{
    // A preference of 0 means Sunday, which is 7 in Qt's day numbering. The other values tried
    // here, 1 and 3, both give Monday.
    EXPECT_EQ(calendarFirstWeekdayOf(0), 7);
    EXPECT_EQ(calendarFirstWeekdayOf(1), 1);
    EXPECT_EQ(calendarFirstWeekdayOf(3), 1);
}

TEST(CalendarAgendaLoaderTest, AMondayWeekTouchesTwoServerWeeksASundayWeekOne)
{
    struct Case
    {
        QDateTime anchor;
        int firstWeekday;
        QList<QDateTime> starts;
    };
    // 6 March 2024 is a Wednesday. Its Sunday-first week, 3 to 9 March, is exactly one server
    // week. Its Monday-first week, 4 to 10 March, takes six days from the server week of 3 March
    // and the last Sunday from that of 10 March.
    const Case cases[] = {
        {calAt(2024, 3, 6, 15, 0), 7, {calAt(2024, 3, 3)}},
        {calAt(2024, 3, 6, 15, 0), 1, {calAt(2024, 3, 3), calAt(2024, 3, 10)}},
        // A Sunday ends a Monday-first week: the server week it begins is the second half.
        {calAt(2024, 3, 10, 8, 0), 1, {calAt(2024, 3, 3), calAt(2024, 3, 10)}},
        {calAt(2024, 3, 4, 0, 0), 1, {calAt(2024, 3, 3), calAt(2024, 3, 10)}},
        {calAt(2024, 3, 9, 23, 59), 7, {calAt(2024, 3, 3)}},
    };
    for (const Case &c : cases) {
        const QList<QDateTime> starts = CalendarAgendaLoader::serverWeekStarts(c.anchor, c.firstWeekday);
        // The size must match before the loop, which indexes both lists by the same position.
        ASSERT_EQ(starts.size(), c.starts.size()) << c.anchor.toString().toStdString();
        for (int i = 0; i < starts.size(); ++i)
            EXPECT_EQ(starts[i], c.starts[i]) << c.anchor.toString().toStdString() << " #" << i;
    }
}

TEST(CalendarWeekMergeTest, KeepsWhatOverlapsTheDisplayWeekOnceSortedByTime)
{
    // Both bounds are midnights of days that belong to the range, so the range really ends at
    // 00:00 on 11 March, and a schedule at 23:00 on the 10th is still inside.
    const QDateTime first = calAt(2024, 3, 4);
    const QDateTime last = calAt(2024, 3, 10);
    CalendarBriefing briefing;
    briefing.title = QStringLiteral("first briefing");
    CalendarBriefing later;
    later.title = QStringLiteral("second briefing");
    // An end exactly at the range's start does not overlap and is dropped, while one hour past it
    // is enough to keep "across-start". "friday" is listed after "shared" although it begins
    // earlier, so the merge has to sort. The task due at 23:59 on 3 March misses the range by a
    // minute.
    const CalendarAgendaResult firstWeek = calAgendaResult(
        {calSchedule("ends-at-range-start", calAt(2024, 3, 3, 22, 0), calAt(2024, 3, 4)),
         calSchedule("across-start", calAt(2024, 3, 2, 22, 0), calAt(2024, 3, 4, 1, 0)),
         calSchedule("shared", calAt(2024, 3, 9, 23, 0), calAt(2024, 3, 10, 1, 0), QStringLiteral("as the first week sent it")),
         calSchedule("friday", calAt(2024, 3, 8, 10, 0), calAt(2024, 3, 8, 11, 0))},
        {calSchedule("trip", calAt(2024, 3, 3), calAt(2024, 3, 5))},
        {calTask("due-sunday-night", calAt(2024, 3, 10, 23, 59)), calTask("due-before", calAt(2024, 3, 3, 23, 59))},
        briefing);
    // Repeats "shared" and "due-sunday-night" with different contents to show which copy survives.
    // The entries at 00:00 on 11 March lie just past the end and must go.
    const CalendarAgendaResult secondWeek = calAgendaResult(
        {calSchedule("shared", calAt(2024, 3, 9, 23, 0), calAt(2024, 3, 10, 1, 0), QStringLiteral("second copy")),
         calSchedule("sunday-late", calAt(2024, 3, 10, 23, 0), calAt(2024, 3, 10, 23, 30)),
         calSchedule("starts-at-range-end", calAt(2024, 3, 11), calAt(2024, 3, 11, 1, 0))},
        {calSchedule("next-week-all-day", calAt(2024, 3, 11), calAt(2024, 3, 12))},
        {calTask("due-next-monday", calAt(2024, 3, 11)), calTask("due-sunday-night", calAt(2024, 3, 10, 12, 0))}, later);

    const CalendarAgendaResult merged = mergeWeeklyAgendaResults({firstWeek, secondWeek}, first, last);
    ASSERT_TRUE(merged.agenda);
    EXPECT_FALSE(merged.errorMessage);
    EXPECT_EQ(calendarRuleIds(merged.agenda->scheduleList), (QStringList{"across-start", "friday", "shared", "sunday-late"}));
    // Index 2 is "shared" after sorting; its title tells the two copies apart.
    EXPECT_EQ(merged.agenda->scheduleList[2].title, "as the first week sent it");
    EXPECT_EQ(calendarRuleIds(merged.agenda->dailyScheduleList), QStringList{"trip"});
    ASSERT_EQ(merged.agenda->taskList.size(), 1);
    EXPECT_EQ(merged.agenda->taskList[0].taskId, "due-sunday-night");
    // The second copy is due at 12:00, so the kept 23:59 shows that the order of the answers
    // decides, not the earlier time.
    EXPECT_EQ(merged.agenda->taskList[0].endTime, calAt(2024, 3, 10, 23, 59)) << "the first week's copy wins";
    ASSERT_TRUE(merged.agenda->briefing);
    EXPECT_EQ(merged.agenda->briefing->title, "first briefing");
}

TEST(CalendarWeekMergeTest, FailedHalvesAreDroppedUnlessNothingIsLeft)
{
    const QDateTime first = calAt(2024, 3, 4);
    const QDateTime last = calAt(2024, 3, 10);
    const CalendarAgendaResult failedA = CalendarAgendaResult::failure(QStringLiteral("first failed"));
    const CalendarAgendaResult failedB = CalendarAgendaResult::failure(QStringLiteral("second failed"));
    const CalendarAgendaResult good = calAgendaResult({calSchedule("tue", calAt(2024, 3, 5, 9, 0), calAt(2024, 3, 5, 10, 0))});

    // The failure comes first in the list, so success must not depend on the first answer being
    // usable. Its message is dropped with it.
    const CalendarAgendaResult oneHalf = mergeWeeklyAgendaResults({failedA, good}, first, last);
    ASSERT_TRUE(oneHalf.agenda);
    EXPECT_FALSE(oneHalf.errorMessage);
    EXPECT_EQ(calendarRuleIds(oneHalf.agenda->scheduleList), QStringList{"tue"});

    const CalendarAgendaResult none = mergeWeeklyAgendaResults({failedA, failedB}, first, last);
    EXPECT_FALSE(none.agenda);
    // With no usable half, the first failure in list order supplies the message.
    EXPECT_EQ(none.errorMessage, QStringLiteral("first failed"));

    // No answers at all still produce an error text, unlike the blank answer below, which leaves
    // the message unset.
    const CalendarAgendaResult empty = mergeWeeklyAgendaResults({}, first, last);
    EXPECT_EQ(empty.errorMessage, QStringLiteral("本周日程加载失败"));

    // A result with neither data nor error is not usable either.
    const CalendarAgendaResult blank = mergeWeeklyAgendaResults({CalendarAgendaResult{}}, first, last);
    EXPECT_FALSE(blank.agenda);
    EXPECT_FALSE(blank.errorMessage);
}

TEST(CalendarAgendaSnapshotTest, RoundTripsThroughItsDiskForm)
{
    CalendarSchedule timed = calSchedule("s1", calAt(2024, 3, 5, 9, 0), calAt(2024, 3, 5, 10, 30), QStringLiteral("周会"));
    timed.scheduleRuleId = QStringLiteral("r1");
    timed.isRepeat = true;
    timed.repeatTime = QStringList{"1", "3"};
    timed.repeatUnit = QStringLiteral("W");
    timed.remindTime = 15;
    timed.participant = QStringLiteral("王敏");
    timed.hasConflict = true;
    timed.locationInfo.name = QStringLiteral("会议室 A");
    // Only the longitude is set, so the round trip covers a fractional number inside a nested
    // object.
    timed.locationInfo.longitude = 121.5;
    timed.meetingUrl = QStringLiteral("https://example.invalid/m"); // not part of the disk form
    CalendarSchedule allDay = calSchedule("s2", calAt(2024, 3, 6), calAt(2024, 3, 7));
    // This flag is what sends the schedule to the all-day list when it is read back.
    allDay.isDaily = true;
    CalendarBriefing briefing;
    briefing.title = QStringLiteral("今日");
    briefing.summaryText = QStringLiteral("两场会议");
    CalendarAgendaSnapshot snapshot;
    // The all-day entry sits in the timed list: reading it back moves it, as for a server answer.
    snapshot.agenda = CalendarAgenda{briefing, {allDay, timed}, {}, {calTask("t1", calAt(2024, 3, 5, 18, 0))}};
    CalendarYearBusyMap busy;
    busy.busyDays = {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-06")};
    snapshot.yearBusy = busy;

    // The month days and the error message were not set, so both must come back unset and not as
    // empty values.
    const CalendarAgendaSnapshot read = CalendarAgendaSnapshot::fromJson(snapshot.toJson());
    ASSERT_TRUE(read.agenda);
    ASSERT_EQ(read.agenda->scheduleList.size(), 1);
    const CalendarSchedule &back = read.agenda->scheduleList[0];
    EXPECT_EQ(back.scheduleId, "s1");
    EXPECT_EQ(back.scheduleRuleId, "r1");
    EXPECT_EQ(back.title, "周会");
    EXPECT_EQ(back.startTime, timed.startTime);
    EXPECT_EQ(back.endTime, timed.endTime);
    EXPECT_TRUE(back.isRepeat);
    EXPECT_EQ(back.repeatTime, (QStringList{"1", "3"}));
    EXPECT_EQ(back.repeatUnit, "W");
    EXPECT_EQ(back.remindTime, 15);
    EXPECT_EQ(back.participant, "王敏");
    EXPECT_TRUE(back.hasConflict);
    EXPECT_EQ(back.locationInfo.name, "会议室 A");
    EXPECT_DOUBLE_EQ(back.locationInfo.longitude, 121.5);
    // A field left out on writing comes back as its default.
    EXPECT_TRUE(back.meetingUrl.isEmpty());
    EXPECT_EQ(calendarRuleIds(read.agenda->dailyScheduleList), QStringList{"s2"});
    ASSERT_EQ(read.agenda->taskList.size(), 1);
    EXPECT_EQ(read.agenda->taskList[0].endTime, calAt(2024, 3, 5, 18, 0));
    ASSERT_TRUE(read.agenda->briefing);
    EXPECT_EQ(read.agenda->briefing->summaryText, "两场会议");
    ASSERT_TRUE(read.yearBusy);
    EXPECT_EQ(read.yearBusy->busyDays, busy.busyDays);
    EXPECT_FALSE(read.monthDays);
    EXPECT_FALSE(read.errorMessage);
    // A second round trip must change nothing: the move of the all-day entry happens once and then
    // stays put.
    EXPECT_TRUE(calendarAgendaSnapshotEquals(read, CalendarAgendaSnapshot::fromJson(read.toJson())));
}

TEST(CalendarAgendaSnapshotTest, MonthDaysOnlyAndErrorsReadBackAsWritten)
{
    CalendarAgendaSnapshot months;
    months.monthDays = QList<CalendarMonthDaySummary>{calSummary(QDate(2024, 3, 5), 2, {{"a", "A"}, {"b", "B"}})};
    const QCborMap json = months.toJson();
    // The date is written as local time with milliseconds and no zone suffix, and it reads back as
    // local midnight.
    EXPECT_EQ(json.value(QStringLiteral("monthDays")).toArray().at(0).toMap().value(QStringLiteral("date")).toString(),
              "2024-03-05T00:00:00.000");
    const CalendarAgendaSnapshot read = CalendarAgendaSnapshot::fromJson(json);
    // An agenda that was not written stays unset, which is different from one that is present but
    // empty.
    EXPECT_FALSE(read.agenda);
    ASSERT_TRUE(read.monthDays);
    ASSERT_EQ(read.monthDays->size(), 1);
    EXPECT_EQ(read.monthDays->at(0).date, calAt(2024, 3, 5));
    EXPECT_EQ(read.monthDays->at(0).totalCount, 2);
    EXPECT_EQ(read.monthDays->at(0).items.size(), 2);

    const CalendarAgendaSnapshot failed = CalendarAgendaSnapshot::fromResult(CalendarAgendaResult::failure("日程加载失败"));
    EXPECT_EQ(CalendarAgendaSnapshot::fromJson(failed.toJson()).errorMessage, QStringLiteral("日程加载失败"));
    // A blank message counts as no error.
    EXPECT_FALSE(CalendarAgendaSnapshot::fromJson(QCborMap{{QStringLiteral("errorMessage"), "  "}}).errorMessage);
    // A value of the wrong type is treated as absent instead of becoming an empty list.
    EXPECT_FALSE(CalendarAgendaSnapshot::fromJson(QCborMap{{QStringLiteral("monthDays"), "x"}}).monthDays);
}

TEST(CalendarAgendaSnapshotTest, EqualityNeedsAValueAndTheSameError)
{
    CalendarAgendaSnapshot data;
    // An empty agenda is still a value, so a snapshot holding it can equal itself but not a
    // missing snapshot.
    data.agenda = CalendarAgenda{};
    EXPECT_FALSE(calendarAgendaSnapshotEquals(std::nullopt, data));
    EXPECT_TRUE(calendarAgendaSnapshotEquals(data, data));
    CalendarAgendaSnapshot failed = data;
    failed.errorMessage = QStringLiteral("日程加载失败");
    EXPECT_FALSE(calendarAgendaSnapshotEquals(data, failed));
    CalendarAgendaSnapshot moved = data;
    moved.agenda->scheduleList.append(calSchedule("x", calAt(2024, 3, 5, 9), calAt(2024, 3, 5, 10)));
    EXPECT_FALSE(calendarAgendaSnapshotEquals(data, moved));
    // Same id and start, different end: the comparison must look past the ids, or a rescheduled
    // entry would go unnoticed.
    CalendarAgendaSnapshot later = moved;
    later.agenda->scheduleList[0].endTime = calAt(2024, 3, 5, 11);
    EXPECT_FALSE(calendarAgendaSnapshotEquals(moved, later));
}

TEST(CalendarAgendaSnapshotTest, RemovingAScheduleTouchesAgendaAndMonthDays)
{
    CalendarAgendaSnapshot snapshot;
    snapshot.agenda = CalendarAgenda{std::nullopt,
                                     {calSchedule("keep", calAt(2024, 3, 5, 9), calAt(2024, 3, 5, 10)),
                                      calSchedule("gone", calAt(2024, 3, 5, 11), calAt(2024, 3, 5, 12))},
                                     {calSchedule("gone-all-day", calAt(2024, 3, 6), calAt(2024, 3, 7))},
                                     {}};
    // The first day counts 3 but lists two items, and the second counts 0 while listing one. This
    // lets the checks tell the total apart from the list length.
    snapshot.monthDays = QList<CalendarMonthDaySummary>{calSummary(QDate(2024, 3, 5), 3, {{"keep", "K"}, {"month-only", "M"}}),
                                                        calSummary(QDate(2024, 3, 6), 0, {{"month-only", "M"}})};
    snapshot.errorMessage = QStringLiteral("kept");

    // The id "gone" appears in the timed list and not in the month days.
    const auto without = calendarAgendaSnapshotRemovingSchedule(snapshot, QStringLiteral("gone"));
    ASSERT_TRUE(without);
    EXPECT_EQ(calendarRuleIds(without->agenda->scheduleList), QStringList{"keep"});
    // Ids are matched whole, so "gone-all-day" stays although it begins with the removed id.
    EXPECT_EQ(calendarRuleIds(without->agenda->dailyScheduleList), QStringList{"gone-all-day"});
    EXPECT_EQ(without->monthDays->at(0).totalCount, 3) << "month days without the id stay as they are";
    EXPECT_EQ(without->errorMessage, QStringLiteral("kept"));

    // Only in the month summaries: still a new snapshot; a count of 0 never goes below it.
    const auto monthOnly = calendarAgendaSnapshotRemovingSchedule(snapshot, QStringLiteral("month-only"));
    ASSERT_TRUE(monthOnly);
    EXPECT_EQ(calendarRuleIds(monthOnly->agenda->scheduleList), (QStringList{"keep", "gone"}));
    // The total drops from 3 by the one item removed; it is not recomputed from the single item
    // left.
    EXPECT_EQ(monthOnly->monthDays->at(0).totalCount, 2);
    EXPECT_EQ(monthOnly->monthDays->at(0).items.size(), 1);
    EXPECT_EQ(monthOnly->monthDays->at(1).totalCount, 0);
    EXPECT_TRUE(monthOnly->monthDays->at(1).items.isEmpty());

    // No match gives no value, which lets a caller tell that there is nothing to replace.
    EXPECT_FALSE(calendarAgendaSnapshotRemovingSchedule(snapshot, QStringLiteral("unknown")));
    // The two narrower helpers follow the same rule for their own part: each is given an id that
    // exists only in the other part.
    EXPECT_FALSE(calendarAgendaRemovingSchedule(*snapshot.agenda, QStringLiteral("month-only")));
    EXPECT_FALSE(calendarMonthDaysRemovingSchedule(*snapshot.monthDays, QStringLiteral("gone")));
}

TEST(CalendarLocaleSupportTest, LunarLabelsOnlyForAChineseInterface)
{
    struct Case
    {
        const char *tag;
        bool lunar;
    };
    // The language part decides: hyphen, underscore and bare "zh" are all accepted, whatever the
    // region. An empty tag or an unknown language gives false.
    const Case cases[] = {
        {"zh-CN", true}, {"zh-HK", true}, {"zh-TW", true}, {"zh_CN", true}, {"zh", true},
        {"en-US", false}, {"ja-JP", false}, {"ko-KR", false}, {"ar-AE", false}, {"", false}, {"xx-YY", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarLocaleTagSupportsLunarDisplay(QString::fromLatin1(c.tag)), c.lunar) << c.tag;
}
