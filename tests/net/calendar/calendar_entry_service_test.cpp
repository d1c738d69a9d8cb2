/*
 * Drives the calendar's create, update, delete and lookup calls against a test server and checks
 * both ends: the request that went out and what a later read gives back. Most tests seed the store
 * with setSchedules, make a call through run(), then look at the gateway's recorded requests or
 * fetch again. Store, recorded requests and injected faults live on through a test, so loops seed
 * anew or clear faults before the next case. The series tests read day lists, since that is where
 * they learn the ids of occurrences the server made.
 */
#include "models/calendar_entry_draft.h"
#include "tests/net/calendar/calendar_test_support.h"

#include <QJsonArray>

using namespace vexo;
using vexo::test::localAt;
using vexo::test::wireSchedule;

namespace {

using CalendarEntryServiceTest = vexo::test::CalendarFixture;

// Sets just the title and the two times; a test that needs a repeat, an all-day flag or a place
// sets it on the returned draft. Nothing is checked here: a blank title or an end before the start
// passes through, and the validation test depends on that.
CalendarEntryDraft entryDraft(const QString &title, const QDateTime &start, const QDateTime &end)
{
    CalendarEntryDraft::Required required;
    required.title = title;
    required.startTime = start;
    required.endTime = end;
    return CalendarEntryDraft::schedule(required);
}

} // namespace

TEST_F(CalendarEntryServiceTest, ACreatedScheduleIsStoredAndItsRuleIdAnswered)
{
    // The spaces round the title must be gone from the sent body, while the odd seconds in both
    // times must survive.
    CalendarEntryDraft draft = entryDraft(QStringLiteral("  复盘会  "), localAt(2024, 3, 6, 9).addSecs(30),
                                          localAt(2024, 3, 6, 10, 15).addSecs(10));
    draft.isRepeat = true;
    // A null and a blank entry, with a null unit, leave a repeating draft without a usable rule.
    // The body must then carry the default, every "1" of unit "D", and neither of the blanks.
    draft.repeatTime = {QString(), QStringLiteral(" ")};
    draft.repeatUnit = QString();
    draft.locationInfo.longitude = 121.5;
    draft.locationInfo.latitude = 31.2;

    const CalendarActionResult created = run(service->createSchedule(draft));
    ASSERT_TRUE(created.ok) << created.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(created.createdRuleId, QStringLiteral("created-rule-1"));

    // A create is posted to a path ending in the user's id; update and delete end theirs in the
    // schedule's id.
    const auto sent = gateway().requestsTo(CalendarService::kSchedulePath + "20001");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].methodName(), "POST");
    const QJsonObject body = sent[0].bodyObject();
    EXPECT_EQ(body.value("title"), "复盘会");
    EXPECT_EQ(body.value("startDate"), "2024-03-06");
    EXPECT_EQ(body.value("startTime"), "09:00:30");
    EXPECT_EQ(body.value("endTime"), "10:15:10");
    // From 09:00:30 to 10:15:10 is 74 minutes and 40 seconds. The duration is in whole minutes and
    // the rest is dropped, so it is 74 and not 75.
    EXPECT_EQ(body.value("duration").toInt(), 74);
    EXPECT_EQ(body.value("repeatTime").toArray(), QJsonArray{"1"});
    EXPECT_EQ(body.value("repeatUnit"), "D");
    EXPECT_FALSE(body.contains("locationInfo")); // a place with coordinates only is no place
    // No reminder was set, so the key is left out altogether instead of being sent empty.
    EXPECT_FALSE(body.contains("remindTime"));

    // The stand-in keeps it: the detail call finds it at the sent local times.
    const CalendarScheduleResult detail = run(service->fetchScheduleDetail(QStringLiteral("created-1")));
    ASSERT_TRUE(detail.schedule) << detail.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(detail.schedule->title, "复盘会");
    // The half minute comes back too, so neither the sending nor the reading side rounds a time to
    // the minute.
    EXPECT_EQ(detail.schedule->startTime, localAt(2024, 3, 6, 9).addSecs(30));
}

