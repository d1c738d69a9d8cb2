/*
 * Turns up to two wake-up sources, the logind signal and a periodic look at the wall clock, into
 * one resumed() signal. Both update m_lastTickMs, the wall time last seen, so a tick after a
 * logind report measures only from that report. Reports count only between start() and stop().
 */
#include "services/auth/session_resume_watcher.h"

#include "platform/os/logind_sleep_signal.h"

#include <QDebug>

namespace vexo {

SessionResumeWatcher::SessionResumeWatcher(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_timer(clock.createTimer())
{
}

SessionResumeWatcher::SessionResumeWatcher(QObject *parent)
    : QObject(parent), m_ownClock(std::make_unique<SystemClock>()), m_clock(*m_ownClock),
      m_timer(m_clock.createTimer())
{
    auto *logind = new os::LogindSleepSignal(this); // owned by this
    if (logind->subscribe())
        connect(logind, &os::LogindSleepSignal::resumed, this, &SessionResumeWatcher::reportResume);
}

SessionResumeWatcher::~SessionResumeWatcher() = default;

void SessionResumeWatcher::start()
{
    if (m_running)
        return;
    m_running = true;
    // Starting from the present keeps time spent stopped from looking like a sleep.
    m_lastTickMs = m_clock.nowMs();
    m_timer->start(kTickMs, true, [this] { onTick(); });
}

void SessionResumeWatcher::stop()
{
    m_running = false;
    m_timer->stop();
}

void SessionResumeWatcher::reportResume()
{
    if (!m_running)
        return;
    // The clock check that follows must not report the same wake-up again.
    m_lastTickMs = m_clock.nowMs();
    qInfo("[SessionResume] resumed from sleep");
    emit resumed();
}

void SessionResumeWatcher::onTick()
{
    const qint64 now = m_clock.nowMs();
    const qint64 elapsed = now - m_lastTickMs;
    m_lastTickMs = now;
    // The gap must exceed 45 s: 46 s is logged as a 31 s jump, while 40 s passes as a late tick.
    if (elapsed > kTickMs + kJumpSlackMs) {
        qInfo() << "[SessionResume] wall clock jumped by" << (elapsed - kTickMs) / 1000 << "s; treating as a wake-up";
        emit resumed();
    }
}

} // namespace vexo
