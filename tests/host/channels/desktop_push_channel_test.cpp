/*
 * Tests the push channel end to end over one in-process messenger: the app side calls methods and
 * listens for events, the host side serves them, and a hand-operated source stands in for the push
 * service. A call travels from the app to the host channel, which asks the source for a channel
 * address; the test then settles that request, and the answer returns both to the waiting calls
 * and as an event. Delivery goes through the Qt event loop, so tests wait or drain before they
 * check. The later fixture puts the app's own push strategy on the same messenger.
 */
#include "host/desktop_push_channel.h"
#include "platform/engine/engine_messenger.h"
#include "services/push/windows_wns_push_strategy.h"
#include "tests/support/gateway_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace vexo::engine;
using vexo::host::DesktopPushChannel;
using vexo::host::PushChannelSource;
using vexo::test::waitUntil;

namespace {

// A push source whose requests the test settles by hand, from a thread of its choice.
class HandPushSource : public PushChannelSource
{
public:
    // Both callbacks are kept after use, so a test can answer late, from another thread, or after
    // the request has timed out.
    struct Request
    {
        std::function<void(QString)> created;
        std::function<void(QString)> failed;
    };
    // Only records the request; nothing is answered until the test calls one of the callbacks. The
    // vector has no lock, so this must run on the thread that reads requests.
    void requestChannel(std::function<void(QString)> onCreated, std::function<void(QString)> onFailed) override
    {
        requests.push_back({std::move(onCreated), std::move(onFailed)});
    }
    std::vector<Request> requests;
};

// The main window's push channel on a real messenger, and the app's side of both channels.
class PushChannelTest : public ::testing::Test
{
protected:
    // Outcome of one call. Counters instead of flags let a test notice a call that is answered
    // twice: total() must end at exactly 1.
    struct Heard
    {
        int successes = 0;
        int errors = 0;
        int notImplemented = 0;
        StandardValue value;
        MethodError error;
        [[nodiscard]] int total() const { return successes + errors + notImplemented; }
    };

    // Passes on whatever source holds at this moment, so a test that replaces the source has to do
    // so before calling this.
    void make(int timeoutMs = DesktopPushChannel::kDefaultRequestTimeoutMs)
    {
        // The old channel lets go of the names before the new one takes them.
        channel.reset();
        channel = std::make_unique<DesktopPushChannel>(messenger.nativeSide(), source, timeoutMs);
    }
    // Returns before the answer arrives. The callbacks hold a reference to heard, which therefore
    // has to outlive the answer.
    void call(const char *method, Heard &heard)
    {
        app.invokeMethod(QString::fromLatin1(method), {},
                         MethodResponse{[&heard](const StandardValue &v) { ++heard.successes; heard.value = v; },
                                        [&heard](const MethodError &e) { ++heard.errors; heard.error = e; },
                                        [&heard] { ++heard.notImplemented; }});
    }
    // Waits until listening is confirmed, then drains so that events replayed to a new listener
    // have arrived when this returns.
    void listen()
    {
        bool listened = false;
        events.listen({}, StreamListener{[this](const StandardValue &event) { heard.push_back(event); }},
                      [&listened](std::optional<MethodError>) { listened = true; });
        ASSERT_TRUE(waitUntil([&] { return listened; }));
        drain();
    }
    // Several passes, because handling one event may post another. Tests also use it before
    // checking that something did not happen, to give an unwanted answer the chance to show up.
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The heard events' "type" texts, in order.
    QStringList types() const
    {
        QStringList out;
        for (const StandardValue &event : heard)
            out.append(field(event, "type"));
        return out;
    }
    // Gives an empty string for a value that is not a map, a missing key and a value that is not
    // text, so a check against real text fails instead of dereferencing null.
    static QString field(const StandardValue &event, const char *key)
    {
        const ValueMap *map = event.asMap();
        if (!map)
            return {};
        const auto it = map->find(StandardValue(key));
        return it != map->end() && it->second.asString() ? *it->second.asString() : QString();
    }
    static ValueMap notification(int n)
    {
        return ValueMap{{StandardValue("type"), StandardValue("notification")},
                        {StandardValue("payload"), StandardValue(QStringLiteral("push-%1").arg(n))}};
    }

    // Members are destroyed in reverse order: the channel goes before the source and the messenger
    // it was built on.
    EngineMessenger messenger;
    MethodChannel app{messenger.appSide(), QString::fromLatin1(vexo::host::kPushMethodChannel)};
    EventChannel events{messenger.appSide(), QString::fromLatin1(vexo::host::kPushEventChannel)};
    std::shared_ptr<HandPushSource> source = std::make_shared<HandPushSource>();
    std::unique_ptr<DesktopPushChannel> channel;
    std::vector<StandardValue> heard;
};

} // namespace

