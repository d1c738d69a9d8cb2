#pragma once

#include "services/media/audio_task.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vexo {

class AppContext;

// Keeps chat voice input from opening the microphone right after a meeting-record window let go
// of it: some devices refuse a second open while the first is still being torn down. One per
// window; event-loop thread only.
class AudioRecordingHandoffGuard : public QObject
{
public:
    static constexpr qint64 kHandoffWindowMs = 1200;

    // clock must outlive the guard.
    explicit AudioRecordingHandoffGuard(Clock &clock, QObject *parent = nullptr);

    // The window's guard, created on first use on the computer's clock.
    [[nodiscard]] static AudioRecordingHandoffGuard &of(AppContext &context);

    // A meeting-record window reported its exit just now.
    void markMeetingExit();
    // Completes at once without a recorded exit or once 1.2 s have passed since it; otherwise
    // after the rest of that time.
    [[nodiscard]] AudioTask<Done> waitForChatStartWindow();

    [[nodiscard]] std::optional<qint64> lastMeetingExitAt() const { return m_lastMeetingExitAt; }

private:
    std::unique_ptr<Clock> m_ownClock;
    Clock &m_clock;
    std::optional<qint64> m_lastMeetingExitAt;
};

} // namespace vexo
