/*
 * Drives the recording page's state against a scripted server, a hand-moved clock and a real push
 * bus, so that polling, pushes, paging, selection and deletion can be checked without waiting or a
 * network. A test fills the server's two lists, builds the state through the fixture, then changes
 * the lists, moves the clock or publishes an event and compares what the state shows. The server's
 * answers never suspend, and its call counters reveal whether a fetch took place. Server lists
 * must be changed before the event or clock step that should pick them up.
 */
#include "mock/manual_clock.h"
#include "services/meeting/recording_list_merge.h"
#include "services/meeting/recording_page_state.h"
#include "services/push/silent_push_bus.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The title is built from the id, so a test can tell a row loaded from the server from a
// placeholder that has only an id. The user id matches the one the fixture's sources report.
MeetingListItem recordingRow(const QString &id, const QString &status, qint64 startMs, int summaryStatus)
{
    MeetingListItem item;
    item.meetingId = id;
    item.userId = QStringLiteral("u-1");
    item.title = QStringLiteral("Meeting ") + id;
    item.status = status;
    item.startTime = startMs;
    item.summaryStatus = summaryStatus;
    return item;
}

// A server of scripted lists: transcribed rows newest first and a processing queue, answered in
// pages of 20 and counted per list.
struct ScriptedMeetingServer
{
    // Rows are served in exactly this order. Nothing here sorts them, so a test that wants newest
    // first has to insert them that way.
    QList<MeetingListItem> transcribed;
    QList<MeetingListItem> processing;
    int processingCalls = 0;
    int transcribedCalls = 0;
    bool failProcessing = false;

    // Page numbers start at 1. With 30 rows, page 2 is mid(20, 20) and holds the last 10; a page
    // past the end is empty. The total counts the whole list, not the page.
    MeetingPage page(const QList<MeetingListItem> &rows, int pageId) const
    {
        MeetingPage page;
        page.pageId = pageId;
        page.pageSize = RecordingPageState::kPageSize;
        page.totalCount = rows.size();
        page.items = rows.mid((pageId - 1) * RecordingPageState::kPageSize, RecordingPageState::kPageSize);
        return page;
    }

    // Status 0 asks for the processing queue and any other value gets the transcribed list. The
    // device argument is ignored. Since the coroutine awaits nothing, its answer is ready as soon
    // as it is called.
    QCoro::Task<MeetingPage> fetch(int pageId, int summaryStatus, QString)
    {
        if (summaryStatus == 0) {
            // Counted before the failure check, so a failed poll still shows up as a call.
            ++processingCalls;
            if (failProcessing) {
                MeetingPage failed;
                failed.errorMessage = QStringLiteral("down");
                co_return failed;
            }
            co_return page(processing, pageId);
        }
        ++transcribedCalls;
        co_return page(transcribed, pageId);
    }
};

class RecordingPageStateTest : public ::testing::Test
{
protected:
    // Passing false leaves the state unstarted, for tests that act before the first load. The
    // sources refer to this fixture's server, clock and bus, so the state must not outlive the
    // fixture; the tests hold it in a local variable.
    std::unique_ptr<RecordingPageState> makeState(bool started = true)
    {
        RecordingPageSources sources;
        sources.fetchMeetings = [this](int pageId, int status, QString device) {
            return server.fetch(pageId, status, std::move(device));
        };
        sources.deleteMeeting = [this](QString id) -> QCoro::Task<MeetingActionResult> {
            // Noted before the refusal check, so this list holds each id that was tried, including
            // the refused ones.
            deleted << id;
            if (refusedDeletes.contains(id))
                co_return MeetingActionResult::failure(QStringLiteral("refused"));
            // Only the transcribed list loses the row. A processing row stays in the server's
            // queue even after its deletion succeeds.
            server.transcribed.removeIf([&id](const MeetingListItem &row) { return row.meetingId == id; });
            co_return MeetingActionResult::success();
        };
        sources.clock = &clock;
        sources.bus = &bus;
        sources.userId = [] { return QStringLiteral("u-1"); };
        auto state = std::make_unique<RecordingPageState>(std::move(sources));
        // Blocks until the first load is done, so a test can read the lists right after makeState
        // returns.
        if (started)
            QCoro::waitFor(state->start());
        return state;
    }

