/*
 * Stands in for a sound device by noting opens, closes, plays, end marks and audio blocks in a Log
 * that the test owns. The sink is meant to be moved into a player, so the test reads results
 * through the Log and sets failOpen or failPlays there to make calls fail. Playback does not end
 * by itself: heardOut() runs the callback stored by setPlaybackEnded().
 */
#pragma once

#include "services/speech/pcm_sink.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace vexo::test {

// A sound device that keeps what it is given; the test says when the voice has been heard out.
class TtsRecordingOutput : public PcmSink
{
public:
    struct Log
    {
        int opens = 0;
        int closes = 0;
        int plays = 0;
        int ends = 0;
        bool open = false;
        bool failOpen = false;
        int failPlays = 0; // refuse this many play calls
        QList<QByteArray> appended;
        [[nodiscard]] QByteArray audio() const
        {
            QByteArray all;
            for (const QByteArray &block : appended)
                all += block;
            return all;
        }
    };

    explicit TtsRecordingOutput(Log &log) : m_log(log) {}

    bool open(int, int, QString *error) override
    {
        if (m_log.failOpen) {
            *error = QStringLiteral("no audio output device");
            return false;
        }
        ++m_log.opens;
        m_log.open = true;
        return true;
    }
    bool append(const QByteArray &pcm, QString *) override
    {
        m_log.appended.append(pcm);
        return true;
    }
    bool markEnd(QString *) override
    {
        ++m_log.ends;
        return true;
    }
    bool play(QString *error) override
    {
        // Each refusal uses up one count: with failPlays at 2, two calls fail and the third
        // succeeds and raises plays.
        if (m_log.failPlays > 0) {
            --m_log.failPlays;
            *error = QStringLiteral("device busy");
            return false;
        }
        ++m_log.plays;
        return true;
    }
    void close() override
    {
        // Closing twice counts once, because the first close clears the flag.
        if (m_log.open)
            ++m_log.closes;
        m_log.open = false;
    }
    void setPlaybackEnded(std::function<void()> ended) override { m_ended = std::move(ended); }

    // The voice has played everything it was given.
    void heardOut()
    {
        if (m_ended)
            m_ended();
    }

private:
    // Held by reference, so the Log must outlive the sink.
    Log &m_log;
    std::function<void()> m_ended;
};

} // namespace vexo::test
