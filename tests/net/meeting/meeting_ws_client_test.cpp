/*
 * Checks the meeting WebSocket client against a test hub over real sockets, while heartbeats,
 * watchdog and reconnect delays run on a clock the tests move by hand. Audio frames are offered
 * with their position in the recording, and the client must account for each one: sent, held until
 * the meeting opens, unsent, or handed back through the listener when the server lacks it. After a
 * lost connection it first probes with the oldest unconfirmed frame to learn what the server
 * holds, then resumes the stream at the next frame. Because clock and sockets move separately,
 * tests advance the clock and then wait for the hub or client to catch up.
 */
#include "tests/net/meeting/meeting_stream_harness.h"

#include <QUrlQuery>

namespace vexo {
namespace {

using test::waitUntil;

// Makes a frame that can be told from the others. The fill byte repeats every 128 frames, so the
// full index is also written over the first bytes: frames 0 and 128 have the same fill but differ
// there.
QByteArray frame(int index)
{
    QByteArray pcm(int(kMeetingFrameBytes), char(index & 0x7f));
    std::memcpy(pcm.data(), &index, sizeof index);
    return pcm;
}

// Turns a frame's index into its start in the recording. With 320 ms frames, at(6) is 1,920 ms.
qint64 at(int frame)
{
    return frame * kMeetingFrameMs;
}

// A frame at speech level, so the stand-in answers with transcript events.
QByteArray loudWsClientFrame(int index)
{
    QByteArray pcm(int(kMeetingFrameBytes), char(0x30));
    // The index still goes in front, so loud frames stay distinct although their fill is the same.
    std::memcpy(pcm.data(), &index, sizeof index);
    return pcm;
}

class MeetingWsClientTest : public test::MeetingStreamFixture
{
protected:
    int countRequests(const char *name) const
    {
        // The const_cast is needed because hub() is not callable on a const fixture; only the log
        // is read.
        return int(const_cast<MeetingWsClientTest *>(this)->hub().requestLog().count(QLatin1String(name)));
    }
    // Frames [from, to) go out on a route gone dead; the watchdog cuts it, the route comes back
    // and the client resumes by itself.
    void sendIntoSilenceAndRecover(int from, int to)
    {
        hub().setSilent(true);
        // The frames still count as sent, because from the client's side the socket looks open
        // until the watchdog acts.
        for (int i = from; i < to; ++i)
            EXPECT_EQ(client->offerAudioFrame(at(i), frame(i)), MeetingAudioOffer::sent);
        // Moves in steps of one second until the watchdog ends the connected state, so the helper
        // does not depend on the exact moment of the cut.
        while (client->state() == MeetingWsConnectionState::connected)
            advance(1'000);
        hub().setSilent(false);
        // Three seconds is the first reconnect delay, so this sets off exactly that attempt.
        advance(3'000);
        ASSERT_TRUE(waitUntil([&] { return client->canSendAudio(); }));
    }
};

TEST_F(MeetingWsClientTest, OpensANewMeetingWithDeviceHeader)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    ASSERT_EQ(listener.meetingIds.size(), 1);
    EXPECT_EQ(client->state(), MeetingWsConnectionState::connected);
    // The device id travels twice, as a header and as a query item, and both must agree.
    EXPECT_EQ(hub().acceptedHeaders().value(0).value("x-device-id"), QByteArray("desktop-u-42"));
    const QUrlQuery query(hub().acceptedUrls().value(0));
    EXPECT_EQ(query.queryItemValue("deviceId"), QStringLiteral("desktop-u-42"));
    // Without a meetingId the server opens a new meeting; a resume carries one.
    EXPECT_FALSE(query.hasQueryItem("meetingId"));
    EXPECT_EQ(listener.states, (QList{MeetingWsConnectionState::connecting, MeetingWsConnectionState::connected}));
}

TEST_F(MeetingWsClientTest, HeartbeatEveryFiveSeconds)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    // Stops one millisecond short of the interval, so the single millisecond added below must be
    // what triggers the first heartbeat.
    clock.advanceBy(4'999);
    settle(10);
    EXPECT_EQ(countRequests("REQ_HEARTBEAT"), 0);
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return countRequests("REQ_HEARTBEAT") == 1; }));
    // Ten more seconds bring the beats due at 10 and 15 seconds, which makes three in all.
    advance(10'000);
    EXPECT_EQ(countRequests("REQ_HEARTBEAT"), 3);
    EXPECT_TRUE(listener.errors.isEmpty());
}

TEST_F(MeetingWsClientTest, WatchdogCutsASilentConnectionWithinFifteenToTwentySeconds)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    hub().setSilent(true);
    const qint64 silentFrom = clock.nowMs();
    // Small steps keep the measured time of the cut close to the real one, and the 30-second bound
    // ends the loop if the watchdog does not act.
    while (listener.errors.isEmpty() && clock.nowMs() - silentFrom < 30'000)
        advance(500);
    ASSERT_EQ(listener.errors.size(), 1);
    const qint64 cutAfter = clock.nowMs() - silentFrom;
    EXPECT_GE(cutAfter, 15'000);
    EXPECT_LE(cutAfter, 20'000);
    EXPECT_EQ(listener.errors[0].kind, MeetingWsError::Kind::watchdog);
    EXPECT_TRUE(listener.errors[0].message.startsWith("WebSocket inbound watchdog timeout: 1")) << listener.errors[0].message.toStdString();
    EXPECT_EQ(client->state(), MeetingWsConnectionState::error);
    // The cut has already scheduled a reconnect with the first delay.
    EXPECT_EQ(client->pendingReconnectDelayMs(), 3'000);
}

TEST_F(MeetingWsClientTest, BackOffDoublesToTwoMinutesAndResetsAfterAnOpen)
{
    hub().refuseHandshakes(503);
    (void)client->connect();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::error; }));
    QList<qint64> delays;
    // Each round reads the delay now pending, moves the clock by exactly that much and expects one
    // more refused handshake. The delays double from 3 seconds up to 96; the next would be 192 and
    // is held at 120.
    for (int attempt = 0; attempt < 8; ++attempt) {
        ASSERT_TRUE(client->pendingReconnectDelayMs());
        const qint64 delay = *client->pendingReconnectDelayMs();
        delays.append(delay / 1000);
        const int before = hub().handshakeCount();
        clock.advanceBy(delay);
        // Both conditions are needed: the state is already error before the attempt, so only the
        // handshake count shows that a new one took place.
        ASSERT_TRUE(waitUntil([&] {
            return hub().handshakeCount() == before + 1 && client->state() == MeetingWsConnectionState::error;
        }));
    }
    EXPECT_EQ(delays, (QList<qint64>{3, 6, 12, 24, 48, 96, 120, 120}));
    ASSERT_EQ(listener.errors.last().kind, MeetingWsError::Kind::connect);
    EXPECT_EQ(describeWebSocketConnectFailure(*listener.errors.last().connectError).toLogLine(),
              QStringLiteral("kind=service httpStatus=503"));

    // Zero lifts the refusal, so the next attempt opens.
    hub().refuseHandshakes(0);
    clock.advanceBy(*client->pendingReconnectDelayMs());
    ASSERT_TRUE(waitUntil([&] { return client->canSendAudio(); }));
    EXPECT_EQ(client->reconnectAttempt(), 0);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::error; }));
    // The successful open reset the count, so this loss waits 3 seconds again and not 120.
    EXPECT_EQ(client->pendingReconnectDelayMs(), 3'000);
}

