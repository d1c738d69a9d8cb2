#pragma once

#include "repository/local_data_cache.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// Why a fetch for a cached screen failed. conversationNotFound (the chat engine's "no such
// conversation") also removes the cached file of the key.
struct CacheFetchError
{
    QString message;
    bool conversationNotFound = false;
};

template<class T>
struct CacheFetchResult
{
    std::optional<T> value;
    std::optional<CacheFetchError> error;

    [[nodiscard]] bool ok() const { return value.has_value() && !error; }
    [[nodiscard]] static CacheFetchResult success(T v) { return {std::move(v), std::nullopt}; }
    [[nodiscard]] static CacheFetchResult failure(CacheFetchError e) { return {std::nullopt, std::move(e)}; }
};

// What a controller reads from its owner: the cache, the signed-in user and the connectivity.
struct CachedDataContext
{
    LocalDataCache *cache = nullptr;
    std::function<QString()> userId;  // the signed-in user's id, or empty
    std::function<bool()> isOffline;  // the connectivity monitor says offline ("unknown" is online)
};

// Hydrate-then-fetch for one cache key: the cached value goes to the screen at once, one fetch
// (shared by every caller while it runs) brings the fresh value, which is written back only when
// it differs. UI thread only. Work still running when the controller goes away finishes on its
// own state and touches nothing else.
template<class T>
class CachedDataController
{
public:
    using Result = CacheFetchResult<T>;
    using Decode = std::function<std::optional<T>(const QCborMap &)>;
    using Encode = std::function<QCborMap(const T &)>;
    using Equals = std::function<bool(const std::optional<T> &, const T &)>;
    using Fetch = std::function<QCoro::Task<Result>()>;
    using Keep = std::function<bool(const T &)>;

    CachedDataController(CachedDataContext context, QString cacheKey, Decode decode, Encode encode, Equals equals,
                         Fetch fetch)
        : m_core(std::make_shared<Core>())
    {
        m_core->context = std::move(context);
        m_core->cacheKey = std::move(cacheKey);
        m_core->decode = std::move(decode);
        m_core->encode = std::move(encode);
        m_core->equals = std::move(equals);
        m_core->fetch = std::move(fetch);
    }

    // A fetch still running when its owner goes keeps the core alive; what it answers then must
    // touch nothing of the owner (its user lookup and callbacks reach into the window).
    ~CachedDataController()
    {
        if (!m_core)
            return;
        m_core->closed = true;
        // What was handed to a worker lands before the screen that asked for it is gone.
        m_core->lastWrite.waitForFinished();
    }
    CachedDataController(const CachedDataController &) = delete;
    CachedDataController &operator=(const CachedDataController &) = delete;

    // Which fetched values replace the disk copy; by default every one. A value that only reports
    // a failure is shown but must not overwrite the good copy the next start would show.
    void setKeepOnDisk(Keep keep) { m_core->keep = std::move(keep); }
    // An encode that reads nothing but the value it is given: fresh values are then encoded and
    // written on a worker thread, so a large one (a long meeting's detail, a long list) never holds
    // the window up while it turns into JSON.
    void setBackgroundEncode(Encode encode) { m_core->backgroundEncode = std::move(encode); }

    [[nodiscard]] QString cacheKey() const { return m_core->cacheKey; }
    [[nodiscard]] bool isFetching() const { return m_core->inFlight.has_value(); }

    // The value to show: fresh, or the cached one when the fetch failed (errors only without one).
    QCoro::Task<Result> hydrateAndFetch(std::function<void(const T &)> onCached)
    {
        return hydrateAndFetchOn(m_core, std::move(onCached));
    }

    // Fetches again without a loading state. Unforced calls are dropped while one runs; forced ones
    // wait for it. Gives back only a conversation-not-found error; every other failure keeps what
    // is shown.
    QCoro::Task<std::optional<CacheFetchError>> refreshSilently(std::function<void(const T &)> onData,
                                                                std::function<std::optional<T>()> current,
                                                                bool forceNetwork = false)
    {
        return refreshOn(m_core, std::move(onData), std::move(current), forceNetwork);
    }

    // The data changed on the server (the caller's own edit): a fetch already running is neither
    // joined by the next call nor applied when it answers, and a refresh it was part of no longer
    // holds later ones back.
    void supersedeRunningFetch()
    {
        ++m_core->epoch;
        m_core->inFlight.reset();
        m_core->refreshing = false;
    }

    // Keeps a local edit across restarts.
    void persistCurrent(const T &value)
    {
        const QString uid = m_core->userId();
        if (!uid.isEmpty())
            m_core->writeLogged(uid, value);
    }

private:
    struct Core
    {
        CachedDataContext context;
        QString cacheKey;
        Decode decode;
        Encode encode;
        Equals equals;
        Fetch fetch;
        Keep keep;
        Encode backgroundEncode;
        QFuture<void> lastWrite;
        std::optional<QFuture<Result>> inFlight;
        QString inFlightUser; // the user the running fetch was begun for
        quint64 fetchGeneration = 0;
        quint64 epoch = 0; // moves on when what a running fetch answers is known to be old
        bool refreshing = false;
        bool closed = false; // the controller is gone