    // The tests check the state straight after this call without running the event loop, so they
    // rely on the bus delivering the event before publish returns.
    void publish(const QString &action, QJsonObject params)
    {
        SilentPushEvent event;
        event.kind = QStringLiteral("meeting");
        event.action = action;
        event.params = std::move(params);
        bus.publish(std::move(event));
    }

    ManualClock clock;
    SilentPushBus bus;
    ScriptedMeetingServer server;
    QStringList deleted;
    QStringList refusedDeletes;
};

} // namespace

TEST_F(RecordingPageStateTest, PollsEveryEightSecondsWhileMeetingsProcessAndStopsWhenDone)
{
    server.processing = {recordingRow("p1", "Transcribing", 1000, 0)};
    auto state = makeState();
    ASSERT_EQ(state->processingTotal(), 1);
    EXPECT_EQ(state->processingPollIntervalMs(), 8000);
    // Polls are measured from here, so the test does not depend on how many queue fetches starting
    // takes.
    const int afterStart = server.processingCalls;
    // Stops one millisecond short of the interval; the next step of 1 ms completes it, which pins
    // the wait to exactly 8000 ms.
    clock.advanceBy(7999);
    EXPECT_EQ(server.processingCalls, afterStart);
    clock.advanceBy(1);
    EXPECT_EQ(server.processingCalls, afterStart + 1);
    clock.advanceBy(8000);
    EXPECT_EQ(server.processingCalls, afterStart + 2);

    // Both lists change before the clock moves, because the next poll sees the empty queue and
    // reloads the transcribed list in the same step.
    server.processing.clear();
    server.transcribed = {recordingRow("p1", "Completed", 1000, 1)};
    clock.advanceBy(8000);
    EXPECT_EQ(state->processingTotal(), 0);
    EXPECT_FALSE(state->processingPollIntervalMs());
    // The queue change pulled the finished meeting into the transcribed list.
    ASSERT_EQ(state->meetings().size(), 1);
    EXPECT_EQ(state->meetings().first().meetingId, QStringLiteral("p1"));
    const int settled = server.processingCalls;
    // Sixty seconds would be enough for seven more polls if the timer were still armed.
    clock.advanceBy(60000);
    EXPECT_EQ(server.processingCalls, settled);
}

TEST_F(RecordingPageStateTest, AFailedAnswerKeepsThePollGoing)
{
    server.processing = {recordingRow("p1", "Transcribing", 1000, 0)};
    auto state = makeState();
    // Turned on after the first load, so the state already holds one row that a failed answer must
    // not wipe.
    server.failProcessing = true;
    const int before = server.processingCalls;
    // One jump of 24 seconds has to fire three polls, so each failed answer must set the next
    // timer while the clock is still advancing.
    clock.advanceBy(8000 * 3);
    EXPECT_EQ(server.processingCalls, before + 3);
    // The failed page has no rows and a total that was never filled in. Taking it for an empty
    // queue would clear the row and end the polling.
    EXPECT_EQ(state->processingMeetings().size(), 1);
}