TEST_F(MeetingWsClientTest, OwnReconnectResumesTheSameMeetingAtTheNextFrame)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client->offerAudioFrame(i * kMeetingFrameMs, frame(i)), MeetingAudioOffer::sent);
    // All five frames must have reached the hub before the drop, or some of them would be handed
    // back later.
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(listener.meetingIds[0]).liveFrames == 5; }));
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::error; }));
    // With no connection the frame is neither sent nor kept by the client; it stays with the
    // caller.
    EXPECT_EQ(client->offerAudioFrame(5 * kMeetingFrameMs, frame(5)), MeetingAudioOffer::unsent);
    clock.advanceBy(3'000);
    ASSERT_TRUE(waitUntil([&] { return client->canSendAudio(); }));
    // First a resume at the oldest frame not known to be saved, which the server refuses with
    // what it holds; then the stream proper at the next frame.
    ASSERT_EQ(hub().acceptedUrls().size(), 3);
    const QUrlQuery probe(hub().acceptedUrls().value(1));
    EXPECT_EQ(probe.queryItemValue("meetingId"), listener.meetingIds[0]);
    // The server has confirmed nothing so far, so the oldest frame in doubt is frame 0.
    EXPECT_EQ(probe.queryItemValue("clientRecordElapsedMs"), QStringLiteral("0"));
    const QUrlQuery query(hub().acceptedUrls().value(2));
    EXPECT_EQ(query.queryItemValue("meetingId"), listener.meetingIds[0]);
    // The stream goes on at frame 6, although frame 5 was not sent, because the recording has
    // moved past it.
    EXPECT_EQ(query.queryItemValue("clientRecordElapsedMs"), QString::number(6 * kMeetingFrameMs));
    ASSERT_EQ(listener.meetingIds.size(), 2);
    EXPECT_EQ(listener.meetingIds[1], listener.meetingIds[0]);
    // The refusal answered the client's own question; the owner never sees it.
    EXPECT_TRUE(listener.backErrors.isEmpty());
    // The five frames the server holds are settled by its saved position, not handed back.
    EXPECT_TRUE(listener.returned.isEmpty());
    EXPECT_EQ(client->unconfirmedFrameCount(), 0);
    EXPECT_EQ(client->offerAudioFrame(6 * kMeetingFrameMs, frame(6)), MeetingAudioOffer::sent);
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(listener.meetingIds[0]).liveFrames == 6; }));
    const auto report = hub().audioReport(listener.meetingIds[0]);
    // The refused frame 5 is the only gap, from 1,600 to 1,920 ms.
    EXPECT_EQ(report.holes, (QList<QPair<qint64, qint64>>{{5 * kMeetingFrameMs, 6 * kMeetingFrameMs}}));
}

