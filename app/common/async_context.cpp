#include "common/async_context.h"

#include <atomic>

namespace vexo {

namespace {

std::atomic<TimerMadeHook> timerHook{nullptr};
std::atomic<QueuedCallHook> queuedHook{nullptr};

} // namespace

void setAsyncContextHooks(TimerMadeHook timerMade, QueuedCallHook queuedCall)
{
    timerHook.store(timerMade, std::memory_order_relaxed);
    queuedHook.store(queuedCall, std::memory_order_relaxed);
}

void noteTimerMade(QObject &timer)
{
    if (const TimerMadeHook hook = timerHook.load(std::memory_order_relaxed))
        hook(timer);
}

void noteWaitSourceMade(QObject &source)
{
    noteTimerMade(source);
}

std::function<void()> carryAsyncContext(std::function<void()> call)
{
    const QueuedCallHook hook = queuedHook.load(std::memory_order_relaxed);
    return hook ? hook(std::move(call)) : std::move(call);
}

} // namespace vexo