TEST_F(RecordingPageStateTest, AQueueOfFailedMeetingsIsPolledLessOftenThenNoLonger)
{
    server.processing = {recordingRow("f1", "TranscriptFailed", 1000, 0), recordingRow("f2", "UploadFailed", 900, 0)};
    auto state = makeState();
    // Each unchanged answer of failures only doubles the wait, up to the cap, until the bound.
    QList<qint64> waits;
    // The loop is bounded so that a poll that never gives up fails the comparison below instead of
    // running forever.
    for (int round = 0; round < RecordingPageState::kFailedPollBound + 2; ++round) {
        const auto interval = state->processingPollIntervalMs();
        if (!interval)
            break;
        waits << *interval;
        const int before = server.processingCalls;
        clock.advanceBy(*interval);
        // Exactly one poll per wait also shows that no timer from an earlier, shorter wait is left
        // running.
        ASSERT_EQ(server.processingCalls, before + 1);
    }
    // 8000 doubles to 16000, 32000 and 64000, then stays at the cap for two more rounds before the
    // polling ends.
    EXPECT_EQ(waits, (QList<qint64>{8000, 16000, 32000, 64000, 64000, 64000}));
    EXPECT_FALSE(state->processingPollIntervalMs());
    const int stopped = server.processingCalls;
    clock.advanceBy(10 * 64000);
    EXPECT_EQ(server.processingCalls, stopped);

    // A push about the queue starts the normal cadence again.
    publish(QStringLiteral("status"), {{"meetingId", "f1"}, {"pipelineStatus", "Transcribing"}, {"summaryStatus", 0}});
    EXPECT_EQ(state->processingPollIntervalMs(), 8000);
}

TEST_F(RecordingPageStateTest, AMixOfFailedAndRunningMeetingsKeepsTheNormalCadence)
{
    // One running meeting is enough to keep the wait from growing, even next to a failed one and
    // with unchanged answers.
    server.processing = {recordingRow("f1", "Failed", 1000, 0), recordingRow("r1", "Analyzing", 900, 0)};
    auto state = makeState();
    for (int round = 0; round < RecordingPageState::kFailedPollBound + 2; ++round) {
        ASSERT_EQ(state->processingPollIntervalMs(), 8000) << round;
        clock.advanceBy(8000);
    }
}

TEST_F(RecordingPageStateTest, PushesMoveRowsBetweenTheListsOnce)
{
    server.transcribed = {recordingRow("t1", "Completed", 5000, 1)};
    auto state = makeState();
    ASSERT_EQ(state->processingTotal(), 0);
    EXPECT_FALSE(state->processingPollIntervalMs());

    // The server's queue stays empty throughout this test, so the new row and the total come from
    // the push alone.
    publish(QStringLiteral("created"), {{"meetingId", "n1"}, {"title", "Fresh"}, {"pipelineStatus", "Transcribing"}});
    ASSERT_EQ(state->processingMeetings().size(), 1);
    EXPECT_EQ(state->processingMeetings().first().title, QStringLiteral("Fresh"));
    EXPECT_EQ(state->processingTotal(), 1);
    EXPECT_EQ(state->processingPollIntervalMs(), 8000);

    // A repeat of an id already shown moves it, never counts it twice.
    publish(QStringLiteral("created"), {{"meetingId", "n1"}, {"durationSec", 90}});
    EXPECT_EQ(state->processingTotal(), 1);
    // The second push has no title, and a missing field must leave the stored value as it was.
    EXPECT_EQ(state->processingMeetings().first().title, QStringLiteral("Fresh"));
    // The push gives seconds and the row keeps milliseconds: 90 becomes 90000.
    EXPECT_EQ(state->processingMeetings().first().totalDuration, 90000);

    // Completion in any letter case takes it out and refreshes the transcribed list.
    server.transcribed.prepend(recordingRow("n1", "Completed", 9000, 1));
    // The server has to list the finished meeting before this push, because the push is what
    // triggers the reload.
    publish(QStringLiteral("status"), {{"meetingId", "n1"}, {"pipelineStatus", "COMPLETED"}});
    EXPECT_TRUE(state->processingMeetings().isEmpty());
    EXPECT_EQ(state->processingTotal(), 0);
    EXPECT_FALSE(state->processingPollIntervalMs());
    ASSERT_EQ(state->meetings().size(), 2);
    EXPECT_EQ(state->meetings().first().meetingId, QStringLiteral("n1"));

    // A deletion of the open meeting empties the detail pane.
    state->selectMeeting(state->meetings().first());
    publish(QStringLiteral("deleted"), {{"meetingId", "n1"}});
    EXPECT_FALSE(state->activeMeeting());
    // The server still lists n1, so the row goes because of the push and not through a fresh page.
    EXPECT_EQ(state->meetings().size(), 1);
}

