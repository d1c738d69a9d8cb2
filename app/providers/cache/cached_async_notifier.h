#pragma once

#include "repository/cached_data_controller.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vexo {

// Loading, data or error, as an asynchronous state holder shows it.
template<class T>
struct AsyncState
{
    enum class Status { loading, data, error };
    Status status = Status::loading;
    std::optional<T> value;
    QString error;

    [[nodiscard]] static AsyncState loading() { return {}; }
    [[nodiscard]] static AsyncState data(T v) { return {Status::data, std::move(v), {}}; }
    [[nodiscard]] static AsyncState failed(QString e) { return {Status::error, std::nullopt, std::move(e)}; }
};

// The signal half of every cached state holder (templates cannot declare signals).
class CachedStateHolder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};

// A state holder whose state comes from a CachedDataController: the cached value at once, then
// the fresh one. Subclasses give the key, the payload codec, the equality test and the fetch.
// UI thread only.
template<class T>
class CachedAsyncNotifier : public CachedStateHolder
{
public:
    explicit CachedAsyncNotifier(CachedDataContext context, QObject *parent = nullptr)
        : CachedStateHolder(parent)
        , m_context(std::move(context))
    {
    }

    [[nodiscard]] const AsyncState<T> &state() const { return m_state; }

    QCoro::Task<> build()
    {
        QPointer<CachedStateHolder> alive(this);
        const quint64 generation = ++m_buildGeneration;
        setState(AsyncState<T>::loading());
        QCoro::Task<CacheFetchResult<T>> loading =
            controller().hydrateAndFetch([this](const T &cached) { setState(AsyncState<T>::data(cached)); });
        const CacheFetchResult<T> result = co_await loading;
        if (!alive || generation != m_buildGeneration)
            co_return;
        if (result.ok())
            setState(AsyncState<T>::data(*result.value));
        else
            setState(AsyncState<T>::failed(result.error ? result.error->message : QString()));
    }

    QCoro::Task<> refreshSilently(bool forceNetwork = false)
    {
        QPointer<CachedStateHolder> alive(this);
        QCoro::Task<std::optional<CacheFetchError>> refreshing = controller().refreshSilently(
            [this, alive](const T &fresh) {
                if (alive)
                    setState(AsyncState<T>::data(fresh));
            },
            [this, alive]() -> std::optional<T> { return alive ? m_state.value : std::nullopt; }, forceNetwork);
        const std::optional<CacheFetchError> error = co_await refreshing;
        if (alive && error)
            setState(AsyncState<T>::failed(error->message));
    }

    // After the caller changed the data on the server: what a fetch already running answers is
    // old, so the next refresh asks again and that answer is never shown.
    void supersedeRunningFetch() { controller().supersedeRunningFetch(); }

protected:
    [[nodiscard]] virtual QString cacheKey() const = 0;
    [[nodiscard]] virtual std::optional<T> decodePayload(const QCborMap &payload) const = 0;
    [[nodiscard]] virtual QCborMap encodePayload(const T &value) const = 0;
    [[nodiscard]] virtual bool dataEquals(const std::optional<T> &shown, const T &fresh) const = 0;
    virtual QCoro::Task<CacheFetchResult<T>> fetchRemote() = 0;
    // Whether a fetched value replaces the disk copy.
    [[nodiscard]] virtual bool keepsOnDisk(const T &) const { return true; }
    // An encode that reads nothing but its value, to write large values on a worker thread; none
    // writes on this thread through encodePayload.
    [[nodiscard]] virtual typename CachedDataController<T>::Encode backgroundEncode() const { return {}; }

    void setState(AsyncState<T> state)
    {
        m_state = std::move(state);
        emit changed();
    }

    // Created on first use and again whenever the key changes.
    CachedDataController<T> &controller()
    {
        const QString key = cacheKey();
        if (!m_controller || m_controller->cacheKey() != key) {
            QPointer<CachedStateHolder> alive(this);
            // A fetch may finish after the holder is gone: it then decodes, encodes and compares
            // nothing, and counts as unchanged so nothing is written.
            m_controller = std::make_unique<CachedDataController<T>>(
                m_context, key,
                [this, alive](const QCborMap &payload) {
                    return alive ? decodePayload(payload) : std::optional<T>();
                },
                [this, alive](const T &value) { return alive ? encodePayload(value) : QCborMap(); },
                [this, alive](const std::optional<T> &shown, const T &fresh) {
                    return !alive || dataEquals(shown, fresh);
                },
                [this, alive]() -> QCoro::Task<CacheFetchResult<T>> {
                    if (!alive)
                        return noHolder();
                    return fetchRemote();
                });
            m_controller->setKeepOnDisk([this, alive](const T &value) { return alive && keepsOnDisk(value); });
            m_controller->setBackgroundEncode(backgroundEncode());
        }
        return *m_controller;
    }

private:
    static QCoro::Task<CacheFetchResult<T>> noHolder()
    {
        co_return CacheFetchResult<T>::failure({QStringLiteral("state holder gone"), false});
    }

    CachedDataContext m_context;
    AsyncState<T> m_state;
    std::unique_ptr<CachedDataController<T>> m_controller;
    quint64 m_buildGeneration = 0;
};

} // namespace vexo
