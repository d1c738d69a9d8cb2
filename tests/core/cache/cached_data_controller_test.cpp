/*
 * Drives CachedDataController through first loads and silent refreshes while the test decides
 * when, and in what order, the remote answers arrive. A call ends up in gatedFetch, which leaves a
 * promise in ManualFetch::pending; the test answers it, runs the event loop until the task has its
 * result, then checks result, callbacks and cache file. User id and offline flag are fixture
 * members read through lambdas, so a test can change them while a fetch is under way. The later
 * tests wrap the same fetch in a notifier, or destroy the owner before the answer comes.
 */
#include "providers/app_providers.h"
#include "providers/cache/cached_async_notifier.h"
#include "repository/cached_data_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using vexo::CacheFetchError;
using vexo::CachedDataController;
using Result = vexo::CacheFetchResult<int>;

namespace {

// A server stand-in the test answers by hand: each fetch waits until answer() is called.
struct ManualFetch
{
    // Counts fetches begun, answered or not; this is how the tests tell a call that joined a
    // running fetch, or stayed with the cache, from one that went out.
    int calls = 0;
    // Holds the latest fetch alone. A test with two under way must save the older pointer before
    // the second begins, or it can no longer answer it.
    std::shared_ptr<QPromise<Result>> pending;

    // Needs a fetch under way, since pending is null before the first one and again after each
    // answer. Moving the promise out empties the slot before the waiting coroutine resumes and
    // perhaps begins another fetch.
    void answer(Result result)
    {
        auto promise = std::move(pending);
        promise->addResult(result);
        promise->finish();
    }
};

// The pointer is taken by value because the coroutine frame keeps its own copy, which holds the
// ManualFetch alive while the fetch is suspended.
QCoro::Task<Result> gatedFetch(std::shared_ptr<ManualFetch> fetch)
{
    ++fetch->calls;
    fetch->pending = std::make_shared<QPromise<Result>>();
    fetch->pending->start();
    // The future is taken before suspending: by the time the answer comes, pending may be empty or
    // belong to a later fetch.
    QFuture<Result> answer = fetch->pending->future();
    co_return co_await answer;
}

// Runs an event loop until the task ends, so it suits tasks that need no answer or have already
// been given one. With an unanswered fetch it would not return.
template<class T>
T awaitTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

class CachedDataControllerTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    // Declared after root because its folder is derived from root's path during construction.
    vexo::LocalDataCache cache{QDir(root.path()).filePath("data_cache")};
    QString userId = QStringLiteral("u1");
    bool offline = false;
    std::shared_ptr<ManualFetch> fetch = std::make_shared<ManualFetch>();
    const QString key = QStringLiteral("meeting/list_p1");

    // The lambdas read the members at the time of the call, so setting userId or offline later
    // also affects a controller already built.
    vexo::CachedDataContext context()
    {
        return {&cache, [this] { return userId; }, [this] { return offline; }};
    }

    // Builds the controller from its context, key, decoder, encoder, equality test and fetch. The
    // equality test treats nothing shown as different from any fresh value, so a first answer is
    // not skipped as unchanged.
    std::unique_ptr<CachedDataController<int>> makeController()
    {
        auto f = fetch;
        return std::make_unique<CachedDataController<int>>(
            context(), key,
            [](const QCborMap &payload) -> std::optional<int> {
                // A payload without n counts as unreadable, not as 0, so a damaged entry can't
                // pass for data.
                if (!payload.contains(QLatin1String("n")))
                    return std::nullopt;
                return int(payload.value(QLatin1String("n")).toInteger());
            },
            [](const int &value) { return QCborMap{{"n", value}}; },
            [](const std::optional<int> &shown, const int &fresh) { return shown && *shown == fresh; },
            [f] { return gatedFetch(f); });
    }

