// The recording window's own live session, built from its signed-in context on the private sound
// server: when the stand-in goes away mid-recording and comes back with its state, or refuses the
// socket for a while, the live transcript returns by itself, with no tap.

#include "tests/audio/recording/recording_window_fixture.h"

namespace vexo {
namespace {

using test::waitUntil;

class RecordingWindowRestart : public test::RecordingWindowFixture
{
};

TEST_F(RecordingWindowRestart, TheLiveTranscriptReturnsByItselfWhenTheStandInComesBack)
{
    test::SteppedTonePlayer speech(57u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "no live text before the restart; phase "
                                     << meetingRecordPhaseName(session.phase()).toStdString();
    const QString meetingId = session.meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());

    stopGateway();
    ASSERT_TRUE(waitUntil([&] { return session.networkOffline() || session.serviceUnavailable(); }, 20'000));
    (void)waitUntil([] { return false; }, 3'000); // the service stays away for a while
    ASSERT_TRUE(restartGateway(state.path()));

    // No tap, no retry call: the window's own back-off finds the service again.
    ASSERT_TRUE(waitUntil([&] { return !session.networkOffline() && !session.serviceUnavailable(); },
                          int(MeetingRecordSession::recoveryRetryMaxMs) + 10'000))
        << "the window never reconnected by itself";
    EXPECT_EQ(session.meetingId(), meetingId) << "the same meeting goes on";
    const qsizetype before = segments();
    EXPECT_TRUE(waitUntil([&] { return segments() > before; }, 20'000)) << "no live text after the restart";
}

// The service refuses the socket for a while, then takes it again: the window's own retries get
// through once it does, and live text follows, with no tap.
TEST_F(RecordingWindowRestart, ARefusedSocketIsTakenAgainByItselfOnceTheServiceAllowsIt)
{
    test::SteppedTonePlayer speech(64u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "phase " << meetingRecordPhaseName(session.phase()).toStdString();
    const QString meetingId = session.meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());

    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session.networkOffline() || session.serviceUnavailable(); }, 20'000));
    const int refusedFrom = hub().handshakeCount();
    ASSERT_TRUE(waitUntil([&] { return hub().handshakeCount() > refusedFrom; }, 15'000)) << "no retry while refused";
    EXPECT_TRUE(session.networkOffline() || session.serviceUnavailable());

    hub().refuseHandshakes(0);
    ASSERT_TRUE(waitUntil([&] { return !session.networkOffline() && !session.serviceUnavailable(); },
                          int(MeetingRecordSession::recoveryRetryMaxMs) + 10'000))
        << "the window never took the socket again by itself";
    EXPECT_EQ(session.meetingId(), meetingId);
    const qsizetype before = segments();
    EXPECT_TRUE(waitUntil([&] { return segments() > before; }, 20'000)) << "no live text after the refusals";
}

} // namespace
} // namespace vexo