// Create and update must both stop at the draft's checks. The reason comes back in validationError
// while errorMessage stays empty, so a caller that looks at errorMessage alone would miss the
// refusal.
TEST_F(CalendarEntryServiceTest, ADraftThatFailsItsOwnChecksIsNeverSent)
{
    const struct
    {
        const char *name;
        CalendarEntryDraft draft;
        CalendarEntryValidationError error;
    } cases[] = {
        {"blank title", entryDraft(QStringLiteral("   "), localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10)),
         CalendarEntryValidationError::titleRequired},
        {"end before start", entryDraft(QStringLiteral("会"), localAt(2024, 3, 6, 10), localAt(2024, 3, 6, 9)),
         CalendarEntryValidationError::invalidRange},
    };
    for (const auto &c : cases) {
        const CalendarActionResult created = run(service->createSchedule(c.draft));
        EXPECT_FALSE(created.ok) << c.name;
        EXPECT_EQ(created.validationError, c.error) << c.name;
        EXPECT_FALSE(created.errorMessage) << c.name;
        // Scope and ids are filled in here, so the draft is what stops the update. The store holds
        // no "a"; had the request gone out, the check after the loop would see it.
        const CalendarActionResult updated = run(service->updateSchedule(c.draft, 3, "a", "rule-a"));
        EXPECT_EQ(updated.validationError, c.error) << c.name;
    }
    // Looking under the prefix covers both path forms at once, the create's with a user id and the
    // update's with a schedule id, for both drafts.
    EXPECT_TRUE(requestsUnder(CalendarService::kSchedulePath).isEmpty());
}

TEST_F(CalendarEntryServiceTest, UpdateAndDeleteSendTheirScopesAndChangeTheStore)
{
    setSchedules({wireSchedule("a", "站会", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 9, 30)),
                  wireSchedule("b", "周会", localAt(2024, 3, 7, 9), localAt(2024, 3, 7, 10))});
    // Scopes 1, 2 and 3 go out unchanged, while the unknown 0 and 9 are both sent as 1, the
    // narrowest. Delete has another fallback, checked further down, so the two must not share one
    // default.
    const struct
    {
        int given;
        const char *sent;
    } modify[] = {{1, "1"}, {2, "2"}, {3, "3"}, {0, "1"}, {9, "1"}};
    for (const auto &m : modify) {
        const CalendarActionResult updated = run(service->updateSchedule(
            entryDraft(QStringLiteral("站会（改）"), localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10)), m.given, "a", "rule-a"));
        ASSERT_TRUE(updated.ok) << m.given << " " << updated.errorMessage.value_or(QString()).toStdString();
        EXPECT_TRUE(updated.resContent.isArray());
        // The gateway's record grows with each pass: one request after the first, five after the
        // last. That is why last() is read here and no count is checked.
        const auto sent = gateway().requestsTo(CalendarService::kSchedulePath + "a");
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last().methodName(), "PUT");
        EXPECT_EQ(sent.last().queryValue("modifyType"), m.sent) << m.given;
        // An update carries the user and rule ids in its body and just the scope in the query; a
        // delete puts all three in the query.
        EXPECT_EQ(sent.last().bodyObject().value("userId"), "20001");
        EXPECT_EQ(sent.last().bodyObject().value("scheduleRuleId"), "rule-a");
    }
    // The five edits are alike, so this one read after the loop shows what each of them stored.
    const CalendarScheduleResult changed = run(service->fetchScheduleDetail("a"));
    ASSERT_TRUE(changed.schedule);
    EXPECT_EQ(changed.schedule->title, "站会（改）");
    // The end was 09:30 when seeded. Its move to 10:00 shows that the times were stored along with
    // the title.
    EXPECT_EQ(changed.schedule->endTime, localAt(2024, 3, 6, 10));

    // Scope 0 is unknown, and for a delete it goes out as "3", the whole series, where an update
    // would send "1".
    const CalendarActionResult deleted = run(service->deleteSchedule(0, "b", "rule-b"));
    ASSERT_TRUE(deleted.ok) << deleted.errorMessage.value_or(QString()).toStdString();
    const auto sent = gateway().requestsTo(CalendarService::kSchedulePath + "b");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].methodName(), "DELETE");
    EXPECT_EQ(sent[0].queryValue("deleteType"), "3");
    EXPECT_EQ(sent[0].queryValue("userId"), "20001");
    EXPECT_EQ(sent[0].queryValue("scheduleRuleId"), "rule-b");
    EXPECT_EQ(run(service->fetchScheduleDetail("b")).errorMessage, QStringLiteral("日程不存在"));
    // Deleting it again: the server's own message.
    EXPECT_EQ(run(service->deleteSchedule(3, "b", "rule-b")).errorMessage, QStringLiteral("日程不存在"));
}

