#include "mock/manual_clock.h"
#include "network/sse_frame_parser.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_channel.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/push_state.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace vexo;
using vexo::test::waitUntil;

class SilentPushChannelTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        userId = QStringLiteral("10001");
        // The stale-token test revokes with this same user and number, so the two must stay in
        // step.
        userToken = gateway().areaState<gateway::AccountState>().issueToken(userId, 5);
        http().refreshHeaderCache();
        channel = std::make_unique<SilentPushChannel>(http(), dispatcher, clock);
        QObject::connect(channel.get(), &SilentPushChannel::connected, [this] { ++connects; });
        QObject::connect(channel.get(), &SilentPushChannel::disconnected,
                         [this](const QString &reason) { reasons << reason; });
    }
    void TearDown() override
    {
        // The channel was built on http(), so it has to go before the base fixture is torn down.
        channel.reset();
        HttpManagerFixture::TearDown();
    }

    gateway::PushState &push() { return gateway().areaState<gateway::PushState>(); }
    // Lets bytes already sent reach the channel.
    static void settle() { waitUntil([] { return false; }, 200); }
    // Both ends must agree: the gateway may count a stream before the client has noticed it, and
    // the client alone does not show how many streams are open.
    bool waitOpen(int count) { return waitUntil([&] { return push().openCount() == count && channel->isConnected(); }); }

    ManualClock clock;
    SilentPushBus bus;
    // Holds on to bus, so it is declared after it. The channel, built on the dispatcher and the
    // clock, is declared after both.
    SilentPushDispatcher dispatcher{bus};
    std::unique_ptr<SilentPushChannel> channel;
    int connects = 0;
    QStringList reasons;
};

TEST_F(SilentPushChannelTest, DeliversMessageRecordsAndSkipsTheRest)
{
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    push().broadcast(": ping\n\n");
    push().broadcast("event: other\ndata: {\"messageId\":\"o\",\"kind\":\"meeting\"}\n\n");
    push().broadcast("event: message\n\n");
    // Without an event line a frame has the default type "message", so this one counts.
    push().broadcast("data: {\"messageId\":\"m1\",\"kind\":\"meeting\",\"action\":\"status\","
                     "\"params\":{\"meetingId\":\"42\"}}\n\n");
    push().broadcast("data: {\"messageId\":\"m1\",\"kind\":\"meeting\"}\n\n"); // repeat
    push().broadcast("data: {\"messageId\":\"m2\",\"kind\":\"focus\",\"action\":\"sync\"}\n\n");
    // Of the six broadcasts only m1 and m2 reach the bus. Frames arrive in order, so once m2 is
    // the second message everything before it has been handled, the repeated m1 included.
    ASSERT_TRUE(waitUntil([&] { return bus.sequence() == 2; }));
    EXPECT_EQ(bus.last()->kind, QStringLiteral("focus"));
    EXPECT_TRUE(reasons.isEmpty());
}

TEST_F(SilentPushChannelTest, AttemptsThatDeliverNothingGrowTheBackoffAndAnyDeliveryResetsIt)
{
    // Two attempts the gateway answers without a stream.
    gateway().addFault(gateway::GatewayFault{.path = HttpManager::kStreamSubscribePath, .count = 2, .status = 503});
    channel->start();
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }));
    EXPECT_EQ(channel->nextBackoffMs(), 1000);
    // One millisecond short of the 1000 ms wait. The advance by 1 further down completes it and
    // starts the second attempt, which meets the second 503 and doubles the wait to 2000.
    clock.advanceBy(999);
    QCoreApplication::processEvents();
    EXPECT_EQ(push().openCount(), 0);
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 2; }));
    EXPECT_EQ(channel->nextBackoffMs(), 2000);
    clock.advanceBy(2000);
    // The fault covered two requests, so the third attempt gets a stream.
    ASSERT_TRUE(waitOpen(1));

    // The stream that opened delivered the server's greeting: the next wait is one second again, however
    // short the stream lived.
    settle();
    // The channel must have read the greeting by now. A stream that delivered nothing would let
    // the wait grow further instead of returning to 1000.
    push().closeAll();
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 3; }));
    EXPECT_EQ(channel->nextBackoffMs(), 1000);
    // The two attempts answered with 503 never count as connects.
    EXPECT_EQ(connects, 1);

    // Messages still arrive on the new stream.
    clock.advanceBy(1000);
    ASSERT_TRUE(waitOpen(1));
    push().broadcast("data: {\"messageId\":\"n\",\"kind\":\"cloud\"}\n\n");
    ASSERT_TRUE(waitUntil([&] { return bus.sequence() == 1; }));
}