TEST_F(PushChannelTest, CallsWaitingForTheFirstChannelShareOneRequestAndOneAnswer)
{
    make();
    listen();
    Heard first, second;
    call("getWnsChannelUri", first);
    call("getDeviceToken", second);
    ASSERT_TRUE(waitUntil([&] { return source->requests.size() == 1; }));
    // The wait above ends at the first request; draining gives a wrongly sent second one time to
    // appear before the count is checked again.
    drain();
    EXPECT_EQ(source->requests.size(), 1u);
    EXPECT_EQ(first.total() + second.total(), 0);

    // The source answers on a thread of its own.
    std::thread([&] { source->requests.front().created(QStringLiteral("https://push.test/ch/1")); }).join();
    // join() only shows that the callback has returned on its thread. The answers still have to
    // travel through the messenger, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return first.total() && second.total(); }));
    drain();
    EXPECT_EQ(first.successes, 1);
    EXPECT_EQ(second.successes, 1);
    EXPECT_EQ(first.value, StandardValue("https://push.test/ch/1"));
    EXPECT_EQ(second.value, StandardValue("https://push.test/ch/1"));
    // Two waiting calls, yet a single event: it belongs to the channel's change, not to each
    // answer.
    EXPECT_EQ(types(), QStringList{"deviceToken"});
    EXPECT_EQ(field(heard.front(), "token"), QStringLiteral("https://push.test/ch/1"));

    // Known now: answered at once, with no new request.
    Heard third;
    call("getWnsChannelUri", third);
    ASSERT_TRUE(waitUntil([&] { return third.total() == 1; }));
    EXPECT_EQ(third.value, StandardValue("https://push.test/ch/1"));
    EXPECT_EQ(source->requests.size(), 1u);
}

// A source that never answers: the request times out and every waiting call hears so once; a
// late answer of that request changes nothing.
TEST_F(PushChannelTest, ARequestThatNeverEndsTimesOutAndAnswersEveryWaiter)
{
    // A short timeout of 200 ms, so the test does not sit through the default one.
    make(200);
    listen();
    Heard a, b, c;
    // Three different methods, all joining the same request and ending with the same error.
    call("getWnsChannelUri", a);
    call("requestChannel", b);
    call("registerForRemoteNotifications", c);
    ASSERT_TRUE(waitUntil([&] { return a.total() && b.total() && c.total(); }, 3000));
    drain();
    for (const Heard *h : {&a, &b, &c}) {
        EXPECT_EQ(h->errors, 1);
        EXPECT_EQ(h->total(), 1);
        EXPECT_EQ(h->error.code, QStringLiteral("wns_create_channel"));
        EXPECT_EQ(h->error.details, StandardValue(false));
    }
    EXPECT_EQ(source->requests.size(), 1u);
    EXPECT_FALSE(channel->requestInFlight());
    EXPECT_EQ(types(), QStringList{"registerError"});
    // The event and lastError() carry the same text.
    EXPECT_EQ(field(heard.back(), "message"), channel->lastError());

    // The source still holds the callback of the request that timed out. The channel must
    // recognise it as over: no address is stored and no deviceToken event follows.
    source->requests.front().created(QStringLiteral("https://push.test/late"));
    drain();
    EXPECT_TRUE(channel->channelUri().isEmpty());
    EXPECT_EQ(types(), QStringList{"registerError"});

    // The next call starts a fresh request.
    Heard d;
    call("getWnsChannelUri", d);
    ASSERT_TRUE(waitUntil([&] { return source->requests.size() == 2; }));
    // back() is the new request; front() is still the dead one from before.
    source->requests.back().created(QStringLiteral("https://push.test/ch/2"));
    ASSERT_TRUE(waitUntil([&] { return d.total() == 1; }));
    EXPECT_EQ(d.value, StandardValue("https://push.test/ch/2"));
    // A success clears the error left by the timeout.
    EXPECT_TRUE(channel->lastError().isEmpty());
}

