#pragma once

#include "common/next_signal.h"
#include "providers/cache/cached_async_notifier.h"
#include "services/billing/billing_api_exception.h"

#include <QPointer>

#include <functional>

namespace vexo {

// One billing resource's state: loading, data or error, with the last known value kept readable
// while it reloads and after an error.
template<class T>
struct BillingHolderState
{
    enum class Status { loading, data, error };
    Status status = Status::loading;
    std::optional<T> value; // the last known value
    std::optional<BillingFailure> error;

    [[nodiscard]] bool isLoading() const { return status == Status::loading; }
    [[nodiscard]] bool hasError() const { return status == Status::error; }
    [[nodiscard]] bool hasData() const { return status == Status::data; }
};

// The state holder of one billing resource. build() loads it (showing loading); the silent refresh
// fetches without a loading phase and keeps the last good value on failure. Every fetch takes a
// ticket when it starts, and an answer is stored only when no later-started fetch (or applied
// value) has been stored already, so of a rebuild and a silent refresh that overlap the newer
// answer wins whichever arrives last. UI thread only.
template<class T>
class BillingNotifier : public CachedStateHolder
{
public:
    using State = BillingHolderState<T>;
    using Fetch = std::function<QCoro::Task<BillingResult<T>>()>;

    explicit BillingNotifier(Fetch fetch, QObject *parent = nullptr)
        : CachedStateHolder(parent)
        , m_fetch(std::move(fetch))
    {
    }

    [[nodiscard]] const State &state() const { return m_state; }
    [[nodiscard]] const std::optional<T> &lastKnownValue() const { return m_state.value; }

    QCoro::Task<> build()
    {
        QPointer<CachedStateHolder> alive(this);
        const quint64 ticket = ++m_started;
        ++m_building;
        m_state.status = State::Status::loading;
        m_state.error.reset();
        emit changed();
        Fetch fetch = m_fetch;
        BillingResult<T> result = co_await fetch();
        if (!alive)
            co_return;
        --m_building;
        if (admit(ticket)) {
            if (result.value)
                storeValue(std::move(*result.value));
            else
                storeFailure(std::move(*result.failure));
        } else if (m_building == 0) {
            // A refresh waiting for this build goes on.
            emit changed();
        }
    }

    // Never fails; failures fall back to the last good value, or leave the state as it is.
    QCoro::Task<> refreshSilently()
    {
        QPointer<CachedStateHolder> alive(this);
        co_await settle();
        if (!alive)
            co_return;
        const std::optional<T> remembered = m_state.value;
        const quint64 ticket = ++m_started;
        Fetch fetch = m_fetch;
        BillingResult<T> result = co_await fetch();
        if (!alive || !admit(ticket))
            co_return;
        if (result.value)
            storeValue(std::move(*result.value));
        else if (remembered)
            storeValue(*remembered);
    }

    // Replaces the state with value at once; answers of fetches already running are older.
    void applyValue(T value)
    {
        m_stored = ++m_started;
        storeValue(std::move(value));
    }

protected:
    // Waits for a running build, so that what a refresh remembers is the current value.
    QCoro::Task<> settle()
    {
        QPointer<CachedStateHolder> alive(this);
        while (alive && m_building > 0)
            co_await nextSignal(static_cast<CachedStateHolder *>(this), &CachedStateHolder::changed);
    }

    // Takes a fetch's ticket: false when a later one has been stored already.
    bool admit(quint64 ticket)
    {
        if (ticket < m_stored)
            return false;
        m_stored = ticket;
        return true;
    }

    void storeValue(T value)
    {
        m_state.status = State::Status::data;
        m_state.value = std::move(value);
        m_state.error.reset();
        emit changed();
    }

    void storeFailure(BillingFailure failure)
    {
        m_state.status = State::Status::error;
        m_state.error = std::move(failure);
        emit changed();
    }

    Fetch m_fetch;
    State m_state;
    quint64 m_started = 0;
    quint64 m_stored = 0;
    int m_building = 0;
};

} // namespace vexo
