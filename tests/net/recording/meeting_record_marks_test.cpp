// Marking a moment of a running recording against the stand-in meeting service: the request and
// its offset, the one-a-second rule, the 5 s wait for the acknowledgement, refusals and server
// errors, and where the mark shows.

#include "tests/net/recording/record_session_harness.h"

namespace vexo {
namespace {

using test::waitUntil;

// Reads marks from both ends: the hub's log and held offsets show what arrived, the session and
// its prompts show what the user sees.
class RecordMarkTest : public test::RecordSessionFixture
{
protected:
    [[nodiscard]] const QList<MeetingSegment> &segments() const { return session->transcript().segments; }
    // Needs a meeting id, so call it only after a recording has started.
    [[nodiscard]] QList<qint64> marksHeld() { return hub().markOffsets(*session->meetingId()); }
    [[nodiscard]] int markRequests() { return int(hub().requestLog().count(QLatin1String(meeting_ws::reqMark))); }
    bool waitForMarkEnd() { return waitUntil([&] { return !session->markInFlight(); }); }
    [[nodiscard]] int markFailedToasts() const
    {
        // Counts only error toasts with the window's own failure text; a toast with the server's
        // words is left out.
        int count = 0;
        for (const auto &[message, isError] : prompts.toasts)
            count += message.text == MeetingRecordText::markFailed && isError ? 1 : 0;
        return count;
    }
};

TEST_F(RecordMarkTest, AMarkCarriesTheElapsedTimeAndFlagsTheLastSegment)
{
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    // Sets the elapsed time by hand; the mark takes it over as its offset, 61'000 ms here.
    session->onDuration(61'000);
    session->markMoment();
    EXPECT_TRUE(session->markInFlight());
    ASSERT_TRUE(waitForMarkEnd());
    EXPECT_EQ(marksHeld(), QList<qint64>{61'000});
    EXPECT_TRUE(segments().last().isMark);
    EXPECT_TRUE(prompts.toasts.isEmpty());
}

TEST_F(RecordMarkTest, OneMarkAtATimeAndAtMostOneASecond)
{
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    // The hub still receives and logs the request but sends no acknowledgement, which keeps the
    // first mark in flight.
    hub().setAnswerMarks(false);
    session->markMoment();
    session->markMoment(); // still waiting for the first
    flushWire();
    EXPECT_EQ(markRequests(), 1);
    hub().setAnswerMarks(true);
    // Ends the unanswered mark and also passes the one-second rule, so the next tap is accepted.
    clock.advanceBy(MeetingRecordSession::markAckTimeoutMs);
    ASSERT_TRUE(waitForMarkEnd());

    // 999 ms after the last accepted tap nothing is sent; at 1000 ms the next one goes.
    session->markMoment();
    ASSERT_TRUE(waitForMarkEnd());
    EXPECT_EQ(markRequests(), 2);
    clock.advanceBy(MeetingRecordSession::markMinIntervalMs - 1);
    session->markMoment();
    EXPECT_FALSE(session->markInFlight());
    clock.advanceBy(1);
    // Accepted exactly 1000 ms after the last accepted tap. The tap refused at 999 ms did not
    // restart the interval, or this one would be refused too.
    session->markMoment();
    EXPECT_TRUE(session->markInFlight());
    ASSERT_TRUE(waitForMarkEnd());
    EXPECT_EQ(markRequests(), 3);
    // The first mark counts as well: the hub kept it although its acknowledgement was withheld.
    EXPECT_EQ(marksHeld().size(), 3);
}

TEST_F(RecordMarkTest, NoAnswerWithinFiveSecondsEndsTheMarkWithTheFailureToast)
{
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    hub().setAnswerMarks(false);
    session->markMoment();
    flushWire();
    clock.advanceBy(MeetingRecordSession::markAckTimeoutMs - 700);
    MeetingStreamFixture::settle();
    EXPECT_TRUE(session->markInFlight());
    clock.advanceBy(100);
    MeetingStreamFixture::settle();
    EXPECT_FALSE(session->markInFlight());
    EXPECT_EQ(markFailedToasts(), 1);
    EXPECT_FALSE(segments().last().isMark);
}

TEST_F(RecordMarkTest, ARefusalShowsTheServersWordsOrTheOwnText)
{
    struct Case
    {
        const char *name;
        QString serverMessage;
        MeetingRecordMessage toast;
    };
    // The server's text is trimmed before it is shown. If nothing remains, the window's own
    // failure text takes its place.
    const QList<Case> cases{
        {"server words, trimmed", QStringLiteral("  标记过于频繁  "), {MeetingRecordText::none, QStringLiteral("标记过于频繁")}},
        {"blank words", QStringLiteral("   "), {MeetingRecordText::markFailed, {}}},
    };
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    for (const Case &c : cases) {
        prompts.toasts.clear();
        // Without this step the second case would tap within a second of the first, no request
        // would go out and no toast would appear.
        clock.advanceBy(MeetingRecordSession::markMinIntervalMs);
        // One refusal is armed for each case, matching its single tap.
        hub().refuseMarks(1, c.serverMessage);
        session->markMoment();
        ASSERT_TRUE(waitForMarkEnd()) << c.name;
        ASSERT_EQ(prompts.toasts.size(), 1) << c.name;
        EXPECT_EQ(prompts.toasts.first().first, c.toast) << c.name;
        EXPECT_TRUE(prompts.toasts.first().second) << c.name;
        EXPECT_FALSE(segments().last().isMark) << c.name;
    }
    // A refused mark leaves no trace on either side: no flagged segment and no offset at the hub.
    EXPECT_TRUE(marksHeld().isEmpty());
}

TEST_F(RecordMarkTest, OnlyARunningRecordingMarks)
{
    // There is no meeting yet, so the tap must do nothing at all.
    session->markMoment(); // idle
    ASSERT_TRUE(startRecording());
    (void)session->pauseRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    session->markMoment();
    EXPECT_FALSE(session->markInFlight());
    flushWire();
    // Covers both taps, the idle one and the paused one, after the wire has been flushed.
    EXPECT_EQ(markRequests(), 0);
}

TEST_F(RecordMarkTest, AServerErrorEndsAPendingMark)
{
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    hub().setAnswerMarks(false);
    session->markMoment();
    // The error does not mention the mark but still ends it. The clock has not moved since the
    // tap, so the acknowledgement timeout cannot be the cause.
    session->onBackError(BackMeetingErrorData{QStringLiteral("INTERNAL"), QStringLiteral("boom"), std::nullopt});
    EXPECT_FALSE(session->markInFlight());
    // The toast carries the window's own failure text, not the "boom" from the error.
    EXPECT_EQ(markFailedToasts(), 1);
}

} // namespace
} // namespace vexo
