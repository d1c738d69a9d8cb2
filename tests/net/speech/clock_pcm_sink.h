#pragma once

#include "common/clock.h"
#include "services/speech/pcm_sink.h"

#include <QByteArray>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace vexo::test {

// A sound device that plays in simulated time: once started it takes 48 bytes (24 samples) of
// what it holds per millisecond of the clock, and reports the end once when the data was marked
// as ended and all of it has been heard.
class ClockPcmSink : public PcmSink
{
public:
    static constexpr qint64 tickMs = 10;
    static constexpr qsizetype bytesPerMs = 48;

    struct Log
    {
        int opens = 0;
        int plays = 0;
        int ends = 0;     // end-of-playback reports
        int refusedPlays = 0;
        int failPlays = 0; // refuse this many play calls
        QList<qsizetype> appends;
        QByteArray heard;
        std::optional<qint64> firstAppendMs;
        std::optional<qint64> firstHeardMs;
        std::optional<qint64> endedMs;
    };

    ClockPcmSink(Clock &clock, Log &log) : m_clock(clock), m_log(log), m_timer(clock.createTimer()) {}

    bool open(int, int, QString *) override
    {
        close();
        ++m_log.opens;
        m_open = true;
        return true;
    }
    bool append(const QByteArray &pcm, QString *error) override
    {
        if (!m_open) {
            *error = QStringLiteral("no open source");
            return false;
        }
        m_log.appends.append(pcm.size());
        if (!m_log.firstAppendMs)
            m_log.firstAppendMs = m_clock.nowMs();
        m_held += pcm;
        if (m_playing)
            hear(0);
        return true;
    }
    bool markEnd(QString *) override
    {
        m_dataEnded = true;
        return true;
    }
    bool play(QString *error) override
    {
        if (m_log.failPlays > 0) {
            --m_log.failPlays;
            ++m_log.refusedPlays;
            *error = QStringLiteral("device busy");
            return false;
        }
        ++m_log.plays;
        m_playing = true;
        m_lastTickMs = m_clock.nowMs();
        hear(0);
        m_timer->start(tickMs, true, [this] {
            const qint64 now = m_clock.nowMs();
            hear((now - m_lastTickMs) * bytesPerMs);
            m_lastTickMs = now;
        });
        return true;
    }
    void close() override
    {
        m_timer->stop();
        m_open = m_playing = m_dataEnded = false;
        m_held.clear();
    }
    void setPlaybackEnded(std::function<void()> ended) override { m_ended = std::move(ended); }

private:
    // The first sample counts as heard the moment it reaches a playing device.
    void hear(qint64 budget)
    {
        if (!m_held.isEmpty() && !m_log.firstHeardMs)
            m_log.firstHeardMs = m_clock.nowMs();
        const qsizetype n = std::min<qsizetype>(m_held.size(), qsizetype(budget));
        m_log.heard += m_held.left(n);
        m_held.remove(0, n);
        if (m_dataEnded && m_held.isEmpty() && m_playing) {
            m_playing = false;
            m_timer->stop();
            ++m_log.ends;
            m_log.endedMs = m_clock.nowMs();
            if (m_ended)
                m_ended();
        }
    }

    Clock &m_clock;
    Log &m_log;
    std::unique_ptr<ClockTimer> m_timer;
    std::function<void()> m_ended;
    QByteArray m_held;
    qint64 m_lastTickMs = 0;
    bool m_open = false;
    bool m_playing = false;
    bool m_dataEnded = false;
};

} // namespace vexo::test
