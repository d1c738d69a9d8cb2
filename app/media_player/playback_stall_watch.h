#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vexo {

// Tells when a playing player has stopped moving for no reason it can see. Qt 6.4's FFmpeg back end
// now and then leaves its demuxer, decoder and renderer all waiting on one another right after
// play() on a loaded source, on a busy machine: the player says it plays, opens no sound-server
// stream and never ends. Nothing but a new player gets it going again. A source still waiting for
// its bytes is slow, not stalled, and is left to its own stall bound. Pure bookkeeping, any thread.
class PlaybackStallWatch
{
public:
    static constexpr std::chrono::milliseconds kStall{3000};
    // Reopenings in a row without any progress between them; after that the player is left alone.
    static constexpr int kMaxReopenings = 2;

    // Playing starts or starts again: the clock starts from now.
    void start(qint64 position, qint64 nowMs)
    {
        m_position = position;
        m_since = nowMs;
    }

    // One look at a playing player. True when it should be reopened at its position: it has stood
    // still for kStall, no read of it waits for bytes, and it has not been reopened too often
    // without moving since.
    [[nodiscard]] bool stalled(qint64 position, bool waitingForBytes, qint64 nowMs)
    {
        if (!m_position || position != *m_position || waitingForBytes) {
            if (m_position && position != *m_position)
                m_reopenings = 0;
            start(position, nowMs);
            return false;
        }
        if (nowMs - m_since < kStall.count() || m_reopenings >= kMaxReopenings)
            return false;
        ++m_reopenings;
        m_since = nowMs;
        return true;
    }

    [[nodiscard]] int reopenings() const { return m_reopenings; }

private:
    std::optional<qint64> m_position;
    qint64 m_since = 0;
    int m_reopenings = 0;
};

} // namespace vexo
