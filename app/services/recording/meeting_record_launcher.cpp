/*
 * Opens the recording window through the window manager and, if asked, waits on the exit bridge
 * until that window is gone.
 */
#include "services/recording/meeting_record_launcher.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "services/media/audio_task.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/recording/meeting_record_window_manager.h"

#include <QPointer>

namespace vexo {

QCoro::Task<bool> openMeetingRecordWindow(AppContext &context, std::optional<QString> scheduleId,
                                          std::optional<QString> scheduleTitle, bool waitUntilClosed)
{
    if (!context.windows())
        co_return false;
    MeetingRecordExitBridge &bridge = MeetingRecordExitBridge::ensure(context);
    bridge.registerMainWindow();
    MeetingRecordWindowManager &manager = MeetingRecordWindowManager::ensure(context);
    if (!waitUntilClosed)
        co_return manager.openMeetingRecord(std::move(scheduleId), std::move(scheduleTitle));

    Completion<Done> closed;
    // Listening starts before the window opens, so a close that comes early is not missed; a
    // failed open takes the listener off again.
    const int token = bridge.addClosedListener([closed] { closed.resolve(Done{}); });
    // The bridge may be destroyed during the long wait, so it is checked before the listener is
    // removed.
    QPointer<MeetingRecordExitBridge> alive(&bridge);
    if (!manager.openMeetingRecord(std::move(scheduleId), std::move(scheduleTitle))) {
        bridge.removeListener(token);
        co_return false;
    }
    SystemClock clock;
    // 12 x 3,600 x 1,000 ms.
    constexpr qint64 kTwelveHoursMs = 43'200'000;
    const AudioError timedOut = AudioError::timeout({});
    // The result is dropped, so a timeout ends in true just as a real close does.
    AudioTask<Done> waiting = withTimeout(clock, closed.task(), kTwelveHoursMs, timedOut);
    (void)co_await std::move(waiting);
    if (alive)
        alive->removeListener(token);
    co_return true;
}

} // namespace vexo
