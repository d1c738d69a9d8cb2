#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vexo::test {

// Measures how long the event loop went without turning: a 2 ms heartbeat notes the longest time
// between two of its beats. A step that freezes the window shows up as a gap of its length, also
// when its work is spread over queued calls and layout passes that follow it. UI thread.
class EventLoopGapMeter
{
public:
    static constexpr int kBeatMs = 2;

    EventLoopGapMeter()
    {
        m_beat.setInterval(kBeatMs);
        m_beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_beat, &QTimer::timeout, [this] { beat(); });
    }

    // Runs step on the next turn of the loop, then lets the loop run for settleMs (the follow-up
    // work the step queued included); the longest gap seen, in milliseconds.
    [[nodiscard]] qint64 measure(const std::function<void()> &step, int settleMs = 100)
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_beat.start();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            beat();
            step();
            QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
        });
        loop.exec();
        beat();
        m_beat.stop();
        return m_longest;
    }

    [[nodiscard]] qint64 longestGapMs() const { return m_longest; }

private:
    void beat()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace vexo::test
