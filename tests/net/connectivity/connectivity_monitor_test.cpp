/*
 * Drives ConnectivityMonitor through its status changes with a hand-set platform report, a
 * scripted probe and a manual clock, so its timers fire only when a test advances the time. A test
 * sets the reported kinds or the probe's answer, starts the monitor, calls settle() so queued
 * coroutine work can run, and then reads the status, the number of probes begun, the notifications
 * and the timers still active. Advancing the clock fires timers, but the probe they start may need
 * another settle() before its result shows. A separate fixture checks NetworkReachability against
 * real local sockets.
 */
#include "mock/manual_clock.h"
#include "network/network_reachability.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/connectivity_service.h"
#include "tests/support/gateway_fixture.h"

#include <QTcpServer>

#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <stdexcept>

using namespace vexo;
using MonitorStatus = NetworkConnectivityStatus;

namespace {

// The platform report a test sets by hand.
class FakeConnectivity final : public ConnectivityService
{
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        ++queries;
        // Thrown inside a coroutine, so the exception is stored in the task and reaches the
        // monitor where it awaits the query, not where it calls it.
        if (failQuery)
            throw std::runtime_error("query failed");
        co_return kinds;
    }
    void change(const QStringList &next)
    {
        // Stored before the signal goes out, so a slot that queries again at once gets the new
        // list.
        kinds = next;
        emit connectivityChanged(next);
    }

    QStringList kinds{QStringLiteral("wifi")};
    bool failQuery = false;
    int queries = 0;
};

// A probe whose answers the test releases one by one.
class GatedProbe
{
public:
    ConnectivityMonitor::Probe probe()
    {
        // The captured pointer lives in the closure, not in the coroutine frame: both this object
        // and the closure the monitor holds must outlive a suspended probe.
        return [this]() -> QCoro::Task<bool> {
            ++started;
            // Read when the probe starts, so switching gated later does not free a probe already
            // waiting. The answer is read at the return, so a held probe reports whatever is set
            // when it is released.
            if (!gated)
                co_return answer;
            // Shared with the pending list, which keeps it reachable for release(); a QPromise
            // destroyed unfinished would cancel its future instead of completing it normally.
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            pending.append(promise);
            co_await promise->future();
            co_return answer;
        };
    }
    // Lets the oldest held probe finish, or does nothing if none is held. The awaiting coroutine
    // is resumed through the event loop, hence the processEvents() after finish().
    void release()
    {
        if (pending.isEmpty())
            return;
        // Taken off the list first, so a probe that starts while this one resumes is queued as a
        // new entry.
        auto promise = pending.takeFirst();
        promise->finish();
        QCoreApplication::processEvents();
    }

    bool answer = true;
    bool gated = false;
    int started = 0;
    QList<std::shared_ptr<QPromise<void>>> pending;
};

} // namespace

class ConnectivityMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Connected before any test starts the monitor, so the first status change is counted too.
        QObject::connect(&monitor, &ConnectivityMonitor::changed, [this] { ++notified; });
    }
    void settle() { QCoreApplication::processEvents(); }

    ManualClock clock;
    FakeConnectivity system;
    GatedProbe gate;
    // Declared after the clock, the report and the gate because it is built from them; it is also
    // destroyed before them.
    ConnectivityMonitor monitor{system, gate.probe(), clock};
    int notified = 0;
};

TEST_F(ConnectivityMonitorTest, StartsUnknownThenProbeDecides)
{
    EXPECT_EQ(monitor.status(), MonitorStatus::unknown);
    monitor.start();
    // A second start must not begin a second probe: the counts below stay at one probe and one
    // notification.
    monitor.start();
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::online);
    EXPECT_EQ(gate.started, 1);
    EXPECT_EQ(notified, 1);
}

TEST_F(ConnectivityMonitorTest, UnreachableGatewayRechecksEveryFiveSecondsUntilAProbeSucceeds)
{
    gate.answer = false;
    monitor.start();
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::offline);
    EXPECT_EQ(gate.started, 1);
    // One millisecond short of the period must not probe; the next one completes 5000 and does.
    // Probes thus start at 0, 5000, 10000 and 15000 ms, and the last one succeeds and leaves no
    // timer.
    clock.advanceBy(4999);
    EXPECT_EQ(gate.started, 1);
    clock.advanceBy(1);
    settle();
    EXPECT_EQ(gate.started, 2);
    clock.advanceBy(5000);
    settle();
    EXPECT_EQ(gate.started, 3);
    EXPECT_EQ(notified, 1) << "the same status again notifies nobody";
    gate.answer = true;
    clock.advanceBy(5000);
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::online);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ConnectivityMonitorTest, NoneIsOfflineWithoutProbeAndAnHttpAnswerEndsIt)
{
    system.kinds = {QStringLiteral("none")};
    monitor.start();
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::offline);
    EXPECT_EQ(gate.started, 0);
    // No settle() follows: the report has to switch the status and drop the recheck timer before
    // it returns.
    monitor.reportReachable();
    EXPECT_EQ(monitor.status(), MonitorStatus::online);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ConnectivityMonitorTest, EmptyListCountsAsConnectedAndFailingQueryAsOffline)
{
    // An empty list does not say "none", so the monitor still probes and the probe's answer
    // decides.
    system.kinds = {};
    monitor.start();
    settle();
    EXPECT_EQ(gate.started, 1);
    EXPECT_EQ(monitor.status(), MonitorStatus::online);
    system.failQuery = true;
    monitor.refresh();
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::offline);
}