TEST_F(MeetingWsClientTest, FramesLostInASilentSocketComeBackAfterResume)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    const QString meeting = listener.meetingIds[0];
    int next = 0;
    for (; next < 10; ++next)
        client->offerAudioFrame(next * kMeetingFrameMs, frame(next));
    // The first ten frames are known to be at the hub before it goes silent, so only frames 10 to
    // 15 can be lost.
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == 10; }));
    ASSERT_NO_FATAL_FAILURE(sendIntoSilenceAndRecover(next, 16));
    ASSERT_EQ(listener.returned.size(), 1);
    EXPECT_EQ(listener.returned[0].meetingId, meeting);
    // The run starts at the first frame the server lacks, 3,200 ms, and not at the oldest one the
    // client had unconfirmed.
    EXPECT_EQ(listener.returned[0].startMs(), 10 * kMeetingFrameMs);
    EXPECT_EQ(listener.returned[0].frames.size(), 6);
    EXPECT_EQ(listener.returned[0].frames[5].pcm, frame(15));
}

TEST_F(MeetingWsClientTest, FramesOfferedWhileOpeningAreHeldAndSentInOrder)
{
    // The late acknowledgement widens the gap between an open socket and an open meeting; frames
    // offered in that gap are held.
    hub().setAckDelayMs(80);
    (void)client->connect();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::connected; }));
    EXPECT_EQ(client->offerAudioFrame(0, frame(0)), MeetingAudioOffer::held);
    EXPECT_EQ(client->offerAudioFrame(kMeetingFrameMs, frame(1)), MeetingAudioOffer::held);
    client->sendMeetingTranslate(true, QStringLiteral("en"));
    client->sendRealtimeInterpret(true);
    client->sendPause();
    ASSERT_TRUE(waitUntil([&] { return client->canSendAudio(); }));
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(listener.meetingIds[0]).liveFrames == 2; }));
    EXPECT_EQ(hub().audioReport(listener.meetingIds[0]).pcm, frame(0) + frame(1));
    // Of the three controls given before the meeting opened, the pause reaches the server and the
    // two switches do not.
    EXPECT_EQ(countRequests("REQ_MEETING_PAUSE"), 1);
    EXPECT_EQ(countRequests("REQ_MEETING_TRANSLATE"), 0);
    EXPECT_EQ(countRequests("REQ_MEETING_REALTIME_INTERPRET"), 0);
}

