/*
 * Makes a chat recording wait until 1200 ms have passed since the last marked meeting exit. The
 * exit time is kept after a wait, so each call works out the remainder afresh.
 */
#include "services/media/audio_recording_handoff_guard.h"

#include "app/app_context.h"
#include "services/media/media_log.h"

#include <algorithm>

namespace vexo {

namespace {

const QString kObjectName = QStringLiteral("AudioRecordingHandoffGuard");

} // namespace

AudioRecordingHandoffGuard::AudioRecordingHandoffGuard(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

AudioRecordingHandoffGuard &AudioRecordingHandoffGuard::of(AppContext &context)
{
    if (auto *guard = context.findChild<AudioRecordingHandoffGuard *>(kObjectName, Qt::FindDirectChildrenOnly))
        return *guard;
    auto clock = std::make_unique<SystemClock>();
    // Owned by the context through its children.
    auto *guard = new AudioRecordingHandoffGuard(*clock, &context);
    // The move leaves the heap clock at the same address, so the reference given to the
    // constructor stays valid.
    guard->m_ownClock = std::move(clock);
    // The lookup above finds the guard by this name; without it each call would create another.
    guard->setObjectName(kObjectName);
    return *guard;
}

void AudioRecordingHandoffGuard::markMeetingExit()
{
    m_lastMeetingExitAt = m_clock.nowMs();
}

AudioTask<Done> AudioRecordingHandoffGuard::waitForChatStartWindow()
{
    if (!m_lastMeetingExitAt)
        return completed<Done>(Done{});
    // A clock set back since the exit must not stretch the wait past the window itself.
    const qint64 remaining
        = std::min(kHandoffWindowMs, kHandoffWindowMs - (m_clock.nowMs() - *m_lastMeetingExitAt));
    // Exit at 5000, now 5300: 900 ms remain. At 6200 nothing does.
    if (remaining <= 0)
        return completed<Done>(Done{});
    media_log::logLine(QStringLiteral("[AudioRecordingHandoffGuard] wait %1ms before chat recording start").arg(remaining));
    return sleepFor(m_clock, remaining);
}

} // namespace vexo
