/*
 * Tests drive the agenda loader and its cached entries against a local gateway whose schedules,
 * tasks and faults are set up by the test. Some tests call the loader directly through load() and
 * inspect the merged result. Others read an entry from a family, wait for its state to settle, and
 * compare that state with the copy on disk. Reading an entry for the first time starts its load,
 * so disk copies, schedules and faults meant for that load must be in place before the read.
 */
#include "tests/net/calendar/calendar_test_support.h"

#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/list_data_invalidation.h"
#include "providers/provider_container.h"
#include "repository/local_data_cache.h"
#include "services/calendar/calendar_agenda_loader.h"
#include "services/calendar/calendar_agenda_notifier.h"

#include <QTemporaryDir>

using namespace vexo;
using vexo::test::localAt;
using vexo::test::waitUntil;
using vexo::test::wireSchedule;
using vexo::test::wireTask;

namespace {

// Keeps the order of the list, so a comparison with the result checks the order as well as the
// members.
QStringList calendarIdsOfAgendaTest(const QList<CalendarSchedule> &list)
{
    QStringList ids;
    for (const CalendarSchedule &s : list)
        ids.append(s.scheduleId);
    return ids;
}

// Gives an empty list both when no value has arrived and when the value has no agenda, as after a
// failed fetch. An empty result alone does not tell the two apart; look at the state's
// errorMessage for that.
QStringList calendarShownIds(const CalendarAgendaNotifier &notifier)
{
    const auto &value = notifier.state().value;
    return value && value->agenda ? calendarIdsOfAgendaTest(value->agenda->scheduleList) : QStringList{};
}

// The loader over the stand-in, and a family whose disk copies live in a private folder.
class CalendarAgendaTest : public vexo::test::CalendarFixture
{
protected:
    // An invalid temporary folder stops the set-up here, before its path reaches the cache, and
    // the test body is then not run.
    void SetUp() override
    {
        CalendarFixture::SetUp();
        ASSERT_TRUE(cacheDir.isValid());
        cache = std::make_unique<LocalDataCache>(cacheDir.path());
    }

    // Builds a new loader for each call, so two loads in one test share only the service and what
    // the gateway holds. The loader is a local object, which is enough because run() returns only
    // when the fetch has finished. firstWeekday uses Qt's count, Monday 1 to Sunday 7.
    CalendarAgendaResult load(CalendarRangeView view, const QDateTime &anchor, int firstWeekday)
    {
        CalendarAgendaLoader loader(*service, view, anchor, firstWeekday);
        return run(loader.fetchAgenda());
    }

    // Builds the family on first use and returns the same one afterwards, so entries and their
    // state last for the whole test.
    CalendarAgendaFamily &family()
    {
        if (!m_family) {
            CachedDataContext context;
            context.cache = cache.get();
            // Both callbacks read the fixture when they are called, not when the family is built.
            // A test can therefore set offline on a live entry and the next refresh obeys it.
            context.userId = [this] { return userId; };
            context.isOffline = [this] { return offline; };
            // The fetch callback holds its own shared reference to the service, so it does not
            // depend on the fixture's pointer staying set.
            const std::shared_ptr<CalendarService> calls = service;
            m_family = std::make_unique<CalendarAgendaFamily>(context, [calls](CalendarAgendaQuery query) {
                return fetchCalendarAgendaSnapshot(calls, std::move(query));
            });
        }
        return *m_family;
    }

    // Reads the cache directly, past the family, under the same user id and disk key. It shows
    // what is really stored rather than what the entry holds in memory, and is empty when nothing
    // was stored.
    std::optional<CalendarAgendaSnapshot> diskCopy(const CalendarAgendaQuery &query) const
    {
        return cache->read<CalendarAgendaSnapshot>(
            userId, query.diskKey(), [](const QCborMap &payload) { return CalendarAgendaSnapshot::fromJson(payload); });
    }

    // Call this before the family reads the query, because that read picks up the disk copy. A
    // failed write fails the test, but the ASSERT returns only from this helper and the caller
    // goes on.
    void storeDiskCopy(const CalendarAgendaQuery &query, const CalendarAgendaSnapshot &snapshot)
    {
        ASSERT_TRUE(cache->write(userId, query.diskKey(), snapshot.toJson()).ok);
    }