TEST_F(CalendarEntryServiceTest, ADeleteOfARepeatingScheduleRemovesTheOccurrencesItsScopeNames)
{
    // Four weekly occurrences of one series, one schedule of its own, and a series that shares
    // nothing with it; the delete is sent for the second occurrence.
    const auto occurrence = [](const QString &id, int day) {
        QJsonObject schedule = wireSchedule(id, "周会", localAt(2024, 3, day, 9), localAt(2024, 3, day, 10));
        // The shared rule id is what ties the four into one series; their own ids differ.
        schedule.insert("scheduleRuleId", "rule-weekly");
        schedule.insert("isRepeat", true);
        return schedule;
    };
    QJsonObject other = wireSchedule("other", "站会", localAt(2024, 3, 20, 8), localAt(2024, 3, 20, 9));
    // It repeats as well and falls on 20 March, the same day as w3. A delete that went by the
    // repeat flag or the date instead of the rule id would take it along.
    other.insert("isRepeat", true);
    // The surviving ids are gathered in this order, so the expected lists below have to follow it
    // too.
    const QStringList ids{"w1", "w2", "w3", "w4", "single", "other"};
    const struct
    {
        // For w2 on 13 March, scope 1 takes w2 alone, 2 takes w2 and the later w3 and w4, and 3
        // takes w1 as well.
        int scope;
        QStringList kept;
    } cases[] = {
        {1, {"w1", "w3", "w4", "single", "other"}},
        {2, {"w1", "single", "other"}},
        {3, {"single", "other"}},
    };
    for (const auto &c : cases) {
        // Seeded again for each scope, because the pass before removed some. The order is mixed on
        // purpose: going by position, "w2 and after" would be w2 and w4, leaving w3 of 20 March
        // behind, so later must mean later in time.
        setSchedules({occurrence("w3", 20), occurrence("w1", 6), occurrence("w2", 13), occurrence("w4", 27),
                      wireSchedule("single", "复盘", localAt(2024, 3, 21, 9), localAt(2024, 3, 21, 10)), other});
        const CalendarActionResult deleted = run(service->deleteSchedule(c.scope, "w2", "rule-weekly"));
        ASSERT_TRUE(deleted.ok) << c.scope << " " << deleted.errorMessage.value_or(QString()).toStdString();
        QStringList kept;
        for (const QString &id : ids) {
            // An id counts as kept when its detail can still be read.
            if (run(service->fetchScheduleDetail(id)).schedule)
                kept.append(id);
        }
        EXPECT_EQ(kept, c.kept) << "scope " << c.scope;
    }
}

namespace {

// Works on its own copy, so the caller's draft stays as it was. The count goes in as a list of one
// string: unit "W" with "2" means every two weeks.
CalendarEntryDraft repeating(CalendarEntryDraft draft, const QString &unit, const QString &every = QStringLiteral("1"))
{
    draft.isRepeat = true;
    draft.repeatUnit = unit;
    draft.repeatTime = {every};
    return draft;
}

} // namespace

// What each day's list holds of one title: "HH:mm rule-id" per schedule, in list order.
class CalendarSeriesTest : public CalendarEntryServiceTest
{
protected:
    QStringList onDay(int y, int m, int d, const QString &title)
    {
        const CalendarAgendaResult day = run(service->fetchDaily(localAt(y, m, d)));
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and would not
        // compile in a function that returns a list. The failure is still recorded, so a read that
        // failed with a message cannot pass for an empty day.
        EXPECT_FALSE(day.errorMessage) << day.errorMessage.value_or(QString()).toStdString();
        QStringList found;
        if (!day.agenda)
            return found;
        // All-day schedules come first, then the timed ones, and the result keeps that order.
        // Searching both lists lets the same helper serve all-day and timed series.
        for (const CalendarSchedule &s : day.agenda->dailyScheduleList + day.agenda->scheduleList) {
            if (s.title == title)
                found.append(s.startTime.toLocalTime().toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + s.scheduleRuleId);
        }
        return found;
    }
    // The id of the schedule of that title on that day (the first), empty when none.
    QString idOn(int y, int m, int d, const QString &title)
    {
        // A failed read and a day without the title both end in an empty id, and no failure is
        // recorded here. A test that goes on to use the id has to check it or notice the failed
        // call that follows.
        const CalendarAgendaResult day = run(service->fetchDaily(localAt(y, m, d)));
        if (day.agenda) {
            // Timed schedules are searched before all-day ones, the reverse of onDay, so a timed
            // one wins when both carry the title.
            for (const CalendarSchedule &s : day.agenda->scheduleList + day.agenda->dailyScheduleList) {
                if (s.title == title)
                    return s.scheduleId;
            }
        }
        return {};
    }
};