    // Reads the file past the controller, to see what was really stored. It looks under the user
    // signed in at that moment, which matters once a test switches users.
    std::optional<int> cached() const
    {
        return cache.read<int>(userId, key, [](const QCborMap &p) -> std::optional<int> {
            if (!p.contains(QLatin1String("n")))
                return std::nullopt;
            return int(p.value(QLatin1String("n")).toInteger());
        });
    }

    // Runs a task until it suspends on the manual fetch; the test answers and then collects it.
    template<class T>
    struct Running
    {
        // Shared with the callback in start(), so the result lands in the same place when a
        // Running is copied. Its being empty means that the task has not ended.
        std::shared_ptr<std::optional<T>> out = std::make_shared<std::optional<T>>();
    };
    // QCoro tasks run as soon as they are called, so the task handed in has already reached its
    // first suspension. That is why tests can check fetch->calls straight after start().
    template<class T>
    Running<T> start(QCoro::Task<T> &&task)
    {
        Running<T> running;
        auto out = running.out;
        QCoro::connect(std::move(task), &anchor, [out](T value) { *out = std::move(value); });
        return running;
    }

    QObject anchor;
};

} // namespace

TEST_F(CachedDataControllerTest, ThreeCallersShareOneFetchAfterSeeingTheCachedValue)
{
    // The value must be on disk before the calls, since each one reads the cache first.
    ASSERT_TRUE(cache.write(userId, key, QCborMap{{"n", 1}}).ok);
    auto controller = makeController();
    QList<int> shownFromCache;
    auto onCached = [&shownFromCache](const int &v) { shownFromCache << v; };
    auto a = start(controller->hydrateAndFetch(onCached));
    auto b = start(controller->hydrateAndFetch(onCached));
    auto c = start(controller->hydrateAndFetch(onCached));
    // Checked without waiting: the cached value is delivered to all three before any of them
    // suspends.
    EXPECT_EQ(shownFromCache, (QList<int>{1, 1, 1}));
    EXPECT_EQ(fetch->calls, 1);
    fetch->answer(Result::success(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.out->has_value() && b.out->has_value() && c.out->has_value(); }));
    for (const auto &out : {a.out, b.out, c.out})
        EXPECT_EQ((*out)->value, 2);
    EXPECT_EQ(cached(), 2);
    // The shared fetch must be cleared once answered, or later calls would join a finished one.
    EXPECT_FALSE(controller->isFetching());
}

TEST_F(CachedDataControllerTest, FailedFetchShowsTheCachedValueOrTheError)
{
    auto controller = makeController();
    // Nothing is cached yet, so the controller has no value to fall back on and must report the
    // error.
    auto first = start(controller->hydrateAndFetch({}));
    fetch->answer(Result::failure({"offline gateway", false}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.out->has_value(); }));
    ASSERT_TRUE((*first.out)->error.has_value());
    EXPECT_EQ((*first.out)->error->message, "offline gateway");

    ASSERT_TRUE(cache.write(userId, key, QCborMap{{"n", 5}}).ok);
    auto second = start(controller->hydrateAndFetch({}));
    fetch->answer(Result::failure({"500", false}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.out->has_value(); }));
    // With 5 in the cache the same kind of failure is not reported at all: the result is ok and
    // carries the old value.
    EXPECT_TRUE((*second.out)->ok());
    EXPECT_EQ((*second.out)->value, 5);
}

TEST_F(CachedDataControllerTest, OfflineUsesTheCacheWithoutARequestButFetchesWithoutOne)
{
    offline = true;
    auto controller = makeController();
    // Being offline does not block the fetch when there is nothing to show; its answer 3 fills the
    // cache for the next call.
    auto uncached = start(controller->hydrateAndFetch({}));
    EXPECT_EQ(fetch->calls, 1);
    fetch->answer(Result::success(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uncached.out->has_value(); }));
    // Awaited directly, since a cached value must end the task without a fetch to answer.
    const Result fromCache = awaitTask(controller->hydrateAndFetch({}));
    EXPECT_EQ(fromCache.value, 3);
    EXPECT_EQ(fetch->calls, 1);
    // Nor does an unforced silent refresh go out.
    std::optional<int> refreshed;
    awaitTask(controller->refreshSilently([&](const int &v) { refreshed = v; }, [] { return std::optional<int>(3); }));
    EXPECT_EQ(fetch->calls, 1);
    EXPECT_FALSE(refreshed.has_value());
}