    // A snapshot with one schedule of one hour, for example 08:00 to 09:00, and no error. The id
    // doubles as the title.
    static CalendarAgendaSnapshot snapshotWith(const QString &id, const QDateTime &start)
    {
        CalendarSchedule s;
        s.scheduleId = id;
        s.title = id;
        s.startTime = start;
        s.endTime = start.addSecs(3600);
        CalendarAgendaSnapshot snapshot;
        snapshot.agenda = CalendarAgenda{std::nullopt, {s}, {}, {}};
        return snapshot;
    }

    // Declared before the cache that works inside it, so the folder is removed only after the
    // cache is gone.
    QTemporaryDir cacheDir;
    std::unique_ptr<LocalDataCache> cache;
    bool offline = false;
    // Wednesday 6 March 2024 at 10:00, with Sunday as the first weekday.
    const CalendarAgendaQuery dayQuery{CalendarRangeView::day, localAt(2024, 3, 6, 10), 7};

private:
    // Declared last so that it is destroyed first, while the cache it points to still exists.
    std::unique_ptr<CalendarAgendaFamily> m_family;
};

} // namespace

// The Monday-first week around Wednesday 6 March runs from 4 March 00:00 up to, but not including,
// 11 March 00:00. Server weeks start on Sunday, so the loader needs those of 3 and 10 March and
// has to cut the merged list to the week asked for.
TEST_F(CalendarAgendaTest, AMondayWeekMergesTheTwoServerWeeksItTouches)
{
    // The schedules probe the edges. "across-start" ends at 01:00 on the 4th and stays, while
    // "ends-at-start" only touches the 4th at 00:00 and drops out. "starts-at-end" begins at 00:00
    // on the 11th and drops out too. "over-the-seam" crosses the midnight between the two server
    // weeks, and "trip" belongs in the daily list.
    setSchedules({wireSchedule("across-start", "A", localAt(2024, 3, 2, 22), localAt(2024, 3, 4, 1)),
                  wireSchedule("ends-at-start", "B", localAt(2024, 3, 3, 23), localAt(2024, 3, 4)),
                  wireSchedule("friday", "D", localAt(2024, 3, 8, 9), localAt(2024, 3, 8, 10)),
                  wireSchedule("over-the-seam", "F", localAt(2024, 3, 9, 23), localAt(2024, 3, 10, 1)),
                  wireSchedule("sunday-late", "E", localAt(2024, 3, 10, 23), localAt(2024, 3, 10, 23, 30)),
                  wireSchedule("starts-at-end", "C", localAt(2024, 3, 11), localAt(2024, 3, 11, 1)),
                  wireSchedule("trip", "Trip", localAt(2024, 3, 9), localAt(2024, 3, 12), true)},
                 {wireTask("due-sunday", "T1", localAt(2024, 3, 10, 23, 59)),
                  wireTask("due-monday-after", "T2", localAt(2024, 3, 11))});

    const CalendarAgendaResult week = load(CalendarRangeView::week, localAt(2024, 3, 6, 15), 1);
    // The streamed text is evaluated only when the assertion fails, which is exactly when
    // errorMessage holds a value.
    ASSERT_FALSE(week.errorMessage) << week.errorMessage->toStdString();
    ASSERT_TRUE(week.agenda);
    EXPECT_EQ(calendarIdsOfAgendaTest(week.agenda->scheduleList), (QStringList{"across-start", "friday", "over-the-seam", "sunday-late"}))
        << "kept once although both server weeks sent it";
    EXPECT_EQ(calendarIdsOfAgendaTest(week.agenda->dailyScheduleList), QStringList{"trip"});
    // Tasks follow the same half-open range: due at 23:59 on the 10th is inside, due at 00:00 on
    // the 11th is outside.
    ASSERT_EQ(week.agenda->taskList.size(), 1);
    EXPECT_EQ(week.agenda->taskList[0].taskId, "due-sunday");

    const auto sent = gateway().requestsTo(CalendarService::kWeeklyPath + "20001");
    ASSERT_EQ(sent.size(), 2);
    // The two week requests may reach the gateway in either order, so both lists are sorted before
    // they are compared. Sorting them as text is enough, since it only has to be the same on both
    // sides.
    QStringList dates{sent[0].queryValue("date"), sent[1].queryValue("date")};
    dates.sort();
    QStringList expected{QString::number(localAt(2024, 3, 3).toMSecsSinceEpoch()),
                         QString::number(localAt(2024, 3, 10).toMSecsSinceEpoch())};
    expected.sort();
    EXPECT_EQ(dates, expected);
}

