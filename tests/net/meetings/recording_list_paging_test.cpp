/*
 * Checks how the recordings page state fills, filters and pages its lists through the meeting
 * calls. The state keeps transcribed recordings, asked for with summary status 1, apart from those
 * still processing, asked for with 0. A test adds recordings to the gateway, gets a started state
 * from makeState() and compares the ids on show with the list requests sent since it last looked.
 * Requests are read from the gateway's log, so a needless call fails a test just as a missing one
 * does.
 */
#include "mock/manual_clock.h"
#include "services/meeting/recording_page_state.h"
#include "tests/net/meeting/meeting_net_support.h"

#include <QJsonDocument>
#include <QSet>

using namespace vexo;

namespace {

const QString kListPath = QStringLiteral("/quarnasst-meeting/v0/meeting/list");

// The signed-in user's recordings in the stand-in gateway: transcribed meetings recorded live and on
// a device, and meetings still processing, with the page state loading them through the meeting calls.
class RecordingListPagingTest : public vexo::test::MeetingServiceFixture
{
protected:
    void addRecordings(const QString &prefix, int count, int summaryStatus, const QString &device,
                       const QString &status = QStringLiteral("Completed"))
    {
        for (int i = 0; i < count; ++i) {
            gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("%1%2").arg(prefix).arg(i), 0, summaryStatus);
            meeting.recordingDeviceType = device;
            meeting.status = status;
            // The serial runs on across calls and puts recordings one minute apart, the first at
            // 08:01:00. What is added later is newer and is listed first: three live recordings
            // followed by two from a device are shown as dev1, dev0, live2, live1, live0.
            meeting.createdAt = QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(60 * ++m_serial).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    }

    std::unique_ptr<RecordingPageState> makeState()
    {
        RecordingPageSources sources;
        // The lambda below keeps this raw pointer, so the state must not outlive the fixture's
        // service.
        MeetingService *meetingService = service.get();
        // An empty device stands for no device filter and is passed on as nullopt; the request
        // then has no recordingDeviceType field.
        sources.fetchMeetings = [meetingService](int pageId, int summaryStatus, QString device) {
            return meetingService->fetchMeetings(pageId, summaryStatus,
                                                 device.isEmpty() ? std::nullopt : std::optional<QString>(device));
        };
        sources.clock = &clock;
        sources.userId = [this] { return userId; };
        auto state = std::make_unique<RecordingPageState>(std::move(sources));
        // Waits until the start is done, so its list requests are already in the log when a test
        // gets the state.
        run(state->start());
        return state;
    }

    // The list requests sent since the last call: summary status and device type of each.
    QStringList takeListRequests()
    {
        // A request for page 1 of the device filter reads "p1 s1 device", and one without a device
        // type reads "p1 s1".
        QStringList sent;
        const auto requests = gateway().requestsTo(kListPath);
        for (qsizetype i = m_seenRequests; i < requests.size(); ++i) {
            const QJsonObject body = QJsonDocument::fromJson(requests.at(i).body()).object();
            sent << QStringLiteral("p%1 s%2%3")
                        .arg(body.value(QStringLiteral("pageId")).toInt())
                        .arg(body.value(QStringLiteral("summaryStatus")).toInt())
                        .arg(body.contains(QStringLiteral("recordingDeviceType"))
                                 ? QStringLiteral(" ") + body.value(QStringLiteral("recordingDeviceType")).toString()
                                 : QString());
            // Checked here so that every request a test takes is held to pages of 20.
            EXPECT_EQ(body.value(QStringLiteral("pageSize")).toInt(), 20);
        }
        m_seenRequests = requests.size();
        return sent;
    }

    static QStringList ids(const QList<MeetingListItem> &rows)
    {
        QStringList out;
        for (const MeetingListItem &row : rows)
            out << row.meetingId;
        return out;
    }

    ManualClock clock;

private:
    int m_serial = 0;
    // An index into the gateway's log, which must not be cleared during a test: the index would
    // then point past the new requests.
    qsizetype m_seenRequests = 0;
};

} // namespace

TEST_F(RecordingListPagingTest, EachFilterAsksForItsOwnList)
{
    addRecordings(QStringLiteral("live"), 3, 1, QStringLiteral("meeting"));
    addRecordings(QStringLiteral("dev"), 2, 1, QStringLiteral("device"));
    addRecordings(QStringLiteral("run"), 2, 0, QStringLiteral("meeting"), QStringLiteral("Transcribing"));
    auto state = makeState();
    // A start loads the transcribed list first and the processing list second.
    EXPECT_EQ(takeListRequests(), (QStringList{"p1 s1", "p1 s0"}));
    EXPECT_EQ(ids(state->meetings()), (QStringList{"dev1", "dev0", "live2", "live1", "live0"}));
    EXPECT_EQ(ids(state->processingMeetings()), (QStringList{"run1", "run0"}));

    // The cases run in this order on one state. Each choice asks the server again even when its
    // rows were loaded before, and the filter for everything reloads both lists but has only the
    // transcribed rows in visibleMeetings().
    const struct
    {
        RecordingListFilter filter;
        QStringList requests;
        QStringList visible;
    } cases[] = {
        {RecordingListFilter::device, {"p1 s1 device"}, {"dev1", "dev0"}},
        {RecordingListFilter::meeting, {"p1 s1 meeting"}, {"live2", "live1", "live0"}},
        {RecordingListFilter::processing, {"p1 s0"}, {"run1", "run0"}},
        {RecordingListFilter::transcribed, {"p1 s1"}, {"dev1", "dev0", "live2", "live1", "live0"}},
        {RecordingListFilter::allRecordings, {"p1 s1", "p1 s0"}, {"dev1", "dev0", "live2", "live1", "live0"}},
    };
    for (const auto &c : cases) {
        run(state->selectFilter(c.filter));
        EXPECT_EQ(takeListRequests(), c.requests) << recordingListFilterName(c.filter).toStdString();
        EXPECT_EQ(ids(state->visibleMeetings()), c.visible) << recordingListFilterName(c.filter).toStdString();
        EXPECT_FALSE(state->filterLoading());
    }
    // The processing list is still polled under a transcribed filter.
    run(state->selectFilter(RecordingListFilter::device));
    // Takes the request of the filter change out of the way, so the last check sees the poll
    // alone.
    takeListRequests();
    const qsizetype before = gateway().requestsTo(kListPath).size();
    // Exactly one poll interval passes. The request goes out asynchronously, so the test waits for
    // it to reach the gateway.
    clock.advanceBy(RecordingPageState::kProcessingPollMs);
    EXPECT_TRUE(vexo::test::waitUntil([&] { return gateway().requestsTo(kListPath).size() > before; }));
    // The device filter must not leak into the poll, which asks for page 1 of the processing list
    // without a device type.
    EXPECT_EQ(takeListRequests(), QStringList{"p1 s0"});
}