TEST_F(CalendarSeriesTest, AnEditThatTurnsRepeatOnPutsTheOccurrencesOnTheDaysItsRuleNames)
{
    // The daily case reaches from 6 March 2024 to 6 January 2025, so a rule must fill at least ten
    // months ahead. Every two weeks from 6 March gives 20 March and 3 April; the 13th and 27th are
    // the weeks in between.
    const struct
    {
        const char *name;
        QString unit;
        QString every;
        QDateTime start;
        // Must not be empty: its first day is also the occurrence the series is deleted from at
        // the end of the case.
        QList<QDate> with;
        // Near misses. From 31 January a monthly rule falls on the last day of a shorter month, 29
        // February and 30 April, yet returns to 31 March. Counting on from 29 February would give
        // 29 March, and running over the month's end would give 1 March; both must stay empty.
        QList<QDate> without;
    } cases[] = {
        {"daily", "D", "1", localAt(2024, 3, 6, 9),
         {QDate(2024, 3, 7), QDate(2024, 3, 8), QDate(2024, 3, 31), QDate(2025, 1, 6)},
         {QDate(2024, 3, 5)}},
        {"every two weeks", "W", "2", localAt(2024, 3, 6, 9),
         {QDate(2024, 3, 20), QDate(2024, 4, 3)},
         {QDate(2024, 3, 13), QDate(2024, 3, 27), QDate(2024, 3, 7)}},
        {"monthly from the 31st", "M", "1", localAt(2024, 1, 31, 9),
         {QDate(2024, 2, 29), QDate(2024, 3, 31), QDate(2024, 4, 30)},
         {QDate(2024, 3, 29), QDate(2024, 3, 1)}},
        {"yearly", "Y", "1", localAt(2024, 3, 6, 9), {QDate(2025, 3, 6)}, {QDate(2024, 4, 6), QDate(2025, 3, 5)}},
    };
    for (const auto &c : cases) {
        // A fresh single schedule for each case, half an hour long from 09:00.
        setSchedules({wireSchedule("a", "复盘", c.start, c.start.addSecs(1800))});
        // The user's edit: the same times, a new title, the rule set; a schedule of its own is
        // changed as a whole.
        const CalendarActionResult updated = run(service->updateSchedule(
            repeating(entryDraft(QStringLiteral("复盘（每期）"), c.start, c.start.addSecs(1800)), c.unit, c.every), 3, "a",
            "rule-a"));
        ASSERT_TRUE(updated.ok) << c.name << " " << updated.errorMessage.value_or(QString()).toStdString();
        // The edited schedule serves as the first occurrence and keeps its rule id, which the
        // occurrences made from it then share.
        EXPECT_EQ(onDay(c.start.date().year(), c.start.date().month(), c.start.date().day(), "复盘（每期）"),
                  QStringList{"09:00 rule-a"})
            << c.name;
        for (const QDate &day : c.with) {
            EXPECT_EQ(onDay(day.year(), day.month(), day.day(), "复盘（每期）"), QStringList{"09:00 rule-a"})
                << c.name << " " << day.toString(Qt::ISODate).toStdString();
            // Each occurrence is a schedule of its own, repeating by the rule it was made by.
            const CalendarScheduleResult detail = run(service->fetchScheduleDetail(idOn(day.year(), day.month(), day.day(), "复盘（每期）")));
            ASSERT_TRUE(detail.schedule) << c.name;
            // Just the schedule that was edited keeps the id "a"; an occurrence made from it has
            // one of its own, which is why the id is looked up by day.
            EXPECT_NE(detail.schedule->scheduleId, "a") << c.name;
            EXPECT_TRUE(detail.schedule->isRepeat) << c.name;
            EXPECT_EQ(detail.schedule->repeatUnit, c.unit) << c.name;
            EXPECT_EQ(detail.schedule->repeatTime, QStringList{c.every}) << c.name;
            // The end moves along with the day and keeps the half hour's length, so an occurrence
            // on 20 March ends that day at 09:30.
            EXPECT_EQ(detail.schedule->endTime, QDateTime(day, QTime(9, 30))) << c.name;
        }
        for (const QDate &day : c.without)
            EXPECT_TRUE(onDay(day.year(), day.month(), day.day(), "复盘（每期）").isEmpty())
                << c.name << " " << day.toString(Qt::ISODate).toStdString();
        // Deleting the series from a later occurrence takes every one.
        const QDate later = c.with.first();
        ASSERT_TRUE(run(service->deleteSchedule(3, idOn(later.year(), later.month(), later.day(), "复盘（每期）"), "rule-a")).ok);
        EXPECT_TRUE(onDay(c.start.date().year(), c.start.date().month(), c.start.date().day(), "复盘（每期）").isEmpty()) << c.name;
        EXPECT_TRUE(onDay(later.year(), later.month(), later.day(), "复盘（每期）").isEmpty()) << c.name;
    }
}

