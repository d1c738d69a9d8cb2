/*
 * Keeps a window's network status by combining the platform's connectivity reports with a
 * reachability probe. A report of no connection means offline at once, while a report of some
 * connection only starts a probe, whose answer sets the status. Status changes pass through
 * setStatus, which also keeps the recheck timers in step. Start and stop each raise m_generation,
 * so that an answer begun under an earlier run can be told apart and dropped.
 */
#include "services/core/connectivity_monitor.h"

#include "common/async_context.h"
#include "common/clock.h"
#include "services/core/connectivity_service.h"

#include <exception>

namespace vexo {

ConnectivityMonitor::ConnectivityMonitor(ConnectivityService &service, Probe probe, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_probe(std::move(probe))
    , m_clock(clock)
{
}

ConnectivityMonitor::~ConnectivityMonitor()
{
    stop();
}

void ConnectivityMonitor::start()
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    // The platform's reports reach every window's monitor; each acts, and logs, as its window.
    const AsyncContext window = AsyncContext::current();
    m_subscription.append(connect(&m_service, &ConnectivityService::connectivityChanged, this,
                                  [this, window](const QStringList &kinds) { window.run([&] { handleChange(kinds); }); }));
    // An error report says nothing about the connection itself, so the platform is asked afresh.
    m_subscription.append(connect(&m_service, &ConnectivityService::connectivityError, this,
                                  [this, window] { window.run([this] { (void)evaluateFromSystem(); }); }));
    evaluateFromSystem();
}

// A probe in flight is not cancelled: it sees m_running or the changed generation when it returns.
// The status and the banner's dismissal survive a stop.
void ConnectivityMonitor::stop()
{
    m_running = false;
    ++m_generation;
    for (const auto &connection : std::as_const(m_subscription))
        disconnect(connection);
    m_subscription.clear();
    m_transportFailing = false;
    if (m_recheck)
        m_recheck->stop();
    if (m_failureRecheck)
        m_failureRecheck->stop();
}

void ConnectivityMonitor::refresh()
{
    evaluateFromSystem();
}

void ConnectivityMonitor::reportReachable()
{
    if (!m_running)
        return;
    // Cleared before setStatus, which syncs the timers even when the status is unchanged and so
    // stops the failure recheck.
    m_transportFailing = false;
    setStatus(NetworkConnectivityStatus::online);
}

void ConnectivityMonitor::reportTransportFailure()
{
    if (!m_running)
        return;
    // One failed request does not mean offline; the probe decides that. The flag outlives a
    // successful probe and falls only on reportReachable or stop, so rechecks go on until then.
    m_transportFailing = true;
    syncRecheckTimer();
    verifyReachability();
}

void ConnectivityMonitor::dismissOfflineBanner()
{
    if (m_bannerDismissed)
        return;
    m_bannerDismissed = true;
    emit changed();
}

QCoro::Task<void> ConnectivityMonitor::evaluateFromSystem()
{
    if (!m_running)
        co_return;
    QPointer<ConnectivityMonitor> self(this);
    // Remembered before the wait, because a stop and restart in the meantime would leave m_running
    // true and hide that this answer is old.
    const quint64 generation = m_generation;
    QStringList kinds;
    bool failed = false;
    try {
        kinds = co_await m_service.checkConnectivity();
    } catch (...) {
        failed = true;
    }
    // The pointer is tested first, since the members may only be read while the object still
    // exists.
    if (!self || !m_running || generation != m_generation)
        co_return;
    if (failed) {
        setStatus(NetworkConnectivityStatus::offline);
        co_return;
    }
    handleChange(kinds);
}

// A connection may exist without reaching the server, so its presence leads to a probe and not
// straight to online.
void ConnectivityMonitor::handleChange(const QStringList &kinds)
{
    if (!m_running)
        return;
    if (ConnectivityService::hasConnectivity(kinds))
        verifyReachability();
    else
        setStatus(NetworkConnectivityStatus::offline);
}

// Runs at most one probe at a time. Requests made during a probe only set m_verifyAgain, so three
// calls meanwhile cost one further round, not three.
QCoro::Task<void> ConnectivityMonitor::verifyReachability()
{
    if (!m_running)
        co_return;
    if (m_verifying) {
        m_verifyAgain = true;
        co_return;
    }
    m_verifying = true;
    QPointer<ConnectivityMonitor> self(this);
    quint64 generation = m_generation;
    for (;;) {
        m_verifyAgain = false;
        bool reachable = false;
        try {
            // Without a probe function nothing can be confirmed, and the result is offline, as it
            // is when the probe throws.
            reachable = m_probe ? co_await m_probe() : false;
        } catch (...) {
            reachable = false;
        }
        if (!self)
            co_return;
        if (!m_running)
            break;
        if (generation != m_generation) {
            // Restarted while probing: this answer is stale, but a verification asked for meanwhile runs.
            if (!m_verifyAgain)
                break;
            // Taking over the new generation lets the next round's answer count for the restarted
            // monitor.
            generation = m_generation;
            continue;
        }
        setStatus(reachable ? NetworkConnectivityStatus::online : NetworkConnectivityStatus::offline);
        // Listeners run inside setStatus and may stop the monitor or ask for another check, so
        // both flags are read after it.
        if (!m_verifyAgain || !m_running)
            break;
    }
    m_verifying = false;
}

void ConnectivityMonitor::setStatus(NetworkConnectivityStatus status)
{
    if (status == m_status) {
        // The status may be the same while m_transportFailing has changed, so the timers are still
        // brought up to date.
        syncRecheckTimer();
        return;
    }
    const auto old = m_status;
    m_status = status;
    // Coming back from offline forgets the dismissal, so the next outage starts with the banner
    // not dismissed.
    if (old == NetworkConnectivityStatus::offline && status != NetworkConnectivityStatus::offline)
        m_bannerDismissed = false;
    // A probe begun while the window was still starting answers after it has claimed its objects:
    // the news, and what its window does on it, are that window's.
    runAsOwnerOf(*this, [this, status] {
        syncRecheckTimer();
        qInfo().noquote() << "[Connectivity] status" << toString(status);
        emit changed();
    });
}

// At most one of the two timers runs. While not offline but with failing requests,
// m_failureRecheck repeats the probe; while offline, m_recheck asks the platform first.
void ConnectivityMonitor::syncRecheckTimer()
{
    // Stopped, not destroyed: this may run inside a timer's own callback.
    if (m_running && m_transportFailing && m_status != NetworkConnectivityStatus::offline) {
        if (!m_failureRecheck)
            m_failureRecheck = m_clock.createTimer();
        // A running timer is left alone, otherwise frequent failure reports would keep pushing the
        // recheck back.
        if (!m_failureRecheck->isActive())
            m_failureRecheck->start(kFailureRecheckMs, true, [this] { verifyReachability(); });
    } else if (m_failureRecheck) {
        m_failureRecheck->stop();
    }
    if (m_running && m_status == NetworkConnectivityStatus::offline) {
        if (m_recheck && m_recheck->isActive())
            return;
        if (!m_recheck)
            m_recheck = m_clock.createTimer();
        m_recheck->start(kOfflineRecheckMs, true, [this] { evaluateFromSystem(); });
        return;
    }
    if (m_recheck)
        m_recheck->stop();
}

QString toString(NetworkConnectivityStatus status)
{
    switch (status) {
    case NetworkConnectivityStatus::online:
        return QStringLiteral("online");
    case NetworkConnectivityStatus::offline:
        return QStringLiteral("offline");
    case NetworkConnectivityStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace vexo