TEST_F(RecordingListPagingTest, ScrollingNearTheEndLoadsPagesOfTwentyUntilTheLast)
{
    addRecordings(QStringLiteral("m"), 45, 1, QStringLiteral("meeting"));
    auto state = makeState();
    EXPECT_EQ(state->meetings().size(), 20);
    takeListRequests();
    state->handleScroll(241); // not near enough
    EXPECT_TRUE(takeListRequests().isEmpty());
    // Called directly because it returns a task the test can wait for. The 45 recordings come as
    // pages of 20, 20 and 5.
    run(state->loadPage(state->pageId() + 1));
    EXPECT_EQ(state->meetings().size(), 40);
    EXPECT_TRUE(state->hasMore());
    run(state->loadPage(state->pageId() + 1));
    EXPECT_EQ(state->meetings().size(), 45);
    EXPECT_FALSE(state->hasMore());
    EXPECT_EQ(takeListRequests(), (QStringList{"p2 s1", "p3 s1"}));
    // At the very end of the list, hasMore() being false is what stops a fourth request.
    state->handleScroll(0);
    EXPECT_TRUE(takeListRequests().isEmpty()) << "no page after the last";
    EXPECT_EQ(state->meetings().first().meetingId, QStringLiteral("m44"));
    EXPECT_EQ(state->meetings().last().meetingId, QStringLiteral("m0"));
}

TEST_F(RecordingListPagingTest, AFailedFurtherPageKeepsItsNumberForTheRetry)
{
    addRecordings(QStringLiteral("m"), 30, 1, QStringLiteral("meeting"));
    auto state = makeState();
    // Set after the state has started, so the fault meets page 2 and not the first load.
    failNext(kListPath, 500);
    run(state->loadPage(2));
    ASSERT_TRUE(state->loadMoreError());
    // The page number moves on only with a successful answer, so pageId() + 1 asks for page 2
    // again and the retry skips no rows.
    EXPECT_EQ(state->pageId(), 1);
    EXPECT_EQ(state->meetings().size(), 20);
    run(state->loadPage(state->pageId() + 1));
    EXPECT_FALSE(state->loadMoreError());
    EXPECT_EQ(state->meetings().size(), 30);
}

TEST_F(RecordingListPagingTest, TheProcessingFilterPagesTheQueueWithoutRepeats)
{
    addRecordings(QStringLiteral("run"), 25, 0, QStringLiteral("meeting"), QStringLiteral("Transcribing"));
    auto state = makeState();
    // Under every recordings the section holds page 1 only; scrolling pages the transcribed list.
    EXPECT_EQ(state->processingMeetings().size(), 20);
    // The total is the server's count, not the number of rows loaded.
    EXPECT_EQ(state->processingTotal(), 25);
    run(state->selectFilter(RecordingListFilter::processing));
    ASSERT_TRUE(state->processingHasMore());
    // A new meeting arrives at the top, so page 2 starts with a row already shown.
    addRecordings(QStringLiteral("new"), 1, 0, QStringLiteral("meeting"), QStringLiteral("Transcribing"));
    takeListRequests();
    run(state->loadProcessingPage(state->processingPageId() + 1));
    EXPECT_EQ(takeListRequests(), QStringList{"p2 s0"});
    const QStringList shown = ids(state->processingMeetings());
    // Page 1 held run24 to run5. With new0 on top, page 2 brings run5 to run0, six rows of which
    // run5 is already shown. Dropping it leaves 20 + 5 = 25 rows, and new0 itself is not among
    // them.
    EXPECT_EQ(shown.size(), 25);
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 25);
    EXPECT_EQ(shown.last(), QStringLiteral("run0"));
}

TEST_F(RecordingListPagingTest, AFirstPageFailureWithNothingShownBecomesTheListError)
{
    addRecordings(QStringLiteral("m"), 2, 1, QStringLiteral("meeting"));
    // Set before the state starts, so the fault meets the first request of the start, the one for
    // the transcribed list.
    failNext(kListPath, 500);
    auto state = makeState();
    EXPECT_TRUE(state->listError());
    run(state->loadFirstPage());
    EXPECT_FALSE(state->listError());
    EXPECT_EQ(state->meetings().size(), 2);
    // With rows on show, a failed reload keeps them and shows no error.
    failNext(kListPath, 500);
    run(state->refreshMeetingList());
    EXPECT_FALSE(state->listError());
    EXPECT_EQ(state->meetings().size(), 2);
}