TEST_F(RecordingPageStateTest, IgnoresRepeatsAndEventsFromBeforeItStarted)
{
    publish(QStringLiteral("created"), {{"meetingId", "old"}, {"pipelineStatus", "Transcribing"}});
    auto state = makeState();
    EXPECT_TRUE(state->processingMeetings().isEmpty());
    publish(QStringLiteral("created"), {{"meetingId", "n1"}, {"pipelineStatus", "Transcribing"}});
    state->onSilentPushBus(); // the same notification again
    EXPECT_EQ(state->processingTotal(), 1);
    // Without an id only a creation counts, and then only with an id of its own.
    publish(QStringLiteral("status"), {{"pipelineStatus", "Transcribing"}});
    // An id made of two spaces counts as no id, so it adds no row.
    publish(QStringLiteral("created"), {{"meetingId", "  "}});
    EXPECT_EQ(state->processingTotal(), 1);
}

TEST_F(RecordingPageStateTest, FurtherPagesMergeByIdAndStaySorted)
{
    // Start times fall by 10 per row, from 100000 for t0 to 99710 for t29, so the list is already
    // newest first.
    for (int i = 0; i < 30; ++i)
        server.transcribed.append(recordingRow(QStringLiteral("t%1").arg(i), "Completed", 100000 - i * 10, 1));
    auto state = makeState();
    ASSERT_EQ(state->meetings().size(), 20);
    ASSERT_TRUE(state->hasMore());
    // A new meeting shifts the server's pages: page 2 repeats the last row of page 1.
    server.transcribed.prepend(recordingRow("new", "Completed", 200000, 1));
    state->handleScroll(100);
    // Lets queued work run, so page 2 has been merged before the checks.
    QCoreApplication::processEvents();
    // The server now has 31 rows and page 2 is t19 to t29. t19 is already shown, so 20 rows grow
    // by 10. "new" sits on page 1, which is not fetched again here.
    EXPECT_EQ(state->meetings().size(), 30);
    EXPECT_EQ(state->pageId(), 2);
    // Decided by pages and not by rows shown: two pages of 20 cover the total of 31, although just
    // 30 rows are in the list.
    EXPECT_FALSE(state->hasMore());
    QSet<QString> ids;
    // Starts at the largest value so that the first row passes the order check.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const MeetingListItem &row : state->meetings()) {
        ids.insert(row.meetingId);
        EXPECT_LE(row.startTime, previous);
        previous = row.startTime;
    }
    EXPECT_EQ(ids.size(), 30);
}

TEST_F(RecordingPageStateTest, AFreshFirstPageKeepsFurtherLoadedPages)
{
    for (int i = 0; i < 45; ++i)
        server.transcribed.append(recordingRow(QStringLiteral("t%1").arg(i), "Completed", 100000 - i * 10, 1));
    auto state = makeState();
    state->handleScroll(0);
    ASSERT_EQ(state->meetings().size(), 40);
    // Meanwhile a meeting was renamed on page 1 and another one of page 1 deleted.
    server.transcribed[3].title = QStringLiteral("Renamed");
    server.transcribed.removeAt(5);
    QCoro::waitFor(state->refreshMeetingList());
    EXPECT_EQ(state->pageId(), 2);
    EXPECT_TRUE(state->hasMore());
    // The new first page is t0 to t20 without t5. Rows t21 to t39 lie beyond it and stay, which
    // makes 20 + 19 = 39. t5 is dropped because it falls inside the range of the new page but is
    // missing from it.
    EXPECT_EQ(state->meetings().size(), 39);
    EXPECT_EQ(state->meetings().at(3).title, QStringLiteral("Renamed"));
    EXPECT_LT(indexOfMeeting(state->meetings(), QStringLiteral("t5")), 0);
}

