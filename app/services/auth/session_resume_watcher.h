#pragma once

#include "common/clock.h"

#include <QObject>

#include <memory>

namespace vexo {

// Tells when the computer woke from sleep, so the session can be checked again. Two sources: the
// desktop's resume signal (logind), and a wall-clock jump seen by a timer that runs on the
// monotonic clock, which stands still while the machine sleeps. One wake-up is reported once,
// whichever source sees it first. UI thread only.
class SessionResumeWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kTickMs = 15000;
    // Wall time beyond the tick that counts as a sleep.
    static constexpr qint64 kJumpSlackMs = 30000;

    // The clock must outlive the watcher.
    explicit SessionResumeWatcher(Clock &clock, QObject *parent = nullptr);
    // On the computer's clock, with the desktop's resume signal where one exists.
    explicit SessionResumeWatcher(QObject *parent = nullptr);
    ~SessionResumeWatcher() override;

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // The desktop said it resumed.
    void reportResume();

signals:
    void resumed();

private:
    void onTick();

    std::unique_ptr<Clock> m_ownClock;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    qint64 m_lastTickMs = 0;
    bool m_running = false;
};

} // namespace vexo