TEST_F(CachedDataControllerTest, FailedCacheWriteStillReturnsTheFreshValue)
{
    // A file where the user folder belongs makes every write fail.
    QDir().mkpath(cache.rootFolder());
    // The root folder has to exist first, so that the blocking file can be created at the user
    // folder's path.
    QFile blocker(cache.userFolder(userId));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto controller = makeController();
    auto running = start(controller->hydrateAndFetch({}));
    fetch->answer(Result::success(9));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.out->has_value(); }));
    // The caller asked for data and got it; a failed write must not turn that into an error.
    EXPECT_TRUE((*running.out)->ok());
    EXPECT_EQ((*running.out)->value, 9);
}

TEST_F(CachedDataControllerTest, ConversationNotFoundDropsTheCachedFileAndSurfaces)
{
    ASSERT_TRUE(cache.write(userId, key, QCborMap{{"n", 1}}).ok);
    auto controller = makeController();
    auto running = start(controller->hydrateAndFetch({}));
    // The flag in the error reverses the usual rule. An ordinary failure would return the cached
    // 1, but here the cached data belongs to something that no longer exists, so the error comes
    // through and the file goes.
    fetch->answer(Result::failure({"conversation not found", true}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.out->has_value(); }));
    ASSERT_TRUE((*running.out)->error.has_value());
    EXPECT_TRUE((*running.out)->error->conversationNotFound);
    EXPECT_FALSE(QFile::exists(cache.filePath(userId, key)));
}

TEST_F(CachedDataControllerTest, SilentRefreshLeavesEqualDataAloneUnlessForced)
{
    ASSERT_TRUE(cache.write(userId, key, QCborMap{{"n", 4}}).ok);
    const QString path = cache.filePath(userId, key);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Dating the file back a day makes a rewrite visible, as a new write would carry today's
        // time. On a fresh file the two times could fall too close together to tell apart.
        file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    // Read back from the disk, since the file system may round the time that was set.
    const QDateTime written = QFileInfo(path).lastModified();
    auto controller = makeController();
    int deliveries = 0;
    auto onData = [&deliveries](const int &) { ++deliveries; };
    auto shown = [] { return std::optional<int>(4); };

    auto plain = start(controller->refreshSilently(onData, shown));
    // A second unforced refresh while one runs is dropped.
    const auto dropped = awaitTask(controller->refreshSilently(onData, shown));
    EXPECT_FALSE(dropped.has_value());
    EXPECT_EQ(fetch->calls, 1);
    fetch->answer(Result::success(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain.out->has_value(); }));
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);

    auto forced = start(controller->refreshSilently(onData, shown, true));
    fetch->answer(Result::success(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return forced.out->has_value(); }));
    // Forcing delivers equal data to the callback but does not rewrite the file, whose time stays
    // as it was.
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
}