TEST_F(MeetingWsClientTest, StopAcknowledgementConfirmsSentAudio)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    for (int i = 0; i < 3; ++i)
        client->offerAudioFrame(i * kMeetingFrameMs, frame(i));
    // Arrival at the hub is not enough: frames stay unconfirmed until the server says what it has
    // saved, here by acknowledging the stop.
    EXPECT_EQ(client->unconfirmedFrameCount(), 3);
    client->sendStop(1);
    ASSERT_TRUE(waitUntil([&] { return listener.stopAcks == 1; }));
    EXPECT_EQ(client->unconfirmedFrameCount(), 0);
}

TEST_F(MeetingWsClientTest, ResumeBehindServerIsRefusedWithSavedPosition)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    const QString meeting = listener.meetingIds[0];
    for (int i = 0; i < 4; ++i)
        client->offerAudioFrame(i * kMeetingFrameMs, frame(i));
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == 4; }));
    // The condition is never true, so this is just a short pause that lets pending events run.
    waitUntil([] { return false; }, 20);
    auto other = std::make_unique<MeetingWsClient>(
        MeetingWsClientDeps{&env, &clock, [this] { return baseUrl(); }, [] { return MeetingWsUser{true, "u-42"}; }});
    // The second client gets its own listener, so the first client's events cannot be mistaken for
    // its own.
    test::RecordingListener otherListener;
    other->setListener(&otherListener);
    // Resumes at frame 1 (320 ms) although the server holds four frames (1,280 ms), so the client
    // is behind and is refused with the saved position.
    other->setResumeContext(meeting, kMeetingFrameMs);
    (void)other->connect(false);
    ASSERT_TRUE(waitUntil([&] { return !otherListener.backErrors.isEmpty(); }));
    EXPECT_TRUE(otherListener.backErrors[0].isResumeClientBehindServer());
    EXPECT_EQ(otherListener.backErrors[0].serverSavedAudioMs, 4 * kMeetingFrameMs);
}

TEST_F(MeetingWsClientTest, OwnerCloseAndDisposeReportClosed)
{
    (void)client->disconnect();
    EXPECT_EQ(client->state(), MeetingWsConnectionState::closed);
    // Closing a client that was not connected still reports closed, and reports it once.
    EXPECT_EQ(listener.states, QList{MeetingWsConnectionState::closed});

    ASSERT_TRUE(connectAndWaitForMeeting());
    client->offerAudioFrame(0, frame(0));
    client->dispose();
    EXPECT_EQ(client->state(), MeetingWsConnectionState::closed);
    // Unconfirmed audio is never dropped silently.
    ASSERT_EQ(listener.returned.size(), 1);
    EXPECT_EQ(listener.returned[0].frames.size(), 1);
    // Far longer than the first reconnect delay; the handshake count below shows that a disposed
    // client does not come back.
    advance(10'000);
    EXPECT_EQ(client->state(), MeetingWsConnectionState::closed);
    EXPECT_EQ(hub().handshakeCount(), 1);
}

// The parameter says whether the hub answers heartbeats.
class HealthySocket : public MeetingWsClientTest, public ::testing::WithParamInterface<bool>
{
};

// Ten minutes of audio over one healthy connection, its heartbeats answered (with no fields) or
// left unanswered while transcript events keep the connection alive.
TEST_P(HealthySocket, IsNeverCutAndHandsNothingBack)
{
    hub().setAnswerHeartbeats(GetParam());
    ASSERT_TRUE(connectAndWaitForMeeting());
    const QString meeting = listener.meetingIds[0];
    // 1,875 frames of 320 ms make 600 seconds.
    constexpr int frames = 1875;
    for (int i = 0; i < frames; ++i) {
        clock.advanceBy(kMeetingFrameMs);
        // Real events are given time on every fourth frame only, which keeps ten simulated minutes
        // short.
        settle(i % 4 == 0 ? 1 : 0);
        ASSERT_EQ(client->offerAudioFrame(at(i), loudWsClientFrame(i)), MeetingAudioOffer::sent) << "frame " << i;
        // Simulated time must not outrun the real sockets: a loaded machine would otherwise turn a
        // healthy connection into a silent one.
        if (i % 4 == 3) {
            // Frame i has index i, so i + 1 frames must have arrived by now.
            ASSERT_TRUE(waitUntil([&] { return hub().frameCount(meeting) >= i + 1; })) << "frame " << i;
        }
    }
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == frames; }));
    EXPECT_TRUE(listener.errors.isEmpty());
    EXPECT_EQ(hub().handshakeCount(), 1);
    EXPECT_TRUE(listener.returned.isEmpty());
    // The client may keep some frames unconfirmed while streaming, but not more than the ledger's
    // limit.
    EXPECT_LE(client->unconfirmedFrameCount(), MeetingAudioLedger::maxUnsettledFrames);
    client->sendStop(1);
    ASSERT_TRUE(waitUntil([&] { return listener.stopAcks == 1; }));
    EXPECT_EQ(client->unconfirmedFrameCount(), 0);
    // Once the stop is acknowledged there is nothing left to take over.
    EXPECT_TRUE(client->takeUnconfirmedAudio().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Heartbeats, HealthySocket, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "answered" : "unanswered"; });