// With Sunday first, the week of 3 to 9 March is exactly one server week, so a single request is
// enough and no merging is needed.
TEST_F(CalendarAgendaTest, ASundayWeekIsOneServerWeekAsItComes)
{
    setSchedules({wireSchedule("sunday", "S", localAt(2024, 3, 3, 9), localAt(2024, 3, 3, 10)),
                  wireSchedule("saturday", "Sa", localAt(2024, 3, 9, 9), localAt(2024, 3, 9, 10)),
                  wireSchedule("before", "Prev", localAt(2024, 3, 2, 9), localAt(2024, 3, 2, 10))});
    const CalendarAgendaResult week = load(CalendarRangeView::week, localAt(2024, 3, 6, 15), 7);
    ASSERT_TRUE(week.agenda);
    EXPECT_EQ(calendarIdsOfAgendaTest(week.agenda->scheduleList), (QStringList{"sunday", "saturday"}));
    const auto sent = gateway().requestsTo(CalendarService::kWeeklyPath + "20001");
    ASSERT_EQ(sent.size(), 1);
    // The request names the Sunday at local midnight, although the anchor was Wednesday at 15:00.
    EXPECT_EQ(sent[0].queryValue("date"), QString::number(localAt(2024, 3, 3).toMSecsSinceEpoch()));
}

// A Monday week takes two requests, so one fault fails half of it and two faults fail all of it.
TEST_F(CalendarAgendaTest, OneFailedHalfShowsTheOtherBothFailedShowTheError)
{
    setSchedules({wireSchedule("first-half", "1", localAt(2024, 3, 5, 9), localAt(2024, 3, 5, 10)),
                  wireSchedule("second-half", "2", localAt(2024, 3, 10, 9), localAt(2024, 3, 10, 10))});
    const QString path = CalendarService::kWeeklyPath + "20001";
    failNext(path, 0, "SERVER_BUSY", "服务繁忙");
    const CalendarAgendaResult half = load(CalendarRangeView::week, localAt(2024, 3, 6), 1);
    EXPECT_FALSE(half.errorMessage);
    ASSERT_TRUE(half.agenda);
    EXPECT_EQ(half.agenda->scheduleList.size(), 1) << "the half that answered, whichever it was";

    // One fault for each of the two requests. The first carries the service's own text and the
    // second, a plain 500, leads to the general network text. Which of them is reported depends on
    // the order of arrival, so both texts are accepted below.
    failNext(path, 0, "SERVER_BUSY", "服务繁忙");
    failNext(path, 500);
    const CalendarAgendaResult none = load(CalendarRangeView::week, localAt(2024, 3, 6), 1);
    EXPECT_FALSE(none.agenda);
    ASSERT_TRUE(none.errorMessage);
    EXPECT_TRUE(*none.errorMessage == "服务繁忙" || *none.errorMessage == "网络异常，请稍后重试")
        << none.errorMessage->toStdString();
}

// Each view fills a different part of the result: the day fills agenda, the month monthDays and
// the year yearBusy.
TEST_F(CalendarAgendaTest, DayMonthAndYearViewsAskTheirOwnCalls)
{
    setSchedules({wireSchedule("a", "A", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10))});
    // The anchor is 23:59 and the schedule is at 09:00, so the day view must cover the whole date
    // and not just the time from the anchor on.
    EXPECT_EQ(calendarIdsOfAgendaTest(load(CalendarRangeView::day, localAt(2024, 3, 6, 23, 59), 1).agenda->scheduleList), QStringList{"a"});
    const CalendarAgendaResult month = load(CalendarRangeView::month, localAt(2024, 3, 6), 1);
    ASSERT_TRUE(month.monthDays);
    EXPECT_EQ(month.monthDays->size(), 1);
    const CalendarAgendaResult year = load(CalendarRangeView::year, localAt(2024, 3, 6), 1);
    ASSERT_TRUE(year.yearBusy);
    EXPECT_TRUE(year.yearBusy->isBusy(localAt(2024, 3, 6)));
    EXPECT_EQ(gateway().requestsTo(CalendarService::kMonthViewPath + "20001").last().queryValue("month"), "3");
    EXPECT_EQ(gateway().requestsTo(CalendarService::kYearViewPath + "20001").last().queryValue("year"), "2024");
}

