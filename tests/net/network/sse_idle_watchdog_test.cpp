/*
 * Drives an idle watchdog over a live subscription to the test gateway, while a hand-stepped clock
 * takes the place of its silence timers. The fixture opens the stream, wraps it with a probe the
 * test chooses, starts the guard and counts chunks and probe calls. Network traffic still runs in
 * real time, so tests wait for a chunk or a closure with waitUntil and step the clock in between.
 */
#include "mock/manual_clock.h"
#include "network/network_reachability.h"
#include "network/sse_idle_watchdog.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/push_state.h"

#include <QPromise>
#include <QTcpServer>

#include <qcoro/qcorofuture.h>

using namespace vexo;
using vexo::test::waitUntil;

class SseIdleWatchdogTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        userId = QStringLiteral("10001");
        userToken = gateway().areaState<gateway::AccountState>().issueToken(userId, 5);
        http().refreshHeaderCache();
    }

    std::unique_ptr<SseIdleWatchdog> guardSubscription(SseIdleWatchdog::Probe probe)
    {
        const HttpStreamResult result = run(http().getStream());
        EXPECT_TRUE(result.ok());
        EXPECT_TRUE(waitUntil([&] { return push().openCount() == 1; }));
        auto guard = std::make_unique<SseIdleWatchdog>(result.stream, std::move(probe), clock);
        // Connected before start, so that no chunk goes uncounted. The connection lasts as long as
        // the guard, which tests hold in a local that dies before the fixture's counter does.
        QObject::connect(guard.get(), &SseIdleWatchdog::chunkArrived, [this] { ++chunks; });
        guard->start();
        return guard;
    }

    SseIdleWatchdog::Probe countingProbe(bool answer)
    {
        return [this, answer]() -> QCoro::Task<bool> {
            ++probes;
            co_return answer;
        };
    }

    gateway::PushState &push() { return gateway().areaState<gateway::PushState>(); }

    ManualClock clock;
    int probes = 0;
    int chunks = 0;
};

TEST_F(SseIdleWatchdogTest, ChunksEveryFiveSecondsKeepTheStreamAliveWithoutProbes)
{
    auto guard = guardSubscription(countingProbe(true));
    // Fifteen steps of 5 s make 75 s, past the 60 s idle limit, yet no single gap reaches the 8 s
    // at which a probe is due. Each chunk is awaited before the clock moves; otherwise the steps
    // could add up to one long silence.
    for (int i = 0; i < 15; ++i) {
        const int before = chunks;
        push().broadcast("data: tick\n\n");
        ASSERT_TRUE(waitUntil([&] { return chunks > before; }));
        clock.advanceBy(5000);
    }
    EXPECT_FALSE(guard->isClosed());
    EXPECT_EQ(probes, 0);
    guard->cancel();
}

TEST_F(SseIdleWatchdogTest, SilentGatewayEndsTheStreamAfterSixtySecondsWhileProbesSucceed)
{
    auto guard = guardSubscription(countingProbe(true));
    ASSERT_TRUE(waitUntil([&] { return chunks >= 1; })); // the opening comment
    clock.advanceBy(59999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard->isClosed());
    // One probe for each full 8 s of silence: 59999 / 8000 gives 7, the last at 56 s. Their
    // success does not postpone the end, due 1 ms later.
    EXPECT_EQ(probes, 7);
    clock.advanceBy(1);
    ASSERT_TRUE(guard->isClosed());
    ASSERT_TRUE(guard->timeout());
    EXPECT_EQ(guard->timeout()->reason(), "idle 60s");
    EXPECT_STREQ(guard->timeout()->what(), "SseIdleTimeoutException: idle 60s");
    EXPECT_EQ(clock.activeTimerCount(), 0);
    // What arrived before is still delivered, then the stream ends.
    EXPECT_TRUE(run(guard->next()).has_value());
    EXPECT_FALSE(run(guard->next()).has_value());
}

TEST_F(SseIdleWatchdogTest, UnreachableGatewayEndsTheStreamAtTheFirstProbe)
{
    // Listening briefly makes the system pick a free port; once it is closed, nothing accepts
    // connections there and the probe fails.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    auto guard = guardSubscription([deadUrl] { return NetworkReachability::check(deadUrl); });
    ASSERT_TRUE(waitUntil([&] { return chunks >= 1; }));
    clock.advanceBy(7999);
    EXPECT_FALSE(guard->isClosed());
    clock.advanceBy(1);
    // The probe makes a real connection attempt, which the manual clock does not drive, so its
    // outcome has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return guard->isClosed(); }));
    ASSERT_TRUE(guard->timeout());
    EXPECT_EQ(guard->timeout()->toString(), "SseIdleTimeoutException: network unreachable");
    EXPECT_TRUE(waitUntil([&] { return push().openCount() == 0; })) << "the subscription is cancelled";
}

TEST_F(SseIdleWatchdogTest, CancelDuringAProbePutsNoErrorAndEndIsClean)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto guard = guardSubscription([promise]() -> QCoro::Task<bool> { co_return co_await promise->future(); });
    // At 8 s the first probe starts and stays suspended on the unfinished future. Its false answer
    // comes only after cancel, and must not turn a deliberate end into a time-out.
    clock.advanceBy(8000);
    guard->cancel();
    promise->addResult(false);
    promise->finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard->isClosed());
    EXPECT_FALSE(guard->timeout());

    auto ended = guardSubscription(countingProbe(true));
    push().closeAll();
    while (run(ended->next())) {
    }
    EXPECT_TRUE(ended->isClosed());
    EXPECT_FALSE(ended->timeout());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// The last chunk and the end arriving in one turn of the event loop wake a waiting reader once.
TEST_F(SseIdleWatchdogTest, ReaderWaitingForTheLastChunkAndTheEndIsWokenOnce)
{
    for (int round = 0; round < 20; ++round) {
        auto guard = guardSubscription(countingProbe(true));
        ASSERT_TRUE(run(guard->next())); // the opening comment
        auto reading = guard->next();
        push().broadcast("data: last\n\n");
        push().closeAll();
        std::optional<QByteArray> chunk = run(std::move(reading));
        while (chunk)
            chunk = run(guard->next());
        EXPECT_TRUE(guard->isClosed());
        EXPECT_FALSE(guard->timeout());
        // guardSubscription waits for a count of exactly one, so the old subscription must be gone
        // before the next round.
        ASSERT_TRUE(waitUntil([&] { return push().openCount() == 0; }));
    }
}

TEST_F(SseIdleWatchdogTest, DeletingTheWatchdogDuringAProbeOrARead)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto guard = guardSubscription([promise]() -> QCoro::Task<bool> {
        // Reads its capture after resuming: the probe object must still be there.
        const bool answer = co_await promise->future();
        co_return answer && promise->future().isFinished();
    });
    // Takes the opening comment, so that the next read finds nothing and has to wait.
    ASSERT_TRUE(run(guard->next()));
    auto reading = guard->next();
    clock.advanceBy(8000);
    guard.reset();
    EXPECT_FALSE(run(std::move(reading))) << "a reader of a deleted watchdog gets none";
    // The probe is answered only now, so its coroutine resumes after the watchdog that started it
    // is gone.
    promise->addResult(false);
    promise->finish();
    EXPECT_TRUE(waitUntil([&] { return push().openCount() == 0; })) << "the stream goes with the watchdog";
    QCoreApplication::processEvents();
}