TEST_F(CalendarSeriesTest, AScheduleCreatedRepeatingAllDayRepeatsOnItsDays)
{
    CalendarEntryDraft draft = repeating(entryDraft(QStringLiteral("值班"), localAt(2024, 3, 4), localAt(2024, 3, 4, 23, 59)),
                                         QStringLiteral("W"));
    // Marks the midnight to 23:59 range as all-day. The schedule then reads as starting at 00:00,
    // which is what the day check below expects.
    draft.isDaily = true;
    const CalendarActionResult created = run(service->createSchedule(draft));
    ASSERT_TRUE(created.ok) << created.errorMessage.value_or(QString()).toStdString();
    // 4 March 2024 is a Monday, so a weekly rule gives the 11th and the 18th.
    for (const QDate &day : {QDate(2024, 3, 4), QDate(2024, 3, 11), QDate(2024, 3, 18)})
        EXPECT_EQ(onDay(day.year(), day.month(), day.day(), "值班"), QStringList{"00:00 created-rule-1"})
            << day.toString(Qt::ISODate).toStdString();
    // The 5th and the 12th each follow an occurrence and would show an all-day end that spills
    // into the next day; the 10th is the day before one.
    for (const QDate &day : {QDate(2024, 3, 5), QDate(2024, 3, 10), QDate(2024, 3, 12)})
        EXPECT_TRUE(onDay(day.year(), day.month(), day.day(), "值班").isEmpty()) << day.toString(Qt::ISODate).toStdString();
}

TEST_F(CalendarSeriesTest, AnEditOfAnOccurrenceChangesWhatItsScopeNames)
{
    // A daily stand-up, 6 to 10 March, edited at its third occurrence (8 March): an hour later,
    // a new title.
    const auto standUp = [this] {
        // Empties the store first, so that occurrences left by the case before cannot show up in
        // the day lists.
        setSchedules({});
        const CalendarActionResult created = run(service->createSchedule(
            repeating(entryDraft(QStringLiteral("站会"), localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 9, 15)), QStringLiteral("D"))));
        EXPECT_TRUE(created.ok);
        // The rule id is taken from the answer and not written out, because the series is created
        // once more for each case.
        return created.createdRuleId.value_or(QString());
    };
    // Scope 2 splits the series: the 7th stays at 09:00 while the 8th and 9th move to 10:00. Scope
    // 3 moves the 7th as well, though the draft is dated the 8th, so the new time of day is
    // applied to each occurrence on its own date.
    const struct
    {
        int scope;
        // Whether the edit still carries the daily rule. Without it the draft ends the repeat, and
        // the occurrences its scope covers go, except the edited one.
        bool repeatAfter;
        QStringList day7;
        QStringList day8;
        QStringList day9;
    } cases[] = {
        {1, true, {"09:00 站会"}, {"10:00 站会（改）"}, {"09:00 站会"}},
        {2, true, {"09:00 站会"}, {"10:00 站会（改）"}, {"10:00 站会（改）"}},
        {3, true, {"10:00 站会（改）"}, {"10:00 站会（改）"}, {"10:00 站会（改）"}},
        // The rule ended: for the later ones, or for the whole series, the edited one stays alone.
        {2, false, {"09:00 站会"}, {"10:00 站会（改）"}, {}},
        {3, false, {}, {"10:00 站会（改）"}, {}},
    };
    // Takes in each timed schedule of the day whatever its title, unlike onDay. An old occurrence
    // left beside its edited version would show as a second entry, which a search by one title
    // would miss.
    const auto day = [this](int d) {
        QStringList found;
        const CalendarAgendaResult list = run(service->fetchDaily(localAt(2024, 3, d)));
        for (const CalendarSchedule &s : list.agenda ? list.agenda->scheduleList : QList<CalendarSchedule>{})
            found.append(s.startTime.toLocalTime().toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + s.title);
        return found;
    };
    for (const auto &c : cases) {
        const QString rule = standUp();
        // Looked up before the edit, while the occurrence still has its old title.
        const QString third = idOn(2024, 3, 8, QStringLiteral("站会"));
        ASSERT_FALSE(third.isEmpty());
        // A draft made here has no repeat, so the case with the rule ended simply leaves the next
        // step out.
        CalendarEntryDraft edit = entryDraft(QStringLiteral("站会（改）"), localAt(2024, 3, 8, 10), localAt(2024, 3, 8, 10, 15));
        if (c.repeatAfter)
            edit = repeating(edit, QStringLiteral("D"));
        const CalendarActionResult updated = run(service->updateSchedule(edit, c.scope, third, rule));
        ASSERT_TRUE(updated.ok) << c.scope << " " << updated.errorMessage.value_or(QString()).toStdString();
        const std::string name = "scope " + std::to_string(c.scope) + (c.repeatAfter ? "" : " repeat off");
        EXPECT_EQ(day(7), c.day7) << name;
        EXPECT_EQ(day(8), c.day8) << name;
        EXPECT_EQ(day(9), c.day9) << name;
        // The edited occurrence keeps its id, so the page finds it again.
        EXPECT_EQ(idOn(2024, 3, 8, QStringLiteral("站会（改）")), third) << name;
        const CalendarScheduleResult edited = run(service->fetchScheduleDetail(third));
        ASSERT_TRUE(edited.schedule) << name;
        // Once the rule has ended, the occurrence that stays must also stop reading as repeating,
        // not merely stand alone in the lists.
        EXPECT_EQ(edited.schedule->isRepeat, c.scope == 1 || c.repeatAfter) << name;
        // The later part of a split series is a series of its own: deleting all of it leaves the
        // earlier part.
        if (c.scope == 2 && c.repeatAfter) {
            // The later part gets a new rule id and the earlier part keeps the old one. Deleting
            // with the new id therefore clears the 9th while the 7th stays at 09:00.
            EXPECT_NE(edited.schedule->scheduleRuleId, rule);
            ASSERT_TRUE(run(service->deleteSchedule(3, third, edited.schedule->scheduleRuleId)).ok);
            EXPECT_EQ(day(7), QStringList{"09:00 站会"});
            EXPECT_TRUE(day(9).isEmpty());
        }
    }
}

