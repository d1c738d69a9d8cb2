// Every frame the recorder delivers reaches the meeting once, at its own position, through
// drops, reconnects run by resume and stop, and a disk that refuses writes.

#include "tests/net/recording/record_session_harness.h"
#include "tests/support/file_size_cap.h"

namespace vexo {
namespace {

using test::waitUntil;

class MeetingRecordFrameKeeping : public test::RecordSessionFixture
{
protected:
    void dropAndWait()
    {
        hub().dropAll();
        // Either flag marks the loss, and which one is set is left open. Frames fed after this
        // point belong to the disruption.
        ASSERT_TRUE(waitUntil([&] { return session->networkOffline() || session->serviceUnavailable(); }));
    }
    void stopAndSave()
    {
        // The answer is queued before the stop asks for it.
        prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
        (void)session->confirmStop();
        // Each poll also moves the simulated clock by 100 ms, so timers inside the stop can run
        // out while the real network traffic proceeds.
        ASSERT_TRUE(waitUntil([&] {
            clock.advanceBy(100);
            return session->blockingKind() == MeetingRecordBlockingKind::handoff;
        }, 20'000));
    }
    // backfilled is the number of frames that must have come through the upload of stored gaps;
    // the rest must have arrived live.
    void expectServerHoldsEverything(int backfilled)
    {
        ASSERT_TRUE(session->meetingId());
        // Gaps are uploaded only for a meeting the session has flushed; a recording without a gap
        // skips this.
        if (flushedMeetings.contains(*session->meetingId())) {
            EXPECT_GE(uploadStoredGaps(*session->meetingId()), 0);
        }
        EXPECT_EQ(hub().meetingIds(), QStringList{*session->meetingId()});
        const auto report = hub().audioReport(*session->meetingId());
        EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
        EXPECT_EQ(report.duplicates, 0);
        EXPECT_EQ(report.backfilledFrames, backfilled);
        // The end follows from the number of frames fed: 5 + 4 + 3 + 5 in the first test gives 17
        // frame lengths.
        EXPECT_EQ(report.endMs, qint64(capture.next) * kMeetingFrameMs);
        EXPECT_TRUE(report.pcm == capture.produced);
    }
};

TEST_F(MeetingRecordFrameKeeping, FramesCapturedWhileTheReconnectRunsGoLiveAtTheirPlace)
{
    ASSERT_TRUE(startRecording());
    capture.feed(5);
    flushWire();
    dropAndWait();
    capture.feed(4); // the gap: a few seconds, stored like a long one
    EXPECT_TRUE(session->gaps().isGapOpen());
    (void)session->recoverRealtime();
    // These three frames are held and sent live once the stream is ready, so they do not count as
    // backfilled.
    capture.feed(3); // the connection is opening
    ASSERT_TRUE(waitUntil([&] { return client->canSendAudio() && !session->serviceUnavailable() && !session->networkOffline(); }));
    EXPECT_FALSE(session->gaps().isGapOpen());
    capture.feed(5);
    flushWire();
    stopAndSave();
    EXPECT_EQ(flushedMeetings, QStringList{*session->meetingId()});
    // Only the four frames fed before the reconnect started went through the store.
    expectServerHoldsEverything(4);
}

TEST_F(MeetingRecordFrameKeeping, AResumeThatReconnectsEndsTheDisruption)
{
    ASSERT_TRUE(startRecording());
    capture.feed(4);
    (void)session->pauseRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    flushWire();
    // The drop happens while paused, when no frame is captured, so there is nothing to backfill
    // later.
    dropAndWait();
    (void)session->resumeRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }));
    EXPECT_FALSE(session->networkOffline());
    EXPECT_FALSE(session->serviceUnavailable());
    const int sentBefore = session->sentFrameCount();
    capture.feed(6);
    // Straight to the stream, not into a gap.
    EXPECT_EQ(session->sentFrameCount(), sentBefore + 6);
    EXPECT_FALSE(session->gaps().isGapOpen());
    flushWire();
    stopAndSave();
    expectServerHoldsEverything(0);
}

TEST_F(MeetingRecordFrameKeeping, AStopThatReconnectsStoresAndUploadsTheGap)
{
    ASSERT_TRUE(startRecording());
    capture.feed(3);
    flushWire();
    dropAndWait();
    capture.feed(7);
    stopAndSave();
    EXPECT_FALSE(session->networkOffline() || session->serviceUnavailable());
    // Three frames went live and seven were stored, although the connection came back only because
    // of the stop.
    expectServerHoldsEverything(7);
    EXPECT_TRUE(store->loadAll().isEmpty());
}

TEST_F(MeetingRecordFrameKeeping, AFullDiskNeverLeavesTheStopSaving)
{
    ASSERT_TRUE(startRecording());
    capture.feed(3);
    flushWire();
    dropAndWait();
    {
        // Files may not grow past one frame's bytes, so the six frames below do not fit. The cap
        // lasts to the end of this block and is lifted before the retry.
        test::FileSizeCap full(kMeetingFrameBytes);
        capture.feed(6);
        stopAndSave();
        EXPECT_FALSE(session->saving());
        EXPECT_FALSE(session->closeVetoed());
        // Refused audio may wait in memory or partly in the store, so the two are added up and
        // only a loss of both fails.
        EXPECT_GT(session->gaps().unstored() + int(store->loadAll().size()), 0) << "the refused bytes are kept";
    }
    // Space again: the kept audio is filed and can go up.
    EXPECT_EQ(session->retryKeptAudio(), 0);
    expectServerHoldsEverything(6);
}

} // namespace
} // namespace vexo