// After the caller's own change a fetch already running answers old data: the next refresh asks
// again, and the old answer, arriving last, is neither shown nor cached.
TEST_F(CachedDataControllerTest, AfterAChangeTheRunningFetchIsNeitherJoinedNorApplied)
{
    auto controller = makeController();
    // Stands for what the page shows; onData updates it, so later comparisons see the value
    // delivered last.
    std::optional<int> shown = 1;
    QList<int> delivered;
    auto onData = [&](const int &v) {
        delivered << v;
        shown = v;
    };
    auto current = [&shown] { return shown; };
    const auto answerOne = [](const std::shared_ptr<QPromise<Result>> &promise, int value) {
        promise->addResult(Result::success(value));
        promise->finish();
    };

    auto older = start(controller->refreshSilently(onData, current));
    ASSERT_EQ(fetch->calls, 1);
    // Saved now because the next fetch replaces pending, and this promise has to be answered last.
    const std::shared_ptr<QPromise<Result>> before = fetch->pending;
    controller->supersedeRunningFetch();
    auto newer = start(controller->refreshSilently(onData, current));
    ASSERT_EQ(fetch->calls, 2) << "the refresh after the change is not held back nor joined";
    answerOne(fetch->pending, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return newer.out->has_value(); }));
    EXPECT_EQ(delivered, (QList<int>{3}));
    // The old answer 2 differs from the shown 3, so the equality test can't be what keeps it out;
    // it is dropped for being superseded.
    answerOne(before, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return older.out->has_value(); }));
    EXPECT_EQ(delivered, (QList<int>{3}));
    EXPECT_EQ(cached(), 3);

    // A first load under way when the change happens asks again and shows the new answer.
    auto loading = start(controller->hydrateAndFetch({}));
    ASSERT_EQ(fetch->calls, 3);
    const std::shared_ptr<QPromise<Result>> stale = fetch->pending;
    controller->supersedeRunningFetch();
    answerOne(stale, 4);
    // The stale 4 does not end the load. The same task fetches again by itself, so the test waits
    // for the fourth call, not for a result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetch->calls == 4; }));
    // By now pending belongs to that repeated fetch, while stale has already been used up.
    answerOne(fetch->pending, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loading.out->has_value(); }));
    EXPECT_EQ((*loading.out)->value, 5);
    EXPECT_EQ(cached(), 5);
}

// A fetch carries the credentials of the user it was begun for: a caller signed in as someone else
// neither joins it nor sees or stores its answer, whichever way (first load or silent refresh) it came.
TEST_F(CachedDataControllerTest, AFetchBegunAsOneUserNeverServesAnother)
{
    const auto answerOne = [](const std::shared_ptr<QPromise<Result>> &promise, int value) {
        promise->addResult(Result::success(value));
        promise->finish();
    };
    const struct
    {
        const char *name;
        bool secondIsRefresh;
    } cases[] = {{"first load joins", false}, {"silent refresh joins", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        userId = QStringLiteral("alice");
        // Both rounds share the fixture, so the counter and user are reset and bob's file is set
        // back to 1 after the first round left 8 in it.
        fetch->calls = 0;
        ASSERT_TRUE(cache.write(QStringLiteral("bob"), key, QCborMap{{"n", 1}}).ok);
        auto controller = makeController();
        auto asAlice = start(controller->hydrateAndFetch({}));
        ASSERT_EQ(fetch->calls, 1);
        const std::shared_ptr<QPromise<Result>> alicesFetch = fetch->pending;

        // The controller stays the same; just the answer of its user lookup changes while alice's
        // fetch is still open.
        userId = QStringLiteral("bob");
        std::optional<int> shown = 1;
        QList<int> delivered;
        // One of the two is started in each round; the other keeps an empty result and is not
        // looked at.
        Running<Result> asBobLoad;
        Running<std::optional<CacheFetchError>> asBobRefresh;
        if (c.secondIsRefresh)
            asBobRefresh = start(controller->refreshSilently([&](const int &v) { delivered << v; }, [&] { return shown; }));
        else
            asBobLoad = start(controller->hydrateAndFetch({}));
        ASSERT_EQ(fetch->calls, 2) << "bob's call must not join the fetch begun for alice";
        const std::shared_ptr<QPromise<Result>> bobsFetch = fetch->pending;

        // Alice's answer comes first, with bob's own fetch still running, so it has every chance
        // to be taken for his.
        answerOne(alicesFetch, 7);
        ASSERT_TRUE(QTest::qWaitFor([&] { return asAlice.out->has_value(); }));
        EXPECT_FALSE((*asAlice.out)->ok()) << "alice's answer arriving while bob is signed in is not shown";
        // cached() now looks under bob, where the 1 written at the start of the round must still
        // stand.
        EXPECT_EQ(cached(), 1) << "alice's answer must not land in bob's cache";

        answerOne(bobsFetch, 8);
        if (c.secondIsRefresh) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return asBobRefresh.out->has_value(); }));
            EXPECT_EQ(delivered, (QList<int>{8}));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return asBobLoad.out->has_value(); }));
            EXPECT_EQ((*asBobLoad.out)->value, 8);
        }
        EXPECT_EQ(cached(), 8);
        // Alice gets no file either: her answer came when she was no longer signed in and is
        // dropped, not stored under her name.
        EXPECT_FALSE(QFile::exists(cache.filePath(QStringLiteral("alice"), key)));
    }
}