TEST_F(SilentPushChannelTest, TheServersKeepAlivesKeepAQuietStreamOpen)
{
    // These are sent in real time: the clock stands still while the loop below waits for them.
    push().setKeepAliveIntervalMs(40);
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    // Five quiet minutes of simulated time, with the server's keep-alives arriving in between.
    for (int i = 0; i < 10; ++i) {
        // Two keep-alives sent since the last step: the first has reached the channel, however
        // loaded the machine is.
        const int sent = push().keepAlivesSent();
        ASSERT_TRUE(waitUntil([&] { return push().keepAlivesSent() >= sent + 2; }));
        // Ten steps make 300 s, and a stream is dropped after 60 s of silence. Two steps without a
        // keep-alive read in between would already reach that limit.
        clock.advanceBy(30000);
    }
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_EQ(connects, 1);
}

TEST_F(SilentPushChannelTest, APushSentWhileTheChannelWasAwayArrivesOnReconnect)
{
    const auto pushTo = [&](const char *id) {
        return push().broadcast("data: {\"messageId\":\"" + QByteArray(id) + "\",\"kind\":\"meeting\"}\n\n", userId);
    };
    // No stream is open, so the push reaches none and 0 comes back, but the gateway keeps it for
    // this user and hands it over when the channel opens.
    EXPECT_EQ(pushTo("before-start"), 0);
    channel->start();
    ASSERT_TRUE(waitUntil([&] { return bus.sequence() == 1; }));
    EXPECT_EQ(bus.last()->messageId, QStringLiteral("before-start"));

    push().closeAll();
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }));
    EXPECT_EQ(pushTo("in-the-gap"), 0);
    EXPECT_EQ(push().backlogSize(userId), 1);
    clock.advanceBy(channel->nextBackoffMs());
    ASSERT_TRUE(waitUntil([&] { return bus.sequence() == 2; }));
    EXPECT_EQ(bus.last()->messageId, QStringLiteral("in-the-gap"));
    // Delivery empties the backlog, which held one push during the gap.
    EXPECT_EQ(push().backlogSize(userId), 0);
}

TEST_F(SilentPushChannelTest, AStaleTokenGetsNoStream)
{
    // Only the gateway learns of this. The client goes on sending the token from SetUp, which is
    // what makes it stale.
    gateway().areaState<gateway::AccountState>().revokeTokens(userId, 5);
    channel->start();
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }));
    EXPECT_EQ(push().openCount(), 0);
    const auto seen = gateway().requestsTo(HttpManager::kStreamSubscribePath);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen[0].value("x-user-token").isEmpty()) << "the client did send its (stale) token";
}

TEST_F(SilentPushChannelTest, BackoffStopsAtOneMinute)
{
    userToken.clear(); // every attempt fails at once
    http().refreshHeaderCache();
    channel->start();
    QList<qint64> delays;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(waitUntil([&] { return reasons.size() == i + 1; }));
        delays << channel->nextBackoffMs();
        // Advancing by exactly the reported wait starts the next attempt, so round i reads the
        // wait that follows failure i + 1.
        clock.advanceBy(delays.constLast());
    }
    // The wait doubles from 1000 up to 32000; the next doubling would give 64000 and is cut to
    // 60000, where it stays.
    EXPECT_EQ(delays, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
}

TEST_F(SilentPushChannelTest, ASilentStreamIsDroppedAndReopened)
{
    push().setKeepAliveIntervalMs(0); // a server that went quiet
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    clock.advanceBy(59000);
    push().broadcast(": ping\n\n"); // a keep-alive is a sign of life
    settle();
    // 118 s have passed since the stream opened, but only 59 s since the ping. The settle before
    // this step matters: the ping has to be read while the clock still stands at 59 s.
    clock.advanceBy(59000);
    EXPECT_TRUE(reasons.isEmpty());
    clock.advanceBy(1000);
    // Checked without waiting, because the sixtieth silent second ends the stream before advanceBy
    // returns.
    ASSERT_EQ(reasons, QStringList{QStringLiteral("idle")});
    EXPECT_FALSE(channel->isConnected());
    clock.advanceBy(1000);
    ASSERT_TRUE(waitUntil([&] { return connects == 2; }));
}

TEST_F(SilentPushChannelTest, StopEndsTheStreamAndNoRetryFollows)
{
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    channel->stop();
    ASSERT_TRUE(waitUntil([&] { return push().openCount() == 0; }));
    // Twice the longest back-off, so a retry left behind by stop() would have come due.
    clock.advanceBy(120000);
    QCoreApplication::processEvents();
    EXPECT_EQ(push().openCount(), 0);
    // A stop that was asked for is not reported as a disconnect.
    EXPECT_TRUE(reasons.isEmpty());
}