TEST_F(PushChannelTest, RequestChannelForcesAFreshChannelUnlessOneIsRunning)
{
    make();
    Heard first;
    call("getWnsChannelUri", first);
    ASSERT_TRUE(waitUntil([&] { return source->requests.size() == 1; }));
    // Joins the running request: no second request, the same outcome.
    Heard joined;
    call("requestChannel", joined);
    drain();
    EXPECT_EQ(source->requests.size(), 1u);
    source->requests.front().created(QStringLiteral("https://push.test/ch/1"));
    ASSERT_TRUE(waitUntil([&] { return first.total() && joined.total(); }));
    EXPECT_EQ(joined.value, StandardValue("https://push.test/ch/1"));

    // With a known channel and none running it forgets the channel; a read during it waits.
    Heard fresh, reader;
    call("requestChannel", fresh);
    ASSERT_TRUE(waitUntil([&] { return source->requests.size() == 2; }));
    // The old address is gone as soon as the new request starts, before its outcome is known.
    EXPECT_TRUE(channel->channelUri().isEmpty());
    call("getWnsChannelUri", reader);
    drain();
    // The reader must not be given ch/1, which is being replaced; it shares the fate of the
    // running request.
    EXPECT_EQ(reader.total(), 0);
    source->requests.back().failed(QStringLiteral("CreateChannelAsync failed: refused"));
    ASSERT_TRUE(waitUntil([&] { return fresh.total() && reader.total(); }));
    EXPECT_EQ(fresh.error.code, QStringLiteral("wns_create_channel"));
    // The source's own message reaches the caller unchanged.
    EXPECT_EQ(fresh.error.message, QStringLiteral("CreateChannelAsync failed: refused"));
    EXPECT_EQ(reader.error.code, QStringLiteral("wns_create_channel"));
}

