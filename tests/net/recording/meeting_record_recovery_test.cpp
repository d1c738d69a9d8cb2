// The live stream comes back by itself: while it is down the record session tries again on a
// growing delay, so the user never has to tap retry once the service answers again.

#include "tests/net/recording/record_session_harness.h"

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