TEST_F(RecordingPageStateTest, SelectAllCoversBothListsAndAPartlyFailedDeleteKeepsTheFailures)
{
    server.transcribed = {recordingRow("t1", "Completed", 3000, 1), recordingRow("t2", "Completed", 2000, 1)};
    server.processing = {recordingRow("p1", "Failed", 5000, 0)};
    auto state = makeState();
    // Starting opened a meeting by itself; without one, the next check would prove nothing.
    ASSERT_TRUE(state->activeMeeting());
    state->toggleSelectionMode();
    EXPECT_FALSE(state->activeMeeting()) << "selection mode empties the detail pane";
    state->toggleSelectAll();
    EXPECT_EQ(state->selectedMeetingIds(), (QStringList{"p1", "t1", "t2"}));
    EXPECT_TRUE(state->allVisibleSelected());

    // A refused confirmation deletes nothing.
    auto refused = QCoro::waitFor(state->deleteSelectedMeetings([](int) -> QCoro::Task<bool> { co_return false; }));
    // An empty optional means that no deletion was run, which is different from an empty list of
    // failures.
    EXPECT_FALSE(refused);
    EXPECT_TRUE(deleted.isEmpty());

    refusedDeletes = {QStringLiteral("t2")};
    int asked = 0;
    auto failed = QCoro::waitFor(state->deleteSelectedMeetings([&asked](int n) -> QCoro::Task<bool> {
        asked = n;
        co_return true;
    }));
    // The confirmation is given the number of selected meetings, so it can be shown before
    // anything is deleted.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(deleted, (QStringList{"p1", "t1", "t2"}));
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, QStringList{"t2"});
    // The selection shrinks to the meetings that failed and selection mode stays on, so the same
    // action can be tried again on just those.
    EXPECT_EQ(state->selectedMeetingIds(), QStringList{"t2"});
    EXPECT_TRUE(state->selectionMode());
    // The server's queue still holds p1, so the state has to take the row out itself after the
    // successful deletion.
    EXPECT_TRUE(state->processingMeetings().isEmpty());
    ASSERT_EQ(state->meetings().size(), 1);
    EXPECT_EQ(state->meetings().first().meetingId, QStringLiteral("t2"));
}

TEST_F(RecordingPageStateTest, ProcessingRowsOpenNoDetailOutsideSelection)
{
    server.transcribed = {recordingRow("t1", "Completed", 3000, 1)};
    server.processing = {recordingRow("p1", "Transcribing", 5000, 0)};
    auto state = makeState();
    int openings = 0;
    QObject::connect(state.get(), &RecordingPageState::meetingDetailOpened, [&openings] { ++openings; });
    // Starting opened t1, so it is closed first; otherwise selecting it below would not count as
    // an opening.
    state->clearActiveMeeting();
    state->selectMeeting(state->processingMeetings().first());
    EXPECT_FALSE(state->activeMeeting());
    state->selectMeeting(state->meetings().first());
    state->selectMeeting(state->meetings().first());
    // Two selections of the same row give one signal: choosing the meeting that is already open
    // does not open it again.
    EXPECT_EQ(openings, 1);
    state->toggleSelectionMode();
    state->selectMeeting(state->processingMeetings().first());
    // In selection mode the same call marks the row instead of opening it, and there processing
    // rows are accepted too.
    EXPECT_EQ(state->selectedMeetingIds(), QStringList{"p1"});
}

TEST_F(RecordingPageStateTest, ASavedRecordingRefreshesBothListsWithoutOpeningIt)
{
    server.transcribed = {recordingRow("t1", "Completed", 3000, 1)};
    auto state = makeState();
    state->clearActiveMeeting();
    server.transcribed.prepend(recordingRow("saved", "Completed", 9000, 1));
    server.processing = {recordingRow("new", "Transcribing", 9500, 0)};
    // Finishes only when both lists are reloaded, so the checks can follow directly.
    QCoro::waitFor(state->onRecordingSaved());
    EXPECT_EQ(state->meetings().first().meetingId, QStringLiteral("saved"));
    EXPECT_EQ(state->processingMeetings().size(), 1);
    // A first load opens a meeting, but this reload must leave the closed detail pane closed.
    EXPECT_FALSE(state->activeMeeting());
}