        [[nodiscard]] bool keeps(const T &value) const { return !keep || keep(value); }
        [[nodiscard]] QString userId() const
        {
            return context.cache && context.userId ? context.userId().trimmed() : QString();
        }
        // An answer fetched for one user never lands in another user's cache or screen.
        [[nodiscard]] bool stillSignedInAs(const QString &uid) const { return userId() == uid; }
        [[nodiscard]] bool shouldFetchRemote() const { return !(context.isOffline && context.isOffline()); }
        [[nodiscard]] bool same(const std::optional<T> &shown, const T &fresh) const
        {
            return equals ? equals(shown, fresh) : false;
        }
        void writeLogged(const QString &uid, const T &value)
        {
            if (backgroundEncode) {
                lastWrite = context.cache->writeInBackground(uid, cacheKey,
                                                             [encode = backgroundEncode, value] { return encode(value); });
                return;
            }
            const LocalDataCacheWriteResult written = context.cache->write(uid, cacheKey, encode(value));
            if (!written.ok)
                qWarning().noquote() << "[LocalDataCache] write failed key=" + cacheKey + " error=" + written.error;
        }
    };

    static QCoro::Task<> runFetch(std::shared_ptr<Core> core, std::shared_ptr<QPromise<Result>> promise, quint64 generation)
    {
        Result result = Result::failure({QStringLiteral("no fetch"), false});
        if (core->fetch) {
            QCoro::Task<Result> fetching = core->fetch();
            result = co_await fetching;
        }
        if (core->fetchGeneration == generation)
            core->inFlight.reset();
        promise->addResult(result);
        promise->finish();
    }

    // A caller joins a running fetch only when it was begun for the same user: the request carried
    // that user's credentials, so its answer is that user's data.
    static QFuture<Result> sharedFetchRemote(const std::shared_ptr<Core> &core, const QString &uid)
    {
        if (core->inFlight && core->inFlightUser == uid)
            return *core->inFlight;
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        core->inFlight = future;
        core->inFlightUser = uid;
        runFetch(core, promise, ++core->fetchGeneration);
        return future;
    }

    static QCoro::Task<Result> hydrateAndFetchOn(std::shared_ptr<Core> core, std::function<void(const T &)> onCached)
    {
        const QString uid = core->userId();
        std::optional<T> cached;
        if (!uid.isEmpty())
            cached = core->context.cache->template read<T>(uid, core->cacheKey, core->decode);
        if (cached && onCached)
            onCached(*cached);
        if (!core->shouldFetchRemote() && cached)
            co_return Result::success(*cached);

        Result fresh;
        quint64 epoch = 0;
        do { // an answer begun before a change is asked for again
            epoch = core->epoch;
            QFuture<Result> fetching = sharedFetchRemote(core, uid);
            fresh = co_await fetching;
            if (core->closed)
                co_return Result::failure(CacheFetchError{QStringLiteral("closed"), false});
        } while (epoch != core->epoch);
        if (!core->stillSignedInAs(uid)) {
            qInfo().noquote() << "[CachedData] dropped an answer fetched before the user changed key=" + core->cacheKey;
            co_return Result::failure(CacheFetchError{QStringLiteral("the signed-in user changed"), false});
        }
        if (fresh.error || !fresh.value) {
            const CacheFetchError error = fresh.error.value_or(CacheFetchError{QStringLiteral("empty result"), false});
            if (error.conversationNotFound) {
                if (!uid.isEmpty())
                    core->context.cache->remove(uid, core->cacheKey);
                co_return Result::failure(error);
            }
            if (!cached)
                co_return Result::failure(error);
            co_return Result::success(*cached);
        }
        // A failed write is logged; the fresh value is shown all the same.
        if (!uid.isEmpty() && !core->same(cached, *fresh.value) && core->keeps(*fresh.value))
            core->writeLogged(uid, *fresh.value);
        co_return fresh;
    }

    static QCoro::Task<std::optional<CacheFetchError>> refreshOn(std::shared_ptr<Core> core,
                                                                 std::function<void(const T &)> onData,
                                                                 std::function<std::optional<T>()> current,
                                                                 bool forceNetwork)
    {
        if (core->refreshing) {
            if (!forceNetwork)
                co_return std::nullopt;
            while (core->refreshing && !core->closed)
                co_await QCoro::sleepFor(std::chrono::milliseconds(16));
            if (core->closed)
                co_return std::nullopt;
        }
        core->refreshing = true;
        const quint64 epoch = core->epoch;
        const QString uid = core->userId();
        const std::optional<T> shown = current ? current() : std::nullopt;
        if (!core->shouldFetchRemote() && shown && !forceNetwork) {
            core->refreshing = false;
            co_return std::nullopt;
        }
        QFuture<Result> fetching = sharedFetchRemote(core, uid);
        Result fresh = co_await fetching;
        if (core->closed)
            co_return std::nullopt;
        if (core->epoch != epoch) {
            qInfo().noquote() << "[CachedData] dropped an answer begun before a change key=" + core->cacheKey;
            co_return std::nullopt;
        }
        core->refreshing = false;
        if (fresh.error || !fresh.value) {
            const CacheFetchError error = fresh.error.value_or(CacheFetchError{QStringLiteral("empty result"), false});
            if (error.conversationNotFound)
                co_return error;
            qInfo().noquote() << "[CachedData] silent refresh failed key=" + core->cacheKey + " error=" + error.message;
            co_return std::nullopt;
        }
        if (!core->stillSignedInAs(uid)) {
            qInfo().noquote() << "[CachedData] dropped an answer fetched before the user changed key=" + core->cacheKey;
            co_return std::nullopt;
        }
        const bool same = core->same(shown, *fresh.value);
        if (!uid.isEmpty() && !same && core->keeps(*fresh.value))
            core->writeLogged(uid, *fresh.value);
        if (!forceNetwork && same)
            co_return std::nullopt;
        if (onData)
            onData(*fresh.value);
        co_return std::nullopt;
    }

    std::shared_ptr<Core> m_core;
};

} // namespace vexo
