// A server that issues an id again (a stand-in restarted without its state, a server's own fault)
// must not make one meeting's stored audio land in another: a new meeting of the window sets
// aside whatever the store held under its id, and only its own gaps are uploaded into it.

#include "tests/net/recording/record_session_harness.h"

#include <QDir>

namespace vexo {
namespace {

using test::waitUntil;

using MeetingRecordIdReuseTest = test::RecordSessionFixture;

TEST_F(MeetingRecordIdReuseTest, AudioStoredUnderAnIdTheServerIssuesAgainStaysOutOfTheNewMeeting)
{
    // The id the stand-in gives the next meeting, holding an earlier meeting's 64 s gap.
    const QString reused = QStringLiteral("mtg-%1-1").arg(gateway().idTag());
    const QByteArray earlier(int(kMeetingFrameBytes) * 200, 'x');
    ASSERT_TRUE(store->appendSegment(reused, 0, 200 * kMeetingFrameMs, earlier).ok());

    ASSERT_TRUE(startRecording());
    ASSERT_EQ(session->meetingId(), reused);
    capture.feed(10);
    flushWire();
    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] {
        advance(100, 50);
        return session->blockingKind() == MeetingRecordBlockingKind::handoff;
    }));
    EXPECT_EQ(uploadStoredGaps(reused), 0) << "nothing of the earlier meeting is sent";

    const auto report = hub().audioReport(reused);
    EXPECT_EQ(report.endMs, 10 * kMeetingFrameMs);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(report.backfilledFrames, 0);
    EXPECT_TRUE(report.pcm == capture.produced);
    // Kept aside, not lost: a hidden folder that no listing reads.
    EXPECT_TRUE(store->loadAll().isEmpty());
    const QDir aside(store->rootPath() + QStringLiteral("/.set_aside"));
    EXPECT_EQ(aside.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

} // namespace
} // namespace vexo
