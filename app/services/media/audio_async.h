#pragma once

// The capture chain's asynchronous steps: a result that is a value or an AudioError (nothing is
// thrown), an eager coroutine type `Async<T>` that callbacks can also complete, and clock-driven
// sleeps and time bounds. Waiting coroutines are resumed queued on the event loop, never inside
// the callback that completed them. Event-loop thread only.

#include "common/clock.h"

#include <QString>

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

namespace detail {

// Runs fn queued on the event loop of the main thread; dropped when no application exists.
void postToEventLoop(std::function<void()> fn);

template<typename T> struct AsyncState
{
    std::optional<Result<T>> result;
    std::vector<std::function<void(const Result<T> &)>> callbacks;

    void complete(Result<T> value)
    {
        if (result)
            return;
        result = std::move(value);
        auto pending = std::exchange(callbacks, {});
        for (auto &callback : pending)
            callback(*result);
    }
};

} // namespace detail

template<typename T> class Promise;

// An operation that completes once with a Result<T>. As a coroutine it starts at once and runs
// detached; dropping the handle never cancels it.
template<typename T> class [[nodiscard]] Async
{
public:
    struct promise_type
    {
        std::shared_ptr<detail::AsyncState<T>> state = std::make_shared<detail::AsyncState<T>>();

        Async get_return_object() { return Async(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_value(Result<T> value) { state->complete(std::move(value)); }
        void unhandled_exception() { state->complete(AudioError::other(QStringLiteral("unexpected exception"))); }
    };

    [[nodiscard]] bool isDone() const { return m_state->result.has_value(); }

    // Called at completion (at once when already complete), inside the completing call.
    void onDone(std::function<void(const Result<T> &)> callback) const
    {
        if (m_state->result)
            callback(*m_state->result);
        else
            m_state->callbacks.push_back(std::move(callback));
    }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<detail::AsyncState<T>> state;
            bool await_ready() const noexcept { return state->result.has_value(); }
            void await_suspend(std::coroutine_handle<> handle)
            {
                state->callbacks.push_back(
                    [handle](const Result<T> &) { detail::postToEventLoop([handle] { handle.resume(); }); });
            }
            Result<T> await_resume() const { return *state->result; }
        };
        return Awaiter{m_state};
    }

private:
    friend class Promise<T>;
    explicit Async(std::shared_ptr<detail::AsyncState<T>> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<detail::AsyncState<T>> m_state;
};

// The completing side of an Async fed by callbacks. Copies share one operation; the first
// resolve wins.
template<typename T> class Promise
{
public:
    [[nodiscard]] Async<T> future() const { return Async<T>(m_state); }
    void resolve(Result<T> value) const { m_state->complete(std::move(value)); }
    [[nodiscard]] bool isDone() const { return m_state->result.has_value(); }

private:
    std::shared_ptr<detail::AsyncState<T>> m_state = std::make_shared<detail::AsyncState<T>>();
};

template<typename T> [[nodiscard]] Async<T> completed(Result<T> value)
{
    Promise<T> promise;
    promise.resolve(std::move(value));
    return promise.future();
}

// Completes after ms by the clock.
[[nodiscard]] Async<Done> sleepFor(Clock &clock, qint64 ms);

// The operation's result, or `onTimeout` when it has not completed within ms. The operation runs
// on; its late result is dropped.
template<typename T> [[nodiscard]] Async<T> withTimeout(Clock &clock, Async<T> operation, qint64 ms, AudioError onTimeout)
{
    Promise<T> promise;
    std::shared_ptr<ClockTimer> timer = clock.createTimer();
    timer->start(ms, false, [promise, onTimeout] { promise.resolve(onTimeout); });
    operation.onDone([promise, timer](const Result<T> &result) mutable {
        timer->stop();
        promise.resolve(result);
        // The timer goes with this callback, outside its own timeout.
        detail::postToEventLoop([timer = std::move(timer)] {});
    });
    return promise.future();
}

} // namespace vexo