TEST_F(CalendarSeriesTest, AnEditOfTheWholeSeriesThatChangesItsRuleMakesItsDaysAgain)
{
    // A daily series from Monday, 4 March, so its second occurrence is Tuesday the 5th.
    ASSERT_TRUE(run(service->createSchedule(repeating(
                        entryDraft(QStringLiteral("周会"), localAt(2024, 3, 4, 14), localAt(2024, 3, 4, 15)), QStringLiteral("D"))))
                    .ok);
    const QString second = idOn(2024, 3, 5, QStringLiteral("周会"));
    // From every day to every week, edited at the second occurrence (a Tuesday) without moving it.
    ASSERT_TRUE(run(service->updateSchedule(repeating(entryDraft(QStringLiteral("周会"), localAt(2024, 3, 5, 14),
                                                                 localAt(2024, 3, 5, 15)),
                                                      QStringLiteral("W")),
                                            3, second, QStringLiteral("created-rule-1")))
                    .ok);
    // The new weekly rule counts from the first day of the series, not from the edited occurrence:
    // 4 and 11 March, both Mondays, under the same rule id.
    EXPECT_EQ(onDay(2024, 3, 4, QStringLiteral("周会")), QStringList{"14:00 created-rule-1"});
    EXPECT_EQ(onDay(2024, 3, 11, QStringLiteral("周会")), QStringList{"14:00 created-rule-1"});
    // The 5th goes although the edit was made on it, and the 12th would be filled if the weeks
    // were counted from there. The 6th and 10th are days of the old daily rule that must be
    // cleared.
    for (const int d : {5, 6, 10, 12})
        EXPECT_TRUE(onDay(2024, 3, d, QStringLiteral("周会")).isEmpty()) << d;
}

// An all-day schedule read from the server and saved as it was read keeps its days, however its
// end was sent: as the midnight closing its last day or as a time on that day.
TEST_F(CalendarSeriesTest, AnAllDayScheduleSavedAsItWasReadKeepsItsDays)
{
    // The end is the midnight after the last day: 5 to 8 March covers the 5th, 6th and 7th, and 5
    // to 6 March covers the 5th alone.
    const struct
    {
        const char *name;
        QDateTime start;
        QDateTime end;
    } cases[] = {
        {"three days", localAt(2024, 3, 5), localAt(2024, 3, 8)},
        {"one day", localAt(2024, 3, 5), localAt(2024, 3, 6)},
    };
    for (const auto &c : cases) {
        setSchedules({wireSchedule("trip", "出差", c.start, c.end, true)});
        // Saved twice because the second save starts from what the first one wrote. A shift of a
        // day in either direction would then show or grow.
        for (int save = 1; save <= 2; ++save) {
            const CalendarScheduleResult read = run(service->fetchScheduleDetail("trip"));
            ASSERT_TRUE(read.schedule) << c.name;
            ASSERT_TRUE(run(service->updateSchedule(toDraft(*read.schedule), 3, "trip", "rule-trip")).ok) << c.name;
            const CalendarScheduleResult saved = run(service->fetchScheduleDetail("trip"));
            ASSERT_TRUE(saved.schedule) << c.name;
            EXPECT_EQ(saved.schedule->startTime, c.start) << c.name << ", save " << save;
            EXPECT_EQ(saved.schedule->endTime, c.end) << c.name << ", save " << save;
        }
        // The editors send the last day at 23:59.
        CalendarEntryDraft edited = entryDraft(QStringLiteral("出差"), c.start, c.end.addDays(-1).addSecs(23 * 3600 + 59 * 60));
        // In the three-day case the end is 8 March less a day plus 23:59, so 7 March 23:59. Marked
        // all-day, it must read back as the midnight of 8 March, the same end as before.
        edited.isDaily = true;
        ASSERT_TRUE(run(service->updateSchedule(edited, 3, "trip", "rule-trip")).ok) << c.name;
        EXPECT_EQ(run(service->fetchScheduleDetail("trip")).schedule->endTime, c.end) << c.name;
    }
}