TEST_F(MeetingWsClientTest, DroppedSocketHandsBackNothingTheServerHolds)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    const QString meeting = listener.meetingIds[0];
    constexpr int frames = 45; // 14.4 s: heartbeats went out and were answered meanwhile
    for (int i = 0; i < frames; ++i) {
        clock.advanceBy(kMeetingFrameMs);
        settle(1);
        ASSERT_EQ(client->offerAudioFrame(at(i), loudWsClientFrame(i)), MeetingAudioOffer::sent);
    }
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == frames; }));
    // Proves that the run really included heartbeats, so the resume below starts from a connection
    // that had them.
    ASSERT_GE(countRequests("REQ_HEARTBEAT"), 2);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::error; }));
    advance(3'000);
    ASSERT_TRUE(waitUntil([&] { return client->canSendAudio(); }));
    // Everything had arrived before the drop, so the resume must settle all 45 frames and not send
    // any of them twice.
    EXPECT_TRUE(listener.returned.isEmpty()) << listener.returned.size() << " runs handed back";
    EXPECT_EQ(client->unconfirmedFrameCount(), 0);
    EXPECT_EQ(client->offerAudioFrame(at(frames), loudWsClientFrame(frames)), MeetingAudioOffer::sent);
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == frames + 1; }));
    const auto report = hub().audioReport(meeting);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.duplicates, 0);
}

TEST_F(MeetingWsClientTest, ServerHoldingNoneOfTheUnsettledFramesGetsThemAllBack)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    const QString meeting = listener.meetingIds[0];
    // The silence begins with the first frame, so the server holds no audio and accepts the probe
    // at position 0 instead of refusing it.
    ASSERT_NO_FATAL_FAILURE(sendIntoSilenceAndRecover(0, 6));
    ASSERT_EQ(listener.returned.size(), 1);
    EXPECT_EQ(listener.returned[0].meetingId, meeting);
    EXPECT_EQ(listener.returned[0].startMs(), 0);
    ASSERT_EQ(listener.returned[0].frames.size(), 6);
    EXPECT_EQ(listener.returned[0].frames[5].pcm, frame(5));
    // The accepted probe is not reported; the stream proper resumes after the sent frames.
    EXPECT_EQ(listener.meetingIds.size(), 2);
    EXPECT_EQ(QUrlQuery(hub().acceptedUrls().last()).queryItemValue("clientRecordElapsedMs"), QString::number(at(6)));
    EXPECT_EQ(client->offerAudioFrame(at(6), frame(6)), MeetingAudioOffer::sent);
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == 1; }));
    // Handed-back frames are not sent again by the client, so the first six remain a gap from 0 to
    // 1,920 ms.
    EXPECT_EQ(hub().audioReport(meeting).holes, (QList<QPair<qint64, qint64>>{{0, at(6)}}));
}

