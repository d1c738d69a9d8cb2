#pragma once

// The capture chain's asynchronous steps are QCoro tasks whose result is a value or an
// AudioError (nothing is thrown on purpose). Steps fed by callbacks complete through a
// Completion; sleeps and time bounds run on a Clock so tests can drive them. A coroutine waiting
// on a Completion is resumed queued on the event loop, never inside the callback that completed
// it. Event-loop thread only.

#include "common/async_context.h"
#include "common/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vexo {

struct AudioError
{
    enum class Kind
    {
        Timeout,
        MissingPlugin,
        // The system-audio plug-in answered with an error (VexoSystemAudioException).
        SystemAudio,
        // Another channel's host answered with an error.
        Platform,
        // A state error raised by the capture code itself.
        State,
        Other,
    };

    Kind kind = Kind::Other;
    QString code;
    QString message;

    [[nodiscard]] static AudioError timeout(QString message) { return {Kind::Timeout, {}, std::move(message)}; }
    [[nodiscard]] static AudioError missingPlugin(QString message)
    {
        return {Kind::MissingPlugin, {}, std::move(message)};
    }
    [[nodiscard]] static AudioError state(QString message) { return {Kind::State, {}, std::move(message)}; }
    [[nodiscard]] static AudioError platform(QString code, QString message)
    {
        return {Kind::Platform, std::move(code), std::move(message)};
    }
    [[nodiscard]] static AudioError systemAudio(QString code, QString message)
    {
        return {Kind::SystemAudio, std::move(code), std::move(message)};
    }
    [[nodiscard]] static AudioError other(QString message) { return {Kind::Other, {}, std::move(message)}; }

    // The text form used in log lines and in messages that carry another error's text.
    [[nodiscard]] QString text() const;
};

struct Done
{
};

template<typename T> class Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(AudioError error)
        : m_error(std::move(error))
    {
    }

    [[nodiscard]] bool ok() const { return m_value.has_value(); }
    [[nodiscard]] const T &value() const { return *m_value; }
    [[nodiscard]] T &value() { return *m_value; }
    [[nodiscard]] const AudioError &error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<AudioError> m_error;
};

// The readable message of a system-audio plug-in error by its code.
[[nodiscard]] QString systemAudioDiagnosticMessage(const QString &code, const QString &message);

template<typename T> using AudioTask = QCoro::Task<Result<T>>;

namespace detail {

// Runs fn queued on the event loop of the main thread; dropped when no application exists.
void postToEventLoop(std::function<void()> fn);

template<typename T> struct CompletionState
{
    std::optional<Result<T>> result;
    // Each resumes its coroutine as the code that began the wait: a window's line after a step
    // answered on another thread (or by an unclaimed object) is still that window's.
    std::vector<std::function<void()>> waiters;
};

} // namespace detail

// The completing side of a step fed by callbacks. Copies share one outcome; the first resolve
// wins. Any number of coroutines may wait on it.
template<typename T> class Completion
{
public:
    void resolve(Result<T> value) const
    {
        if (m_state->result)
            return;
        m_state->result = std::move(value);
        for (std::function<void()> &waiter : std::exchange(m_state->waiters, {}))
            detail::postToEventLoop(std::move(waiter));
    }

    [[nodiscard]] bool isDone() const { return m_state->result.has_value(); }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::shared_ptr<detail::CompletionState<T>> state;
            bool await_ready() const noexcept { return state->result.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter)
            {
                state->waiters.push_back(carryAsyncContext([waiter] { waiter.resume(); }));
            }
            Result<T> await_resume() const { return *state->result; }
        };
        return Awaiter{m_state};
    }

    // A task of its own that ends with this outcome.
    [[nodiscard]] AudioTask<T> task() const { return awaitOutcome(*this); }

private:
    static AudioTask<T> awaitOutcome(Completion completion) { co_return co_await completion; }

    std::shared_ptr<detail::CompletionState<T>> m_state = std::make_shared<detail::CompletionState<T>>();
};

template<typename T> [[nodiscard]] AudioTask<T> completed(Result<T> value)
{
    co_return value;
}

// Completes after ms by the clock.
[[nodiscard]] AudioTask<Done> sleepFor(Clock &clock, qint64 ms);

namespace detail {

// Hands the operation's outcome on; an exception thrown inside it becomes an error.
template<typename T> QCoro::Task<> forwardOutcome(AudioTask<T> operation, Completion<T> to)
{
    try {
        to.resolve(co_await operation);
    } catch (...) {
        to.resolve(AudioError::other(QStringLiteral("unexpected exception")));
    }
}

} // namespace detail

// The operation's result, or `onTimeout` when it has not completed within ms. The operation runs
// on; its late result is dropped, so whatever it does late must check that it still belongs to
// the current run.
template<typename T> [[nodiscard]] AudioTask<T> withTimeout(Clock &clock, AudioTask<T> operation, qint64 ms, AudioError onTimeout)
{
    Completion<T> first;
    // Lives in this frame: gone once the outcome is in, and never inside its own callback.
    const std::unique_ptr<ClockTimer> timer = clock.createTimer();
    timer->start(ms, false, [first, onTimeout] { first.resolve(onTimeout); });
    detail::forwardOutcome(std::move(operation), first);
    co_return co_await first;
}

} // namespace vexo