TEST_F(RecordingPageStateTest, ComingBackOnlineReloadsAFailedFirstPageOnly)
{
    // Only the queue fails. The transcribed list loads normally, so its first page has no error to
    // recover from.
    server.failProcessing = true;
    auto state = makeState();
    int backfills = 0;
    state->setOnBackOnline([&backfills] { ++backfills; });
    const int before = server.transcribedCalls;
    // The two calls cover both directions of the change, and only one of them may run the hook.
    state->onConnectivityStatusChanged(NetworkConnectivityStatus::online, NetworkConnectivityStatus::offline);
    state->onConnectivityStatusChanged(NetworkConnectivityStatus::offline, NetworkConnectivityStatus::online);
    EXPECT_EQ(backfills, 1);
    EXPECT_EQ(server.transcribedCalls, before) << "no list error, nothing to reload";
}

// A push that names a meeting before the list has loaded waits for the first page, then opens the
// loaded row (with its title), not the first row and not a bare placeholder.
TEST_F(RecordingPageStateTest, APushedMeetingWaitsForTheFirstPageThenOpensItsLoadedRow)
{
    // The pushed meeting is the second row, so opening it shows that the pushed id wins over the
    // usual first row.
    server.transcribed = {recordingRow("a", "Completed", 3000, 1), recordingRow("b", "Completed", 2000, 1)};
    auto state = makeState(false);
    QSignalSpy consumed(state.get(), &RecordingPageState::initialMeetingIdConsumed);
    // The spaces around the id are trimmed; otherwise it would match no row.
    state->setInitialMeetingId(QStringLiteral(" b "));
    // A full turn of the event loop passes and still nothing opens, so the id is waiting for the
    // list and not just for the next turn.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->activeMeeting());
    EXPECT_EQ(consumed.size(), 0);

    QCoro::waitFor(state->start());
    ASSERT_TRUE(state->activeMeeting());
    EXPECT_EQ(state->activeMeeting()->meetingId, QStringLiteral("b"));
    EXPECT_EQ(state->activeMeeting()->title, QStringLiteral("Meeting b"));
    EXPECT_EQ(consumed.size(), 1);
    // Consumed once: a later first page leaves the open meeting alone.
    QCoro::waitFor(state->refreshMeetingList());
    EXPECT_EQ(consumed.size(), 1);
    EXPECT_EQ(state->activeMeeting()->meetingId, QStringLiteral("b"));
}

// Once the list is loaded a pushed meeting opens on the next turn, as a placeholder row when the
// list lacks it; the row takes its loaded data when a later first page brings it.
TEST_F(RecordingPageStateTest, APushedMeetingTheLoadedListLacksOpensAsAPlaceholderUntilItArrives)
{
    server.transcribed = {recordingRow("a", "Completed", 3000, 1)};
    auto state = makeState();
    ASSERT_EQ(state->activeMeeting()->meetingId, QStringLiteral("a"));
    QSignalSpy consumed(state.get(), &RecordingPageState::initialMeetingIdConsumed);
    QSignalSpy opened(state.get(), &RecordingPageState::meetingDetailOpened);
    state->setInitialMeetingId(QStringLiteral("new"));
    EXPECT_EQ(state->activeMeeting()->meetingId, QStringLiteral("a")) << "not before the next turn";
    // Runs the opening that was queued for the next turn.
    QCoreApplication::processEvents();
    ASSERT_EQ(consumed.size(), 1);
    ASSERT_EQ(state->activeMeeting()->meetingId, QStringLiteral("new"));
    // The placeholder has the pushed id and the current user's id but no title, because no loaded
    // row exists to take one from.
    EXPECT_TRUE(state->activeMeeting()->title.isEmpty());
    EXPECT_EQ(state->activeMeeting()->userId, QStringLiteral("u-1"));
    EXPECT_EQ(opened.size(), 1);

    server.transcribed.prepend(recordingRow("new", "Completed", 4000, 1));
    QCoro::waitFor(state->refreshMeetingList());
    // The open meeting is matched by id and takes the loaded row's data, without the pushed id
    // being used a second time.
    EXPECT_EQ(state->activeMeeting()->title, QStringLiteral("Meeting new"));
    EXPECT_EQ(consumed.size(), 1);
}