TEST_F(MeetingWsClientTest, FramesOfALostConnectionAreAtRiskUntilTheResumeTellsWhatTheServerHolds)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    const QString meeting = listener.meetingIds[0];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(client->offerAudioFrame(at(i), frame(i)), MeetingAudioOffer::sent);
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == 4; }));
    EXPECT_TRUE(listener.atRisk.isEmpty()) << "a live connection puts nothing at risk";

    // Two frames lost on the way, then the route is cut; the first reconnect is refused.
    hub().setSilent(true);
    for (int i = 4; i < 6; ++i)
        ASSERT_EQ(client->offerAudioFrame(at(i), frame(i)), MeetingAudioOffer::sent);
    // Gives the two frames time to leave and be swallowed while the hub is still silent.
    settle(20);
    // Only one handshake is refused, so the client needs two reconnects, and the frames stay in
    // doubt across the failed one.
    hub().refuseHandshakes(503, 1);
    hub().setSilent(false);
    // The clock has not moved, so it is the cut itself that the client notices here and not the
    // watchdog.
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::error; }));
    // At once, before any resume: every frame the server may lack, with its audio.
    ASSERT_EQ(listener.atRisk.size(), 1);
    EXPECT_EQ(listener.atRisk[0].meetingId, meeting);
    // The run starts at frame 0 even though the hub has the first four, because the client has not
    // been told so yet.
    EXPECT_EQ(listener.atRisk[0].startMs(), 0);
    ASSERT_EQ(listener.atRisk[0].frames.size(), 6);
    EXPECT_EQ(listener.atRisk[0].frames[5].pcm, frame(5));
    EXPECT_TRUE(listener.returned.isEmpty());
    EXPECT_EQ(client->unconfirmedFrameCount(), 6) << "the resume still needs them";

    advance(3'000);
    // Two handshakes are the first open and the refused one. Waiting for the count matters, since
    // the state is error both before and after the attempt.
    ASSERT_TRUE(waitUntil([&] { return hub().handshakeCount() == 2 && client->state() == MeetingWsConnectionState::error; }));
    // The second delay is doubled to 6 seconds.
    advance(6'000);
    ASSERT_TRUE(waitUntil([&] { return client->canSendAudio(); }));
    EXPECT_EQ(listener.atRisk.size(), 1) << "each frame is at risk once";
    // The resume splits them: the server holds the first four, lacks the last two.
    EXPECT_EQ(listener.heldByServer, (QList<MeetingAudioSpan>{{meeting, 0, at(4)}}));
    ASSERT_EQ(listener.returned.size(), 1);
    EXPECT_EQ(listener.returned[0].startMs(), at(4));
    EXPECT_EQ(listener.returned[0].frames.size(), 2);
    EXPECT_EQ(client->unconfirmedFrameCount(), 0);
}

TEST_F(MeetingWsClientTest, FramesOfferedDuringTheProbeOpenTheStreamProper)
{
    ASSERT_TRUE(connectAndWaitForMeeting());
    const QString meeting = listener.meetingIds[0];
    for (int i = 0; i < 3; ++i)
        client->offerAudioFrame(at(i), frame(i));
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == 3; }));
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::error; }));
    hub().setAckDelayMs(200); // answers to the resumes come late
    clock.advanceBy(3'000);
    // The socket is open but the resume is not yet answered, so canSendAudio() is still false and
    // the loop below can offer frames during the probe.
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::connected; }));
    int next = 3;
    while (!client->canSendAudio() && next < 40) {
        // During the probe and the reopening that follows it, a frame may be held or sent, but
        // must not be turned away. The bound of 40 ends the loop if the stream does not open.
        EXPECT_NE(client->offerAudioFrame(at(next), frame(next)), MeetingAudioOffer::unsent) << "frame " << next;
        ++next;
        settle(20);
    }
    ASSERT_TRUE(client->canSendAudio());
    // Counts the three frames from before the drop plus those offered in the loop. With no gap and
    // no duplicate, the held frames joined on exactly at frame 3.
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meeting).liveFrames == next; }));
    const auto report = hub().audioReport(meeting);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_TRUE(listener.returned.isEmpty());
}

} // namespace
} // namespace vexo
