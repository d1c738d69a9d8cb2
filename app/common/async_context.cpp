/*
 * Routes work through process-wide function pointers so that a callback can run in the context of
 * the code that started it. carryAsyncContext takes the context current at that moment and binds
 * it to the callback, which enters it again through runIn. Work tied to an object goes through the
 * owner hook instead. Where the hook that should run a call is null, the call is made directly, so
 * the work still happens.
 */
#include "common/async_context.h"

#include <QTimer>

#include <atomic>

namespace vexo {

namespace {

std::atomic<void (*)(QObject &)> timerHook{nullptr};
std::atomic<void *(*)()> currentHook{nullptr};
std::atomic<void (*)(void *, void (*)(void *), void *)> runHook{nullptr};
std::atomic<void (*)(const QObject &, void (*)(void *), void *)> ownerHook{nullptr};

} // namespace

void setAsyncContextHooks(AsyncContextHooks hooks)
{
    // Each pointer is stored on its own, with no ordering between them: a thread reading during
    // this call could see old and new hooks mixed.
    timerHook.store(hooks.timerMade, std::memory_order_relaxed);
    currentHook.store(hooks.current, std::memory_order_relaxed);
    runHook.store(hooks.runIn, std::memory_order_relaxed);
    ownerHook.store(hooks.runAsOwnerOf, std::memory_order_relaxed);
}

AsyncContextHooks asyncContextHooks()
{
    return {timerHook.load(std::memory_order_relaxed), currentHook.load(std::memory_order_relaxed),
            runHook.load(std::memory_order_relaxed), ownerHook.load(std::memory_order_relaxed)};
}

void runAsOwnerOfImpl(const QObject &object, void (*call)(void *), void *argument)
{
    if (const auto hook = ownerHook.load(std::memory_order_relaxed))
        hook(object, call, argument);
    else
        call(argument);
}

void noteTimerMade(QObject &timer)
{
    if (const auto hook = timerHook.load(std::memory_order_relaxed))
        hook(timer);
}

void noteWaitSourceMade(QObject &source)
{
    noteTimerMade(source);
}

AsyncContext AsyncContext::current()
{
    AsyncContext context;
    if (const auto hook = currentHook.load(std::memory_order_relaxed))
        context.m_context = hook();
    return context;
}

void AsyncContext::runIn(void (*call)(void *), void *argument) const
{
    if (const auto hook = runHook.load(std::memory_order_relaxed))
        hook(m_context, call, argument);
    else
        call(argument);
}

std::function<void()> carryAsyncContext(std::function<void()> call)
{
    const AsyncContext context = AsyncContext::current();
    if (context.isNone())
        return call;
    return [context, call = std::move(call)] { context.run(call); };
}

void ContinueAsOwnerOf::await_suspend(std::coroutine_handle<> handle) const
{
    // The lambda copies the QPointer rather than this awaiter, which may be gone once the
    // coroutine moves on. The copy turns null if the object is destroyed before the event loop
    // gets here.
    QTimer::singleShot(0, [handle, object = m_object] {
        if (object)
            runAsOwnerOf(*object, [handle] { handle.resume(); });
        else
            handle.resume();
    });
}

} // namespace vexo