TEST_F(CalendarAgendaTest, TheDiskCopyShowsFirstThenTheFetchReplacesIt)
{
    storeDiskCopy(dayQuery, snapshotWith("cached", localAt(2024, 3, 6, 8)));
    setSchedules({wireSchedule("fresh", "F", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10))});

    // Nothing runs the event loop between this read and the next check, so the disk copy has to be
    // loaded within read() itself.
    CalendarAgendaNotifier &entry = family().read(dayQuery);
    EXPECT_EQ(calendarShownIds(entry), QStringList{"cached"}) << "the disk copy is shown before any answer";
    ASSERT_TRUE(waitUntil([&] { return calendarShownIds(entry) == QStringList{"fresh"}; }));
    // The disk is read without another wait, so the write must not lag behind the value that is
    // shown.
    const auto stored = diskCopy(dayQuery);
    ASSERT_TRUE(stored && stored->agenda);
    EXPECT_EQ(calendarIdsOfAgendaTest(stored->agenda->scheduleList), QStringList{"fresh"});

    // The same day at another time is the same entry; another first weekday is not.
    EXPECT_EQ(&family().read({CalendarRangeView::day, localAt(2024, 3, 6, 22), 7}), &entry);
    // Asks with exists() because read() would create the very entry it is asked about.
    EXPECT_FALSE(family().exists({CalendarRangeView::day, localAt(2024, 3, 6), 1}));
}

TEST_F(CalendarAgendaTest, OfflineWithADiskCopyNothingIsFetched)
{
    storeDiskCopy(dayQuery, snapshotWith("cached", localAt(2024, 3, 6, 8)));
    offline = true;
    CalendarAgendaNotifier &entry = family().read(dayQuery);
    // Waits for the data status so that the load has settled before the request log is checked; an
    // empty log is then not just an early look.
    ASSERT_TRUE(waitUntil([&] { return entry.state().status == AsyncState<CalendarAgendaSnapshot>::Status::data; }));
    EXPECT_EQ(calendarShownIds(entry), QStringList{"cached"});
    EXPECT_TRUE(requestsUnder("/quarnasst-focus").isEmpty());
}

// The failure is shown (the page keeps its data and warns), but the disk keeps the good copy the
// next start shows.
TEST_F(CalendarAgendaTest, AFailedFetchAfterAGoodOneReplacesTheStateButNotTheDiskCopy)
{
    setSchedules({wireSchedule("fresh", "F", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10))});
    CalendarAgendaNotifier &entry = family().read(dayQuery);
    ASSERT_TRUE(waitUntil([&] { return calendarShownIds(entry) == QStringList{"fresh"}; }));

    // Set only after the good load, which would otherwise have used up the fault.
    failNext(CalendarService::kDailyPath + "20001", 500);
    run(entry.refreshSilently(true));
    const auto &shown = entry.state().value;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->errorMessage, QStringLiteral("网络异常，请稍后重试"));
    // The failed snapshot replaces the whole value, so the earlier agenda is no longer in the
    // state and survives only on disk.
    EXPECT_FALSE(shown->agenda);
    const auto stored = diskCopy(dayQuery);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->errorMessage);
    ASSERT_TRUE(stored->agenda);
    EXPECT_EQ(calendarIdsOfAgendaTest(stored->agenda->scheduleList), QStringList{"fresh"});
}

TEST_F(CalendarAgendaTest, AFailedFirstLoadShowsTheErrorAndKeepsTheDiskCopy)
{
    storeDiskCopy(dayQuery, snapshotWith("cached", localAt(2024, 3, 6, 8)));
    failNext(CalendarService::kDailyPath + "20001", 500);
    CalendarAgendaNotifier &entry = family().read(dayQuery);
    // Waits for the error rather than for any value, because the disk copy already supplies a
    // value before the fetch answers.
    ASSERT_TRUE(waitUntil([&] { return entry.state().value && entry.state().value->errorMessage; }));
    const auto stored = diskCopy(dayQuery);
    ASSERT_TRUE(stored && stored->agenda);
    EXPECT_FALSE(stored->errorMessage);
    EXPECT_EQ(calendarIdsOfAgendaTest(stored->agenda->scheduleList), QStringList{"cached"});
}

