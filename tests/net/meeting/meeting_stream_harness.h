/*
 * Runs a meeting websocket client over real local sockets while its timers follow a simulated
 * clock. Time passes for the client only through advance(), and network traffic is delivered by
 * running the event loop in settle(), so a test has to interleave the two. The client reports to a
 * listener that records each callback for later checks. It works on the fixture's environment,
 * clock and listener, which therefore have to outlive it.
 */
#pragma once

#include "mock/manual_clock.h"
#include "services/meeting/meeting_ws_client.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QCoreApplication>
#include <QThread>

namespace vexo::test {

// Records what the client reports.
class RecordingListener : public MeetingWsListener
{
public:
    QStringList meetingIds;
    QList<MeetingWsConnectionState> states;
    QList<MeetingWsError> errors;
    QList<MeetingReturnedAudio> returned;
    QList<BackMeetingErrorData> backErrors;
    QList<MeetingReturnedAudio> atRisk;
    QList<MeetingAudioSpan> heldByServer;
    int stopAcks = 0;
    int segments = 0;
    // When set, this takes the returned audio in place of the returned list, which then stays
    // empty.
    std::function<void(const MeetingReturnedAudio &)> onReturned;

    void onMeetingId(const BackMeetingIdData &d) override { meetingIds.append(d.meetingId); }
    void onConnectionStateChanged(MeetingWsConnectionState s) override { states.append(s); }
    void onError(const MeetingWsError &e) override { errors.append(e); }
    void onStopAck(const BackMeetingStopAckData &) override { ++stopAcks; }
    void onSegmentComplete(const BackMeetingSegmentCompleteData &) override { ++segments; }
    void onBackError(const BackMeetingErrorData &e) override { backErrors.append(e); }
    void onAudioAtRisk(const MeetingReturnedAudio &a) override { atRisk.append(a); }
    void onAudioHeldByServer(const MeetingAudioSpan &span) override { heldByServer.append(span); }
    void onAudioReturned(const MeetingReturnedAudio &a) override
    {
        if (onReturned)
            onReturned(a);
        else
            returned.append(a);
    }
};

// A client on simulated time against the in-process stand-in gateway.
class MeetingStreamFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        env.userToken = issueToken(env.userId);
        // The address and the user are callbacks, so the client sees the fixture's values at the
        // time it asks, not those at construction.
        client = std::make_unique<MeetingWsClient>(
            MeetingWsClientDeps{&env, &clock, [this] { return baseUrl(); },
                                [this] { return MeetingWsUser{true, userId}; }},
            std::nullopt, std::nullopt);
        client->setListener(&listener);
    }
    void TearDown() override
    {
        // The client goes first, while the gateway it may still be connected to exists.
        client.reset();
        GatewayFixture::TearDown();
    }

    gateway::MeetingStreamHub &hub() { return *gateway().findChild<gateway::MeetingStreamHub *>(); }

    // Lets real sockets deliver what is in flight without moving simulated time.
    static void settle(int realMs = 3)
    {
        // Several passes, because handling one event can post another, such as a reply to a
        // message just read.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The condition never holds, so this simply waits the given real time.
        if (realMs > 0)
            waitUntil([] { return false; }, realMs);
    }
    // Moves simulated time in steps, letting the sockets work between them.
    void advance(qint64 ms, qint64 step = 500)
    {
        // The last step is cut to fit: 1200 ms in steps of 500 moves the clock by 500, 500 and
        // 200.
        for (qint64 done = 0; done < ms; done += step) {
            clock.advanceBy(qMin(step, ms - done));
            settle();
        }
    }
    bool connectAndWaitForMeeting()
    {
        (void)client->connect();
        // Waits in real time only, so it suits connections that need no simulated timer to fire.
        return waitUntil([&] { return client->canSendAudio(); });
    }

    TestConnectEnvironment env;
    ManualClock clock;
    RecordingListener listener;
    std::optional<QString> userId = QStringLiteral("u-42");
    std::unique_ptr<MeetingWsClient> client;
};

} // namespace vexo::test