TEST_F(CalendarEntryServiceTest, SuggestionDeepPreparationAndRecentPlaces)
{
    QJsonObject placed = wireSchedule("p", "客户拜访", localAt(2024, 3, 6, 14), localAt(2024, 3, 6, 15));
    // The one schedule with a named place. The other has none and must add nothing, so the recent
    // places hold a single entry.
    placed.insert("locationInfo", QJsonObject{{"name", "国贸"}, {"location", "建国门外大街1号"}, {"longitude", 116.46}, {"latitude", 39.91}});
    setSchedules({wireSchedule("a", "站会", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 9, 30)), placed});

    const CalendarScheduleResult suggested = run(service->triggerAiSuggestion("a"));
    ASSERT_TRUE(suggested.schedule) << suggested.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(suggested.schedule->scheduleId, "a");
    EXPECT_FALSE(suggested.schedule->aiSuggestion.isEmpty());
    // The suggestion is asked for on the user's path, with the schedule named in the query.
    const auto posted = gateway().requestsTo(CalendarService::kAiSuggestionPath + "20001");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].queryValue("scheduleId"), "a");

    const CalendarFocusDeepResult deep = run(service->fetchFocusDeep("a"));
    ASSERT_TRUE(deep.focusDeep) << deep.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(deep.focusDeep->title, "站会");
    EXPECT_EQ(deep.focusDeep->agendaList.size(), 2);
    EXPECT_EQ(run(service->fetchFocusDeep("missing")).errorMessage, QStringLiteral("日程不存在"));

    const CalendarLocationsResult places = run(service->fetchRecentLocations());
    ASSERT_FALSE(places.errorMessage);
    ASSERT_EQ(places.locations.size(), 1);
    EXPECT_EQ(places.locations[0].name, "国贸");
    EXPECT_EQ(gateway().requestsTo(CalendarService::kRecentLocationsPath).last().queryValue("userId"), "20001");

    // Takes no arguments: the service itself asks for the first page of fifty, newest first by
    // creation time.
    const CalendarMeetingReferencesResult meetings = run(service->fetchMeetingReferences());
    ASSERT_FALSE(meetings.errorMessage) << meetings.errorMessage->toStdString();
    const auto listed = gateway().requestsTo(CalendarService::kMeetingListPath);
    ASSERT_EQ(listed.size(), 1);
    const QJsonObject body = listed[0].bodyObject();
    EXPECT_EQ(body.value("userId"), "20001");
    EXPECT_EQ(body.value("pageId").toInt(), 1);
    EXPECT_EQ(body.value("pageSize").toInt(), 50);
    EXPECT_EQ(body.value("sortField"), "createdAt");
    EXPECT_EQ(body.value("sortOrder"), "desc");
}

TEST_F(CalendarEntryServiceTest, FailuresCarryTheServerMessageElseTheCallsOwnText)
{
    setSchedules({wireSchedule("a", "站会", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 9, 30))});
    const CalendarEntryDraft draft = entryDraft(QStringLiteral("会"), localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10));
    // One row for each call. Giving back just the error text lets calls with different result
    // types share the table.
    struct Call
    {
        const char *name;
        QString path;
        // Expected when the server refuses the call but sends no usable message.
        QString fallback;
        // Expected when the HTTP call itself fails. Recent places and meetings answer with their
        // own text here, where the others give the general network text.
        QString transport;
        std::function<std::optional<QString>()> run;
    };
    const QString network = QStringLiteral("网络异常，请稍后重试");
    const QList<Call> calls{
        {"create", CalendarService::kSchedulePath + "20001", "日程创建失败", network,
         [&] { return run(service->createSchedule(draft)).errorMessage; }},
        {"update", CalendarService::kSchedulePath + "a", "日程更新失败", network,
         [&] { return run(service->updateSchedule(draft, 3, "a", "rule-a")).errorMessage; }},
        {"delete", CalendarService::kSchedulePath + "a", "日程删除失败", network,
         [&] { return run(service->deleteSchedule(3, "a", "rule-a")).errorMessage; }},
        {"suggestion", CalendarService::kAiSuggestionPath + "20001", "AI 建议生成失败", network,
         [&] { return run(service->triggerAiSuggestion("a")).errorMessage; }},
        {"deep", CalendarService::kFocusDeepPath + "20001", "深度会前准备加载失败", network,
         [&] { return run(service->fetchFocusDeep("a")).errorMessage; }},
        {"places", CalendarService::kRecentLocationsPath, "最近位置加载失败", "最近位置加载失败",
         [&] { return run(service->fetchRecentLocations()).errorMessage; }},
        {"meetings", CalendarService::kMeetingListPath, "会议纪要加载失败", "会议纪要加载失败",
         [&] { return run(service->fetchMeetingReferences()).errorMessage; }},
    };
    struct Fault
    {
        // 500 fails the HTTP call itself; 0 goes with a fault that is carried by the answer's code
        // and message.
        int status;
        const char *resCode;
        const char *resMessage;
        std::optional<QString> expected; // none: the call's own fallback
        bool transport;
    };
    // "ok" and "200" must count as failures, as the code has to be exactly "OK". Their messages
    // are two spaces, which count as no message, so the call's own text is expected.
    const Fault faults[] = {
        {0, "SERVER_BUSY", "服务繁忙", QStringLiteral("服务繁忙"), false},
        {0, "ok", "  ", std::nullopt, false},
        {0, "200", "  ", std::nullopt, false},
        {500, "", "", std::nullopt, true},
    };
    for (const Call &call : calls) {
        for (const Fault &fault : faults) {
            failNext(call.path, fault.status, fault.resCode, fault.resMessage);
            const std::optional<QString> error = call.run();
            ASSERT_TRUE(error) << call.name << " resCode=" << fault.resCode;
            EXPECT_EQ(*error, fault.transport ? call.transport : fault.expected.value_or(call.fallback))
                << call.name << " resCode=" << fault.resCode;
            // Update and delete share a path, as do calls from one fault to the next, so a fault
            // left in place could hit the wrong call.
            gateway().clearFaults();
        }
    }
    // None of the failed changes reached the store.
    EXPECT_TRUE(run(service->fetchScheduleDetail("a")).schedule);
}