TEST_F(CalendarAgendaTest, SilentRefreshPublishesOnlyChangesUnlessForced)
{
    setSchedules({wireSchedule("one", "1", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10))});
    CalendarAgendaNotifier &entry = family().read(dayQuery);
    ASSERT_TRUE(waitUntil([&] { return calendarShownIds(entry) == QStringList{"one"}; }));
    int changes = 0;
    // Connected after the first load has been shown, so that load's own publication is not
    // counted.
    QObject::connect(&entry, &CachedStateHolder::changed, [&changes] { ++changes; });

    run(entry.refreshSilently(false));
    EXPECT_EQ(changes, 0) << "an equal answer is not published";
    run(entry.refreshSilently(true));
    EXPECT_EQ(changes, 1) << "a forced refresh always publishes";

    setSchedules({wireSchedule("one", "1", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10)),
                  wireSchedule("two", "2", localAt(2024, 3, 6, 11), localAt(2024, 3, 6, 12))});
    // Not forced, but the answer now differs, so both the state and the disk take it.
    run(entry.refreshSilently(false));
    EXPECT_EQ(calendarShownIds(entry), (QStringList{"one", "two"}));
    EXPECT_EQ(calendarIdsOfAgendaTest(diskCopy(dayQuery)->agenda->scheduleList), (QStringList{"one", "two"}));

    offline = true;
    // Counts the whole request log, so a call to another path would be noticed as well.
    const auto before = gateway().requestLog().size();
    run(entry.refreshSilently(false));
    EXPECT_EQ(gateway().requestLog().size(), before) << "offline with a value: nothing is fetched";
}

// The return value tells whether anything changed: false without a snapshot, false for an unknown
// id, and true when a schedule was removed.
TEST_F(CalendarAgendaTest, ASilentDeleteRemovesTheScheduleFromStateAndDisk)
{
    setSchedules({wireSchedule("keep", "K", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 10)),
                  wireSchedule("gone", "G", localAt(2024, 3, 6, 11), localAt(2024, 3, 6, 12))});
    // Held back so the first load is still running.
    gateway::GatewayFault slow;
    slow.path = CalendarService::kDailyPath + "20001";
    slow.delayMs = 400;
    // Must be added before read() sends the request. The 400 ms leave room for the two checks that
    // expect no snapshot.
    gateway().addFault(slow);
    CalendarAgendaNotifier &entry = family().read(dayQuery);
    EXPECT_FALSE(entry.applySilentScheduleDeleted("gone")) << "no snapshot yet";
    EXPECT_FALSE(diskCopy(dayQuery));

    ASSERT_TRUE(waitUntil([&] { return calendarShownIds(entry) == (QStringList{"keep", "gone"}); }));
    EXPECT_FALSE(entry.applySilentScheduleDeleted("unknown"));
    // Removal from the state and from the disk both happen within the call, as the checks below do
    // not wait.
    EXPECT_TRUE(entry.applySilentScheduleDeleted("gone"));
    EXPECT_EQ(calendarShownIds(entry), QStringList{"keep"});
    EXPECT_EQ(calendarIdsOfAgendaTest(diskCopy(dayQuery)->agenda->scheduleList), QStringList{"keep"});
}

TEST_F(CalendarAgendaTest, TheProviderUsesTheFetchOverrideAndIsDroppedWithTheListCaches)
{
    ProviderContainer providers;
    auto replacement = std::make_shared<CalendarAgendaFetchOverride>();
    QList<CalendarAgendaQuery> asked;
    // This lambda is a coroutine, so its capture lives in the closure and not in the task. The
    // closure must outlast the task, which holds because replacement keeps it. The query is taken
    // by value and lives in the coroutine frame.
    replacement->fetch = [&asked](CalendarAgendaQuery query) -> QCoro::Task<CalendarAgendaSnapshot> {
        asked.append(query);
        co_return CalendarAgendaSnapshot::fromResult(CalendarAgendaResult::failure(QStringLiteral("override")));
    };
    providers.overrideWith(calendarAgendaFetchOverrideProvider, replacement);
    // This local hides the fixture's family(), so the entry comes from the provider and uses the
    // override.
    const auto family = providers.read(calendarAgendaProvider);
    ASSERT_TRUE(family);
    CalendarAgendaNotifier &entry = family->read(dayQuery);
    ASSERT_TRUE(waitUntil([&] { return entry.state().value.has_value(); }));
    EXPECT_EQ(entry.state().value->errorMessage, QStringLiteral("override"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], dayQuery);

    invalidateListDataProviders(providers);
    // Checked before the next read, because reading creates the provider again. The new family
    // then has no entry for dayQuery, which shows that the old one was not reused.
    EXPECT_FALSE(providers.exists(calendarAgendaProvider));
    EXPECT_FALSE(providers.read(calendarAgendaProvider)->exists(dayQuery));
}
