#pragma once

#include "common/async_context.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <concepts>
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vexo {

namespace detail {

template<typename... Args>
struct SignalValue
{
    using type = void;
};
template<typename Arg>
struct SignalValue<Arg>
{
    using type = std::remove_cvref_t<Arg>;
};

} // namespace detail

// co_await nextSignal(sender, &Sender::signal): resumes once, from the event loop, after the signal's next
// emission, with the value of its argument when it has one. With a time limit it gives that value as an
// optional (true or false for a signal without arguments), none when the limit passed first.
//
// A coroutine waiting on a signal that is emitted again before the loop delivers the first emission (a
// state holder changing twice in a row) is resumed only by the first: QCoro's own signal awaiter, in the
// release the app is built with, delivers the later queued emissions to itself after the coroutine has
// moved on and freed it. Here every queued delivery holds the shared state it reads, and a wait that is
// gone is never resumed. Like QCoro's awaiter, a sender already gone resumes at once (with a default value,
// or none), and one destroyed during the wait never resumes it.
template<bool Timed, typename Sender, typename... Args>
class NextSignal
{
public:
    using Value = typename detail::SignalValue<Args...>::type;
    using Result = std::conditional_t<Timed, std::conditional_t<sizeof...(Args) == 0, bool, std::optional<Value>>, Value>;

    template<typename Owner>
    NextSignal(Sender *sender, void (Owner::*signal)(Args...), std::chrono::milliseconds limit = {})
        : m_sender(sender)
        , m_state(std::make_shared<State>())
    {
        static_assert(sizeof...(Args) <= 1, "a signal of one argument at most");
        if (!sender)
            return;
        // Queued, so the coroutine always resumes from the event loop, never inside the emission;
        // queued by hand so the resumption runs in the context of the code that emitted (a window's
        // log routing follows the reply that woke the wait, not the sender's own tree).
        m_state->connection = QObject::connect(
            sender, signal, sender,
            [state = m_state, sender](const std::remove_cvref_t<Args> &...values) {
                QMetaObject::invokeMethod(
                    sender, carryAsyncContext([state, ... copies = values] { state->emitted(copies...); }),
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        if constexpr (Timed)
            QTimer::singleShot(limit, sender, [state = m_state] { state->timedOut(); });
    }
    // Movable, as the coroutine machinery takes awaiters by value; the state is all a delivery reads.
    NextSignal(NextSignal &&) noexcept = default;
    NextSignal &operator=(NextSignal &&) = delete;
    ~NextSignal()
    {
        if (!m_state)
            return;
        // A coroutine destroyed while it waits is never resumed.
        m_state->ended = true;
        m_state->waiting = {};
        QObject::disconnect(m_state->connection);
    }

    [[nodiscard]] bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { m_state->waiting = waiting; }
    Result await_resume()
    {
        if constexpr (Timed) {
            if constexpr (sizeof...(Args) == 0)
                return m_state->value.has_value();
            else
                return m_state->value ? Result(std::move(*m_state->value)) : std::nullopt;
        } else if constexpr (sizeof...(Args) == 1) {
            return m_state->value ? std::move(*m_state->value) : Value();
        }
    }

private:
    struct State
    {
        std::coroutine_handle<> waiting;
        QMetaObject::Connection connection;
        bool ended = false;
        // Set by the emission; left empty by the time limit.
        std::optional<std::conditional_t<sizeof...(Args) == 0, std::monostate, Value>> value;

        // The first of the emission and the time limit ends the wait.
        void emitted(const std::remove_cvref_t<Args> &...values)
        {
            if (ended)
                return;
            if constexpr (sizeof...(Args) == 0)
                value.emplace();
            else
                value.emplace(values...);
            end();
        }
        void timedOut()
        {
            if (!ended)
                end();
        }
        void end()
        {
            ended = true;
            QObject::disconnect(connection);
            if (const std::coroutine_handle<> resumed = std::exchange(waiting, {}))
                resumed.resume();
        }
    };

    QPointer<Sender> m_sender;
    std::shared_ptr<State> m_state;
};

template<typename Sender, typename Owner, typename... Args>
    requires std::derived_from<Sender, Owner>
[[nodiscard]] NextSignal<false, Sender, Args...> nextSignal(Sender *sender, void (Owner::*signal)(Args...))
{
    return NextSignal<false, Sender, Args...>(sender, signal);
}

template<typename Sender, typename Owner, typename... Args>
    requires std::derived_from<Sender, Owner>
[[nodiscard]] NextSignal<true, Sender, Args...> nextSignal(Sender *sender, void (Owner::*signal)(Args...),
                                                           std::chrono::milliseconds limit)
{
    return NextSignal<true, Sender, Args...>(sender, signal, limit);
}

} // namespace vexo