// The watchdog's probe: every record is a sign of life; silence brings a probe every 8 s, and the
// first failed one drops the stream, which then reconnects with back-off.
TEST_F(SilentPushChannelTest, ProbeRunsOnlyAfterSilenceAndAFailedOneReconnects)
{
    int probes = 0;
    bool reachable = true;
    channel->setProbe([&]() -> QCoro::Task<bool> {
        ++probes;
        co_return reachable;
    });
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    // A record every 5 s: no probe at all, keep-alives included.
    for (int i = 0; i < 4; ++i) {
        // The loop covers 20 s, more than two probe periods, but no silence lasts longer than 5 s.
        // Each record has to be read before the next step, hence the settle.
        clock.advanceBy(5000);
        push().broadcast(i % 2 ? ": ping\n\n" : "data: {\"messageId\":\"k" + QByteArray::number(i) + "\",\"kind\":\"cloud\"}\n\n");
        settle();
    }
    EXPECT_EQ(probes, 0);
    clock.advanceBy(7999);
    EXPECT_EQ(probes, 0);
    clock.advanceBy(1);
    EXPECT_EQ(probes, 1); // 8 s after the latest record
    clock.advanceBy(8000);
    EXPECT_EQ(probes, 2); // and every 8 s while silent
    EXPECT_TRUE(channel->isConnected());
    EXPECT_TRUE(reasons.isEmpty());

    reachable = false;
    clock.advanceBy(8000);
    // This is 24 s after the latest record, far below the 60 s idle limit, so only the failed
    // probe can have ended the stream.
    ASSERT_EQ(reasons, QStringList{SilentPushChannel::kUnreachableReason});
    EXPECT_FALSE(channel->isConnected());
    EXPECT_EQ(channel->nextBackoffMs(), 1000);
    reachable = true;
    clock.advanceBy(1000);
    ASSERT_TRUE(waitOpen(1));
    EXPECT_EQ(connects, 2);
    push().broadcast("data: {\"messageId\":\"after\",\"kind\":\"meeting\"}\n\n");
    ASSERT_TRUE(waitUntil([&] { return bus.last() && bus.last()->messageId == QStringLiteral("after"); }));
}

TEST_F(SilentPushChannelTest, ProbeOfTheRealGatewayKeepsAHealthyStream)
{
    channel->setProbe(SilentPushChannel::gatewayProbe(http()));
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    // Eight silent seconds make a probe due. Its answer comes in real time, so the event loop has
    // to run before the clock moves again.
    clock.advanceBy(8000);
    settle(); // the TCP check runs for real
    clock.advanceBy(8000);
    settle();
    EXPECT_TRUE(channel->isConnected());
    EXPECT_TRUE(reasons.isEmpty());
}

TEST_F(SilentPushChannelTest, AProbeThatOutlivesItsStreamChangesNothing)
{
    // Set by the running probe and bound to variables inside that coroutine, so it may be called
    // only while the probe is still waiting.
    std::function<void(bool)> answer;
    int probes = 0;
    channel->setProbe([&]() -> QCoro::Task<bool> {
        ++probes;
        bool result = true;
        bool done = false;
        answer = [&](bool value) {
            result = value;
            done = true;
        };
        // Keeps the probe pending in real time until answer is called, which lets the test replace
        // the stream underneath it.
        while (!done)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return result;
    });
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    clock.advanceBy(8000);
    ASSERT_EQ(probes, 1);
    push().closeAll(); // the stream ends while the probe runs
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }));
    // Only the 1 s back-off passes here, too little for a probe on the new stream. A second probe
    // would overwrite answer, and the late verdict would no longer be about the old stream.
    clock.advanceBy(1000);
    ASSERT_TRUE(waitOpen(1));
    answer(false); // late verdict about the old stream
    settle();
    // A false verdict about the current stream would have dropped it and added a second reason.
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(reasons.size(), 1);
}

// A frame past the parser's cap ends the stream at once with the parser's own reason, long before the
// idle limit, and the channel comes back through its normal back-off.
TEST_F(SilentPushChannelTest, AnOversizedFrameEndsTheStreamAndTheBackoffReopensIt)
{
    channel->start();
    ASSERT_TRUE(waitOpen(1));
    push().broadcast("data: {\"messageId\":\"before\",\"kind\":\"cloud\"}\n\n");
    // No blank line ends this frame, so it stays pending, and with its "data: " prefix it is six
    // characters longer than the cap.
    push().broadcast("data: " + QByteArray(SseFrameParser::kMaxPendingFrameChars, 'x'));
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }, 20000));
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("exceeds"))) << reasons[0].toStdString();
    EXPECT_FALSE(channel->isConnected());
    // The complete frame sent first was delivered; nothing of the oversized one reached the bus.
    EXPECT_EQ(bus.sequence(), 1);
    EXPECT_EQ(channel->nextBackoffMs(), 1000);

    clock.advanceBy(1000);
    ASSERT_TRUE(waitUntil([&] { return connects == 2 && channel->isConnected(); }));
    push().broadcast("data: {\"messageId\":\"after\",\"kind\":\"cloud\"}\n\n");
    ASSERT_TRUE(waitUntil([&] { return bus.last() && bus.last()->messageId == QStringLiteral("after"); }));
    EXPECT_EQ(reasons.size(), 1);
}