TEST_F(ConnectivityMonitorTest, BurstOfChangesDuringAProbeCausesExactlyOneMore)
{
    gate.gated = true;
    monitor.start();
    settle();
    ASSERT_EQ(gate.started, 1);
    // Three changes arrive while the first probe is held. They merge into a single follow-up, so
    // the total is 1 + 1 = 2 probes, not 4.
    system.change({QStringLiteral("ethernet")});
    system.change({QStringLiteral("wifi")});
    system.change({QStringLiteral("ethernet")});
    EXPECT_EQ(gate.started, 1);
    gate.release();
    settle();
    EXPECT_EQ(gate.started, 2);
    // The follow-up probe is gated as well and needs its own release; after it no further probe
    // may be owed.
    gate.release();
    settle();
    EXPECT_EQ(gate.started, 2);
    EXPECT_FALSE(monitor.isVerifying());
    EXPECT_EQ(monitor.status(), MonitorStatus::online);
}

TEST_F(ConnectivityMonitorTest, BannerDismissalIsClearedWhenLeavingOffline)
{
    system.kinds = {QStringLiteral("none")};
    monitor.start();
    settle();
    monitor.dismissOfflineBanner();
    EXPECT_TRUE(monitor.offlineBannerDismissed());
    const int before = notified;
    // Dismissing twice is a no-op the second time, so listeners are not told again.
    monitor.dismissOfflineBanner();
    EXPECT_EQ(notified, before);
    monitor.reportReachable();
    EXPECT_FALSE(monitor.offlineBannerDismissed());
    // A new offline spell must show the banner again, although the previous one was dismissed.
    system.change({QStringLiteral("none")});
    EXPECT_EQ(monitor.status(), MonitorStatus::offline);
    EXPECT_FALSE(monitor.offlineBannerDismissed());
}

TEST_F(ConnectivityMonitorTest, StoppedMonitorIgnoresReportsAndProbeInFlight)
{
    monitor.reportReachable();
    EXPECT_EQ(monitor.status(), MonitorStatus::unknown);
    gate.gated = true;
    // With this answer, a result wrongly accepted after stop() would show as offline instead of
    // unknown.
    gate.answer = false;
    monitor.start();
    settle();
    monitor.stop();
    gate.release();
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::unknown);
    monitor.reportReachable();
    EXPECT_EQ(monitor.status(), MonitorStatus::unknown);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ConnectivityMonitorTest, ThrowingProbeCountsAsUnreachable)
{
    // The co_return after the throw is not reached, but it makes the lambda a coroutine, so the
    // exception travels in the task like that of a real probe.
    ConnectivityMonitor throwing(system, []() -> QCoro::Task<bool> { throw std::runtime_error("boom"); co_return true; },
                                 clock);
    throwing.start();
    settle();
    EXPECT_EQ(throwing.status(), MonitorStatus::offline);
}

class ReachabilityCheckTest : public vexo::test::GatewayFixture
{
};

TEST_F(ReachabilityCheckTest, ProbesTheUrlsPort)
{
    EXPECT_TRUE(QCoro::waitFor(NetworkReachability::check(baseUrl().toString())));
    // Text that is no URL and a URL without a network port count as reachable: there is nothing to
    // connect to, so they must not report an outage.
    EXPECT_TRUE(QCoro::waitFor(NetworkReachability::check(QStringLiteral("not a url"))));
    EXPECT_TRUE(QCoro::waitFor(NetworkReachability::check(QStringLiteral("file:///tmp"))));

    // Listening and closing again yields a port number that was just free, so the connection
    // attempt is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_FALSE(QCoro::waitFor(NetworkReachability::check(QStringLiteral("http://127.0.0.1:%1/x").arg(port))));

    int reports = 0;
    NetworkReachability slot;
    // Evidence reported before a listener is set is not replayed to it, so the count ends at 1.
    slot.reportHttpSuccessEvidence();
    slot.setHttpSuccessListener([&] { ++reports; });
    slot.reportHttpSuccessEvidence();
    EXPECT_EQ(reports, 1);
}

TEST_F(ConnectivityMonitorTest, AFailedRequestProbesAtOnceAndSlowlyUntilAnAnswerArrives)
{
    monitor.start();
    settle();
    ASSERT_EQ(monitor.status(), MonitorStatus::online);
    ASSERT_EQ(gate.started, 1);

    // The gateway still accepts connections, but a request failed: probe now, then every 15 s.
    monitor.reportTransportFailure();
    settle();
    EXPECT_EQ(gate.started, 2);
    EXPECT_EQ(monitor.status(), MonitorStatus::online);
    clock.advanceBy(ConnectivityMonitor::kFailureRecheckMs);
    settle();
    EXPECT_EQ(gate.started, 3);

    // It went away: the next slow probe says offline, and the five-second recheck takes over.
    gate.answer = false;
    clock.advanceBy(ConnectivityMonitor::kFailureRecheckMs);
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::offline);
    clock.advanceBy(ConnectivityMonitor::kOfflineRecheckMs);
    settle();
    // Probe 1 came from start, 2 from the failure, 3 and 4 from the slow timer, and 5 from the
    // offline recheck.
    EXPECT_EQ(gate.started, 5);

    // Back: a recheck sees it, and the first answer ends the slow probing.
    gate.answer = true;
    clock.advanceBy(ConnectivityMonitor::kOfflineRecheckMs);
    settle();
    EXPECT_EQ(monitor.status(), MonitorStatus::online);
    monitor.reportReachable();
    EXPECT_FALSE(monitor.isTransportFailing());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    const int probes = gate.started;
    // Ten slow periods pass without a probe, which shows that neither timer was left running.
    clock.advanceBy(10 * ConnectivityMonitor::kFailureRecheckMs);
    settle();
    EXPECT_EQ(gate.started, probes);
}

TEST_F(ConnectivityMonitorTest, TransportFailuresChangeNothingWhileStopped)
{
    monitor.reportTransportFailure();
    settle();
    EXPECT_EQ(gate.started, 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}
