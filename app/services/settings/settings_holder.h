#pragma once

#include "providers/cache/cached_async_notifier.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// A settings record loaded from the server: loading, the record, or the holder's failure text.
// UI thread only.
template<class T>
class SettingsHolder : public CachedStateHolder
{
public:
    // None is a failed load.
    using Load = std::function<QCoro::Task<std::optional<T>>()>;

    SettingsHolder(Load load, QString failure, QObject *parent = nullptr)
        : CachedStateHolder(parent), m_load(std::move(load)), m_failure(std::move(failure))
    {
    }

    [[nodiscard]] const AsyncState<T> &state() const { return m_state; }
    [[nodiscard]] const std::optional<T> &value() const { return m_state.value; }

    // Loads again. A record already shown stays on screen until the answer; only the latest load
    // speaks, and a write that started before it no longer touches what it brings.
    QCoro::Task<> build()
    {
        QPointer<CachedStateHolder> alive(this);
        const quint64 generation = ++m_generation;
        if (!m_state.value)
            setState(AsyncState<T>::loading());
        QCoro::Task<std::optional<T>> loading = m_load();
        std::optional<T> loaded = co_await loading;
        if (!alive || generation != m_generation)
            co_return;
        setState(loaded ? AsyncState<T>::data(std::move(*loaded)) : AsyncState<T>::failed(m_failure));
    }

protected:
    void setState(AsyncState<T> state)
    {
        m_state = std::move(state);
        emit changed();
    }
    void setValue(T value)
    {
        if (m_state.value && *m_state.value == value)
            return;
        setState(AsyncState<T>::data(std::move(value)));
    }
    [[nodiscard]] quint64 generation() const { return m_generation; }

private:
    Load m_load;
    QString m_failure;
    AsyncState<T> m_state;
    quint64 m_generation = 0;
};

// A record of switches written optimistically: a change shows at once and goes back when the
// server refuses it, but only on the keys no later change has taken over since, so a late failure
// never undoes a later success (or a reload). UI thread only.
template<class T>
class SwitchSettingsHolder : public SettingsHolder<T>
{
public:
    // True when the server took the change.
    using Send = std::function<QCoro::Task<bool>(QJsonObject)>;

    SwitchSettingsHolder(typename SettingsHolder<T>::Load load, Send send, QString failure, QObject *parent = nullptr)
        : SettingsHolder<T>(std::move(load), std::move(failure), parent), m_send(std::move(send))
    {
    }

protected:
    // Shows the record patched with change, sends body; false at once without a record.
    QCoro::Task<bool> applyChange(QHash<QString, bool> change, QJsonObject body)
    {
        if (!this->value())
            co_return false;
        const T before = *this->value();
        const quint64 generation = this->generation();
        const quint64 sequence = ++m_sequence;
        T next = before;
        for (auto it = change.cbegin(); it != change.cend(); ++it) {
            next = next.patch(it.key(), it.value());
            m_lastWriter[it.key()] = sequence;
        }
        this->setValue(next);
        QPointer<CachedStateHolder> alive(this);
        QCoro::Task<bool> sending = m_send(std::move(body));
        const bool ok = co_await sending;
        if (!alive || ok || generation != this->generation() || !this->value())
            co_return ok;
        T restored = *this->value();
        for (auto it = change.cbegin(); it != change.cend(); ++it) {
            if (m_lastWriter.value(it.key()) == sequence && restored.valueFor(it.key()) == it.value())
                restored = restored.patch(it.key(), before.valueFor(it.key()));
        }
        this->setValue(restored);
        co_return ok;
    }

private:
    Send m_send;
    quint64 m_sequence = 0;
    QHash<QString, quint64> m_lastWriter;
};

} // namespace vexo
