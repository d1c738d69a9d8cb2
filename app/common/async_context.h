#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>

namespace vexo {

// What a timer or a queued call carries from the code that started it. The log routing sets the
// hooks, so a window's line logged where such a wait ends is still that window's. Process-wide;
// set once, before the timers and calls they concern; null hooks do nothing.
struct AsyncContextHooks
{
    // A timer or another object whose events end a wait was made, on the thread making it.
    void (*timerMade)(QObject &timer) = nullptr;
    // The context current on this thread (null for none), opaque to everyone but the hooks.
    void *(*current)() = nullptr;
    // Runs call(argument) with the context current, then puts back the one before.
    void (*runIn)(void *context, void (*call)(void *), void *argument) = nullptr;
    // Runs call(argument) as the code that owns object (its window), found when it runs.
    void (*runAsOwnerOf)(const QObject &object, void (*call)(void *), void *argument) = nullptr;
};
void setAsyncContextHooks(AsyncContextHooks hooks);
// The hooks set, for a plug-in that carries contexts with its own copy of this code.
[[nodiscard]] AsyncContextHooks asyncContextHooks();

// A timer of the system clock was made, on the thread making it.
void noteTimerMade(QObject &timer);
// Another object was made whose events end the waits of the code making it (a socket whose
// handshake and messages that code awaits), on the thread making it: taken as that code's.
void noteWaitSourceMade(QObject &source);

// The context current where it is taken, to run later work in: a handler connected to a signal
// that Qt's own objects emit (a socket's queued disconnect) then runs as the code that connected it.
class AsyncContext
{
public:
    [[nodiscard]] static AsyncContext current();

    template <typename F>
    void run(F &&call) const
    {
        if (!m_context) {
            call();
            return;
        }
        runIn([](void *f) { (*static_cast<std::remove_reference_t<F> *>(f))(); },
              const_cast<void *>(static_cast<const void *>(std::addressof(call))));
    }
    [[nodiscard]] bool isNone() const { return !m_context; }

private:
    void runIn(void (*call)(void *), void *argument) const;

    void *m_context = nullptr;
};

void runAsOwnerOfImpl(const QObject &object, void (*call)(void *), void *argument);

// Runs call as the code object belongs to, looked up now: for an object whose waits may have begun
// before its window claimed it, or outside any of its window's work.
template <typename F>
void runAsOwnerOf(const QObject &object, F &&call)
{
    runAsOwnerOfImpl(object, [](void *f) { (*static_cast<std::remove_reference_t<F> *>(f))(); },
                     const_cast<void *>(static_cast<const void *>(std::addressof(call))));
}

// The call as it should run later, in the context current now (unchanged without one).
[[nodiscard]] std::function<void()> carryAsyncContext(std::function<void()> call);

// Awaited, resumes the coroutine on the next turn of the event loop as the code object belongs to
// (looked up then; as it is once object is gone): after a wait whose answer came through an object
// of nobody's window, what the coroutine does next is still object's window's. UI thread.
class ContinueAsOwnerOf
{
public:
    explicit ContinueAsOwnerOf(QObject &object) : m_object(&object) {}
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}

private:
    QPointer<QObject> m_object;
};

} // namespace vexo