TEST_F(PushChannelTest, ListeningReplaysTheStateOnce)
{
    // Each case brings the channel into a state while nobody is listening. The listen that follows
    // must deliver that state as at most one event.
    struct Case
    {
        const char *name;
        // These functions reach the source through this when they run, so they use the one created
        // for their own round.
        std::function<void()> arrange;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"nothing yet", [] {}, {}},
        {"a channel",
         [this] {
             Heard h;
             call("getWnsChannelUri", h);
             ASSERT_TRUE(waitUntil([&] { return !source->requests.empty(); }));
             source->requests.back().created(QStringLiteral("https://push.test/ch/9"));
             ASSERT_TRUE(waitUntil([&] { return h.total() == 1; }));
         },
         {"deviceToken"}},
        {"two failures, no channel",
         [this] {
             for (const char *text : {"first failure", "second failure"}) {
                 Heard h;
                 call("getWnsChannelUri", h);
                 ASSERT_TRUE(waitUntil([&] { return !source->requests.empty(); }));
                 source->requests.back().failed(QString::fromLatin1(text));
                 // Emptied so that the wait in the next pass sees the second request and not the
                 // settled first one.
                 source->requests.clear();
                 ASSERT_TRUE(waitUntil([&] { return h.total() == 1; }));
             }
         },
         {"registerError"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // A new source and channel per case, in this order, since make() hands over the current
        // source.
        source = std::make_shared<HandPushSource>();
        make();
        c.arrange();
        listen();
        EXPECT_EQ(types(), c.expected);
        if (c.expected == QStringList{"registerError"}) {
            // Only the latest failure is replayed; the first one is superseded.
            EXPECT_EQ(field(heard.front(), "message"), QStringLiteral("second failure"));
        }
        // Ends the subscription before the next round clears heard and listens again on the same
        // event channel.
        events.cancel();
        drain();
    }
}

// Notifications from another thread reach a listener in order; without one, a few wait (the
// oldest give way) and go out in order on the next listen.
TEST_F(PushChannelTest, NotificationsAreHeldInASmallQueueUntilSomeoneListens)
{
    make();
    // Three more than the queue holds, so exactly push-0, push-1 and push-2 must be dropped.
    const int sent = DesktopPushChannel::kHeldNotifications + 3;
    std::thread([&] {
        for (int n = 0; n < sent; ++n)
            channel->deliverNotification(notification(n));
    }).join();
    // The notifications were delivered on another thread; draining lets the ones passed on to this
    // thread arrive before the queue is counted.
    drain();
    EXPECT_EQ(channel->heldNotifications(), DesktopPushChannel::kHeldNotifications);
    listen();
    ASSERT_EQ(int(heard.size()), DesktopPushChannel::kHeldNotifications);
    // The first survivor is number sent - kHeldNotifications = 3, so position i holds push-(3 +
    // i).
    for (int i = 0; i < DesktopPushChannel::kHeldNotifications; ++i)
        EXPECT_EQ(field(heard[std::size_t(i)], "payload"), QStringLiteral("push-%1").arg(sent - DesktopPushChannel::kHeldNotifications + i));
    EXPECT_EQ(channel->heldNotifications(), 0);

    // With a listener present the notification goes straight out and the queue stays empty.
    channel->deliverNotification(notification(99));
    ASSERT_TRUE(waitUntil([&] { return int(heard.size()) == DesktopPushChannel::kHeldNotifications + 1; }));
    EXPECT_EQ(field(heard.back(), "payload"), QStringLiteral("push-99"));
    EXPECT_EQ(channel->heldNotifications(), 0);
}

TEST_F(PushChannelTest, DiagnosticsAndUnknownMethods)
{
    make();
    Heard diagnostics, other;
    call("getWnsDiagnostics", diagnostics);
    call("subscribeTopic", other);
    ASSERT_TRUE(waitUntil([&] { return diagnostics.total() && other.total(); }));
    EXPECT_EQ(other.notImplemented, 1);
    ASSERT_NE(diagnostics.value.asMap(), nullptr);
    EXPECT_EQ(diagnostics.value.asMap()->size(), 15u);
    EXPECT_EQ(field(diagnostics.value, "packaging"), QStringLiteral("unpackaged_exe"));
    // Asking for diagnostics must not request a channel as a side effect.
    EXPECT_EQ(source->requests.size(), 0u);
}

// The app's push strategy against the host's channel on one messenger.
class PushStrategyTest : public PushChannelTest
{
protected:
    // Runs getDeviceToken to its end and plays the source where needed. The outer optional tells
    // whether the coroutine has finished, the inner one whether it found a token.
    std::optional<QString> token(vexo::WindowsWnsPushStrategy &strategy)
    {
        std::optional<std::optional<QString>> got;
        // The coroutine uses the lambda's captures after it suspends, so the lambda stays in a
        // named local that lives until the wait below is over.
        auto task = [&]() -> QCoro::Task<> { got = co_await strategy.getDeviceToken(); };
        (void)task();
        // Either the strategy answers by itself, from its cache or with no token, or a request
        // reaches the source and has to be settled here.
        EXPECT_TRUE(waitUntil([&] { return got.has_value() || !source->requests.empty(); }));
        if (!got && !source->requests.empty())
            source->requests.back().created(QStringLiteral("https://push.test/ch/app"));
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        // A coroutine that never finished also gives no token, but the expectation above has then
        // already failed.
        return got.value_or(std::nullopt);
    }
    static QVariantMap diagnosticsOf(vexo::WindowsWnsPushStrategy &strategy)
    {
        std::optional<QVariantMap> diagnostics;
        auto task = [&]() -> QCoro::Task<> { diagnostics = co_await strategy.fetchDiagnostics(); };
        (void)task();
        EXPECT_TRUE(waitUntil([&] { return diagnostics.has_value(); }));
        return diagnostics.value_or(QVariantMap{});
    }
};

TEST_F(PushStrategyTest, TheDeviceTokenComesFromTheHostChannelOnceAndIsCached)
{
    make();
    vexo::WindowsWnsPushStrategy strategy(&messenger.appSide());
    QStringList changes;
    QObject::connect(&strategy, &vexo::WindowsWnsPushStrategy::deviceTokenChanged,
                     [&changes](const QString &t) { changes.append(t); });
    EXPECT_EQ(token(strategy), QStringLiteral("https://push.test/ch/app"));
    // The second call is served without the source: the checks below still find one request and
    // one change signal.
    EXPECT_EQ(token(strategy), QStringLiteral("https://push.test/ch/app"));
    drain();
    EXPECT_EQ(source->requests.size(), 1u);
    EXPECT_EQ(changes, QStringList{"https://push.test/ch/app"});

    // A notification of the host reaches the strategy as it came.
    QList<QVariantMap> notes;
    QObject::connect(&strategy, &vexo::WindowsWnsPushStrategy::notificationReceived,
                     [&notes](const QVariantMap &n) { notes.append(n); });
    channel->deliverNotification(notification(5));
    ASSERT_TRUE(waitUntil([&] { return notes.size() == 1; }));
    EXPECT_EQ(notes.front().value(QStringLiteral("payload")).toString(), QStringLiteral("push-5"));
}

TEST_F(PushStrategyTest, WithoutAChannelOrASourceThereIsNoTokenAndTheDiagnosticsSaySo)
{
    {
        // No host channel served at all.
        vexo::WindowsWnsPushStrategy strategy(&messenger.appSide());
        // Nobody serves the method here, so no request reaches the source and the strategy must
        // finish with no token by itself.
        EXPECT_EQ(token(strategy), std::nullopt);
        // With no host to ask, the diagnostics consist of the single key "error".
        EXPECT_EQ(diagnosticsOf(strategy).keys(), QStringList{"error"});
    }
    // The host channel without a push source: a coded error, so no token; diagnostics come whole.
    channel = std::make_unique<DesktopPushChannel>(messenger.nativeSide(), nullptr);
    vexo::WindowsWnsPushStrategy strategy(&messenger.appSide());
    EXPECT_EQ(token(strategy), std::nullopt);
    const QVariantMap diagnostics = diagnosticsOf(strategy);
    // The same 15 entries as in the direct call above: a missing source does not shorten the
    // diagnostics.
    EXPECT_EQ(diagnostics.size(), 15);
    EXPECT_EQ(diagnostics.value(QStringLiteral("runtimeReady")), QVariant(false));
}
