// The live stream comes back by itself: while it is down the record session tries again on a
// growing delay, so the user never has to tap retry once the service answers again.

#include "tests/net/recording/record_session_harness.h"

#include <QTemporaryDir>

namespace vexo {
namespace {

using test::waitUntil;

class MeetingRecordRecoveryTest : public test::RecordSessionFixture
{
protected:
    // Moves simulated time until the stream takes frames again, at most `boundMs`.
    bool resumesWithin(qint64 boundMs)
    {
        for (qint64 done = 0; done < boundMs; done += 500) {
            advance(500, 250);
            if (!session->networkOffline() && !session->serviceUnavailable() && client->canSendAudio())
                return true;
        }
        return false;
    }
};

// The service refuses the socket, then takes it again: no tap, no connectivity change; the session
// is back on the same meeting within the bound and new frames are sent live.
TEST_F(MeetingRecordRecoveryTest, ARefusedSocketIsRetriedUntilTheServiceTakesItAgain)
{
    ASSERT_TRUE(startRecording());
    capture.feed(10);
    flushWire();
    const QString meetingId = session->meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());

    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session->serviceUnavailable() || session->networkOffline(); }));
    // Refused for a while: the attempts fail and the delay grows, capped.
    advance(20'000, 250);
    EXPECT_TRUE(session->serviceUnavailable() || session->networkOffline());
    ASSERT_TRUE(session->nextRecoveryRetryMs().has_value());
    EXPECT_GT(*session->nextRecoveryRetryMs(), MeetingRecordSession::recoveryRetryFirstMs);
    EXPECT_LE(*session->nextRecoveryRetryMs(), MeetingRecordSession::recoveryRetryMaxMs);
    capture.feed(5);

    hub().refuseHandshakes(0);
    ASSERT_TRUE(resumesWithin(MeetingRecordSession::recoveryRetryMaxMs + 5'000));
    EXPECT_EQ(session->meetingId(), meetingId);
    EXPECT_FALSE(session->nextRecoveryRetryMs().has_value());
    const int sent = session->sentFrameCount();
    capture.feed(5);
    EXPECT_EQ(session->sentFrameCount(), sent + 5);
}

// The server goes away altogether (no port answers) and comes back with its meetings: the
// reachability probe fails meanwhile, and the session keeps trying until it answers.
TEST_F(MeetingRecordRecoveryTest, AServerThatWentAwayIsFoundAgainWhenItComesBack)
{
    ASSERT_TRUE(startRecording());
    capture.feed(10);
    flushWire();
    const QString meetingId = session->meetingId().value_or(QString());

    networkUsable = false;
    hub().restart();
    ASSERT_TRUE(waitUntil([&] { return session->networkOffline(); }));
    advance(12'000, 250);
    EXPECT_TRUE(session->networkOffline());
    capture.feed(5);

    networkUsable = true;
    ASSERT_TRUE(resumesWithin(MeetingRecordSession::recoveryRetryMaxMs + 5'000));
    EXPECT_EQ(session->meetingId(), meetingId);
    EXPECT_FALSE(session->reconnectFailed());
    const int sent = session->sentFrameCount();
    capture.feed(3);
    EXPECT_EQ(session->sentFrameCount(), sent + 3);
}

// The stand-in goes away mid-recording and a new one starts on its port with the state the first
// kept: with no tap the session finds it, the same meeting goes on and new speech is transcribed
// live again, and once the stored gap is uploaded the server holds the whole recording, without a
// hole or a frame twice.
TEST_F(MeetingRecordRecoveryTest, AStandInRestartedWithItsStateTakesTheMeetingBackWithItsLiveText)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ASSERT_TRUE(keepGatewayStateIn(state.path()));
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments(1));
    flushWire();
    const QString meetingId = session->meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());
    const int fedBefore = capture.next;

    stopGateway();
    ASSERT_TRUE(waitUntil([&] { return session->networkOffline() || session->serviceUnavailable(); }));
    capture.speech = false;
    capture.feed(12); // the gap: kept on disk while nobody listens
    advance(6'000, 250);
    EXPECT_TRUE(session->networkOffline() || session->serviceUnavailable());

    ASSERT_TRUE(restartGateway(state.path()));
    ASSERT_TRUE(resumesWithin(MeetingRecordSession::recoveryRetryMaxMs + 5'000));
    EXPECT_EQ(session->meetingId(), meetingId);
    const qsizetype segments = session->transcript().segments.size();
    ASSERT_TRUE(recordSegments(1)) << "no live text after the restart";
    EXPECT_GT(session->transcript().segments.size(), segments);
    flushWire();

    EXPECT_GT(uploadStoredGaps(meetingId), 0);
    const int fed = capture.next;
    ASSERT_TRUE(waitUntil([&] { return hub().frameCount(meetingId) >= fed; }));
    const auto report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(hub().frameCount(meetingId), fed);
    EXPECT_TRUE(report.pcm == capture.produced) << "the server's audio is not the recording as it was made";
    EXPECT_GT(fed, fedBefore + 12);
}

// A stopped recording plans no further attempts: the window's teardown ends the retries.
TEST_F(MeetingRecordRecoveryTest, TheWindowsTeardownEndsTheRetries)
{
    ASSERT_TRUE(startRecording());
    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session->serviceUnavailable() || session->networkOffline(); }));
    ASSERT_TRUE(session->nextRecoveryRetryMs().has_value());
    QCoro::waitFor(session->prepareWindowExitTeardown());
    const int handshakes = hub().handshakeCount();
    hub().refuseHandshakes(0);
    advance(40'000, 1'000);
    EXPECT_EQ(hub().handshakeCount(), handshakes);
}

} // namespace
} // namespace vexo