TEST_F(CachedDataControllerTest, NoSignedInUserReadsAndWritesNothing)
{
    // An empty id means nobody is signed in. The fetch still goes out and its value is returned,
    // but the cache is left alone, down to not creating its root folder.
    userId.clear();
    auto controller = makeController();
    auto running = start(controller->hydrateAndFetch({}));
    fetch->answer(Result::success(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.out->has_value(); }));
    EXPECT_EQ((*running.out)->value, 8);
    EXPECT_FALSE(QDir(cache.rootFolder()).exists());
}

namespace {

// A small notifier that supplies the hooks CachedAsyncNotifier calls: key, decoding, encoding,
// comparison and fetch. It uses the same payload shape and hand-answered fetch as the controller
// tests, so the cached-then-fresh sequence can be stopped halfway and looked at.
class CountNotifier final : public vexo::CachedAsyncNotifier<int>
{
public:
    CountNotifier(vexo::CachedDataContext context, std::shared_ptr<ManualFetch> fetch)
        : CachedAsyncNotifier(std::move(context))
        , m_fetch(std::move(fetch))
    {
    }

protected:
    QString cacheKey() const override { return QStringLiteral("user/profile_summary"); }
    std::optional<int> decodePayload(const QCborMap &payload) const override
    {
        if (!payload.contains(QLatin1String("n")))
            return std::nullopt;
        return int(payload.value(QLatin1String("n")).toInteger());
    }
    QCborMap encodePayload(const int &value) const override { return {{"n", value}}; }
    bool dataEquals(const std::optional<int> &shown, const int &fresh) const override { return shown == fresh; }
    QCoro::Task<Result> fetchRemote() override { return gatedFetch(m_fetch); }

private:
    std::shared_ptr<ManualFetch> m_fetch;
};

} // namespace

TEST_F(CachedDataControllerTest, NotifierShowsCachedThenFreshData)
{
    // The key has to equal the one cacheKey() returns, or the notifier would find nothing cached.
    ASSERT_TRUE(cache.write(userId, "user/profile_summary", QCborMap{{"n", 1}}).ok);
    CountNotifier notifier(context(), fetch);
    QList<int> seen;
    QObject::connect(&notifier, &vexo::CachedStateHolder::changed, [&] {
        // States without a value are passed over, so seen lists the values shown and not each
        // change of status.
        if (notifier.state().value)
            seen << *notifier.state().value;
    });
    // build() runs as far as the open fetch, by which time the cached 1 is already shown with
    // status data.
    auto building = notifier.build();
    EXPECT_EQ(notifier.state().status, vexo::AsyncState<int>::Status::data);
    EXPECT_EQ(notifier.state().value, 1);
    fetch->answer(Result::success(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.state().value == 2; }));
    EXPECT_EQ(seen, (QList<int>{1, 2}));
}