TEST_F(CalendarEntryServiceTest, WithoutASessionNothingIsSent)
{
    signOut();
    const QString expired = QStringLiteral("登录状态已失效");
    // A valid draft, so that the missing session stops the call and not the draft's own checks.
    const CalendarEntryDraft draft = entryDraft(QStringLiteral("会"), localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10));
    EXPECT_EQ(run(service->createSchedule(draft)).errorMessage, expired);
    EXPECT_EQ(run(service->updateSchedule(draft, 1, "a", "r")).errorMessage, expired);
    EXPECT_EQ(run(service->deleteSchedule(1, "a", "r")).errorMessage, expired);
    EXPECT_EQ(run(service->triggerAiSuggestion("a")).errorMessage, expired);
    EXPECT_EQ(run(service->fetchFocusDeep("a")).errorMessage, expired);
    EXPECT_EQ(run(service->fetchRecentLocations()).errorMessage, expired);
    EXPECT_EQ(run(service->fetchMeetingReferences()).errorMessage, expired);
    EXPECT_TRUE(requestsUnder("/quarnasst-focus").isEmpty());
    EXPECT_TRUE(requestsUnder(CalendarService::kMeetingListPath).isEmpty());
}

// The stand-in takes the user from the token: another user's id in a change is refused, and a
// schedule of another user is not found.
TEST_F(CalendarEntryServiceTest, TheStandInRefusesAnotherUsersId)
{
    setSchedules({wireSchedule("a", "站会", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 9, 30))});
    // These requests go straight through http(), because the service fills in the signed-in user's
    // id and could not send another one. The code is read from the raw answer.
    const auto code = [](const HttpResult &result) { return HttpJson::asMap(result).value("resCode").toString(); };
    EXPECT_EQ(code(run(http().request(CalendarService::kSchedulePath + "a", HttpMethod::del, std::nullopt,
                                      {.data = QJsonValue(QJsonObject()),
                                       .query = {{"deleteType", "3"}, {"userId", "20002"}, {"scheduleRuleId", "rule-a"}}}))),
              "FORBIDDEN");
    // Here the foreign id stands in the path, where the delete above has it in the query; both
    // places must be checked against the token.
    EXPECT_EQ(code(run(http().request(CalendarService::kSchedulePath + "20002", HttpMethod::post, std::nullopt,
                                      {.data = QJsonValue(CalendarService::scheduleBody(entryDraft(
                                           "会", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10))))}))),
              "FORBIDDEN");
    EXPECT_EQ(code(run(http().get(CalendarService::kRecentLocationsPath, {.query = {{"userId", "20002"}}}))), "FORBIDDEN");
    // The refused delete must have left the schedule in the store.
    EXPECT_TRUE(run(service->fetchScheduleDetail("a")).schedule);

    // Now the token and the sent id agree, so the answer is no longer FORBIDDEN. The schedule
    // belongs to 20001 and is reported as not found, which does not reveal that it exists.
    signIn(QStringLiteral("20002"));
    EXPECT_EQ(run(service->deleteSchedule(3, "a", "rule-a")).errorMessage, QStringLiteral("日程不存在"));
}
