#pragma once

#include <functional>

class QObject;

namespace vexo {

// What a timer or a queued call carries from the code that started it. The log routing sets the
// hooks, so a window's line logged where such a wait ends is still that window's. Process-wide;
// set once, before the timers and calls they concern; null hooks do nothing.
using TimerMadeHook = void (*)(QObject &timer);
using QueuedCallHook = std::function<void()> (*)(std::function<void()> call);
void setAsyncContextHooks(TimerMadeHook timerMade, QueuedCallHook queuedCall);

// A timer of the system clock was made, on the thread making it.
void noteTimerMade(QObject &timer);
// Another object was made whose events end the waits of the code making it (a socket whose
// handshake and messages that code awaits), on the thread making it: taken as that code's.
void noteWaitSourceMade(QObject &source);
// The call as it should run later, wrapped by the hook (unchanged without one).
[[nodiscard]] std::function<void()> carryAsyncContext(std::function<void()> call);

} // namespace vexo