// The window that owned the controller goes while its fetches run: the answers that arrive then must
// not reach back into it (its user lookup, its callbacks) nor land in the cache.
TEST_F(CachedDataControllerTest, AnAnswerArrivingAfterTheControllerIsGoneTouchesNothingOfItsOwner)
{
    bool ownerGone = false;
    int lookupsAfterOwnerGone = 0;
    vexo::CachedDataContext watched = context();
    watched.userId = [&] {
        // Lookups made while the owner lives are expected, so counting begins once ownerGone is
        // set.
        lookupsAfterOwnerGone += ownerGone ? 1 : 0;
        return userId;
    };
    auto controller = std::make_unique<CachedDataController<int>>(
        watched, key, [](const QCborMap &) -> std::optional<int> { return std::nullopt; },
        [](const int &value) { return QCborMap{{"n", value}}; },
        [](const std::optional<int> &, const int &) { return false; }, [f = fetch] { return gatedFetch(f); });
    int shown = 0;
    // The bare tasks are kept, not passed to start(), and are collected after the controller has
    // been destroyed.
    QCoro::Task<Result> hydrating = controller->hydrateAndFetch({});
    QCoro::Task<std::optional<CacheFetchError>> refreshing
        = controller->refreshSilently([&shown](const int &value) { shown = value; }, [] { return std::nullopt; }, true);
    // One call for two tasks: the forced refresh joins the load already running, so a single
    // answer has to wake both.
    ASSERT_EQ(fetch->calls, 1);

    // Destroyed while both tasks are suspended. From here on they may use nothing that belonged to
    // the controller or its owner.
    controller.reset();
    ownerGone = true;
    fetch->answer(Result::success(7));

    const Result hydrated = awaitTask(std::move(hydrating));
    // The load still ends, with no value, so code waiting on it is not left hanging.
    EXPECT_FALSE(hydrated.value);
    EXPECT_EQ(awaitTask(std::move(refreshing)), std::nullopt);
    EXPECT_EQ(lookupsAfterOwnerGone, 0);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(cached());
}

// A page can keep a holder after its window's container is gone, with an answer on its way: the
// holder then knows no signed-in user, drops the answer and writes nothing.
TEST_F(CachedDataControllerTest, AHolderOutlivingItsContainerDropsTheAnswerAndWritesNothing)
{
    auto providers = std::make_unique<vexo::ProviderContainer>();
    // The container gets the fixture's user as its signed-in one, so its lookup and cached() refer
    // to the same cache folder.
    providers->read(vexo::authStateProvider)->setState(vexo::AuthState{vexo::AuthStatus::signedIn, userId, std::nullopt, false});
    vexo::CachedDataContext signedIn = context();
    // The reader is made from the container but has to outlive it: it gives the user now and an
    // empty string once the container is gone.
    signedIn.userId = vexo::signedInUserIdReader(*providers);
    ASSERT_EQ(signedIn.userId(), userId);
    auto controller = std::make_unique<CachedDataController<int>>(
        signedIn, key, [](const QCborMap &) -> std::optional<int> { return std::nullopt; },
        [](const int &value) { return QCborMap{{"n", value}}; },
        [](const std::optional<int> &, const int &) { return false; }, [f = fetch] { return gatedFetch(f); });
    int shown = 0;
    QCoro::Task<std::optional<CacheFetchError>> refreshing
        = controller->refreshSilently([&shown](const int &value) { shown = value; }, [] { return std::nullopt; }, true);
    ASSERT_EQ(fetch->calls, 1);

    // Here the controller lives on and its lookup loses its source, the reverse of the test
    // before.
    providers.reset();
    EXPECT_EQ(signedIn.userId(), QString());
    fetch->answer(Result::success(7));

    EXPECT_EQ(awaitTask(std::move(refreshing)), std::nullopt);
    EXPECT_EQ(shown, 0);
    // cached() uses the fixture's userId, which is still set, so it looks just where a stored
    // answer would have landed.
    EXPECT_FALSE(cached());
}
