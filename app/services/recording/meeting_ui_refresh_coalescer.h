#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class ClockTimer;

// Turns any burst of redraw requests of the record page into at most one rebuild per 80 ms,
// merging the scroll-to-bottom requests so none is lost. Event-loop thread only.
class MeetingUiRefreshCoalescer
{
public:
    static constexpr qint64 minIntervalMs = 80;

    using CanFlush = std::function<bool()>;
    using OnFlush = std::function<void(bool scrollTranscript, bool scrollInterpret)>;

    MeetingUiRefreshCoalescer(Clock &clock, CanFlush canFlush, OnFlush onFlush);
    ~MeetingUiRefreshCoalescer();

    void markDirty(bool scrollTranscript = false, bool scrollInterpret = false);
    void dispose();

    [[nodiscard]] int coalescedCount() const { return m_coalesced; }
    [[nodiscard]] int flushCount() const { return m_flushes; }

private:
    void flush();

    Clock &m_clock;
    CanFlush m_canFlush;
    OnFlush m_onFlush;
    std::unique_ptr<ClockTimer> m_timer;
    std::optional<qint64> m_lastFlushAt;
    bool m_dirty = false;
    bool m_scrollTranscript = false;
    bool m_scrollInterpret = false;
    int m_coalesced = 0;
    int m_flushes = 0;
};

} // namespace vexo
