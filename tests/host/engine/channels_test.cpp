/*
 * Tests method calls and event streams between the native side and the app side of one messenger
 * in a single process. Each fixture opens a channel of the same name on both sides; calls, replies
 * and events travel as queued work, so a test has to pump the event loop before it looks at
 * results. Results and event sinks are also used from worker threads, and the cases check that
 * replies come back on the owner thread, once per call, and that events keep their order and stop
 * after an end or a cancel.
 */
#include "platform/engine/engine_messenger.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"

#include "tests/support/gateway_fixture.h"
#include "tests/support/queued_call_counter.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace vexo::engine;
using vexo::test::waitUntil;

namespace {

// One engine's messenger with a native method channel and the app's view of it.
class ChannelPair : public ::testing::Test
{
protected:
    // Has to stay above the channels: members are built in declaration order and destroyed in
    // reverse, and both channels are made from this messenger's sides.
    EngineMessenger messenger;
    MethodChannel native{messenger.nativeSide(), QStringLiteral("vexo.test/channel")};
    MethodChannel app{messenger.appSide(), QStringLiteral("vexo.test/channel")};

    // Counters rather than flags, so that a call answered twice shows up as a total of 2.
    struct Heard
    {
        int successes = 0;
        int errors = 0;
        int notImplemented = 0;
        StandardValue value;
        MethodError error;
        [[nodiscard]] int total() const { return successes + errors + notImplemented; }
    };

    // The callbacks hold a reference, so the Heard object must live until the last reply that may
    // still be queued has run.
    MethodResponse recordInto(Heard &heard)
    {
        return MethodResponse{
            [&heard](const StandardValue &v) { ++heard.successes; heard.value = v; },
            [&heard](const MethodError &e) { ++heard.errors; heard.error = e; },
            [&heard] { ++heard.notImplemented; },
        };
    }

    // Gives surplus replies a chance to arrive before the counts are checked. It makes several
    // passes because handling one queued event may post another.
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ChannelPair, EveryCallGetsExactlyOneAnswer)
{
    // The method name picks the misbehaviour: answering several times, answering after an error,
    // or letting the result go without a word.
    native.setMethodCallHandler([](const MethodCall &call, MethodResultPtr result) {
        if (call.method == QLatin1String("ok")) {
            result->success(call.arguments);
            result->success(StandardValue("second")); // dropped
            result->error(QStringLiteral("late"));    // dropped
        } else if (call.method == QLatin1String("fail")) {
            result->error(QStringLiteral("bad_args"), QStringLiteral("expects a bool"));
            result->success();
        } else if (call.method == QLatin1String("forget")) {
            // Dropping the result without answering still answers once.
        } else {
            result->notImplemented();
        }
    });
    Heard ok, fail, forget, other;
    app.invokeMethod(QStringLiteral("ok"), StandardValue(qint64(42)), recordInto(ok));
    app.invokeMethod(QStringLiteral("fail"), {}, recordInto(fail));
    app.invokeMethod(QStringLiteral("forget"), {}, recordInto(forget));
    app.invokeMethod(QStringLiteral("other"), {}, recordInto(other));
    // This wait ends with the first answer to each call, so the drain after it is needed for a
    // second answer to show up in the totals.
    ASSERT_TRUE(waitUntil([&] { return ok.total() && fail.total() && forget.total() && other.total(); }));
    drain();

    EXPECT_EQ(ok.successes, 1);
    EXPECT_EQ(ok.total(), 1);
    EXPECT_EQ(ok.value, StandardValue(qint64(42)));
    EXPECT_EQ(fail.errors, 1);
    EXPECT_EQ(fail.total(), 1);
    EXPECT_EQ(fail.error.code, QStringLiteral("bad_args"));
    EXPECT_EQ(fail.error.message, QStringLiteral("expects a bool"));
    // The unanswered result is released when the handler returns, and the app hears that as not
    // implemented instead of waiting for good.
    EXPECT_EQ(forget.notImplemented, 1);
    EXPECT_EQ(forget.total(), 1);
    EXPECT_EQ(other.notImplemented, 1);
}

TEST_F(ChannelPair, CallWithoutHandlerIsNotImplemented)
{
    Heard heard;
    app.invokeMethod(QStringLiteral("anything"), {}, recordInto(heard));
    ASSERT_TRUE(waitUntil([&] { return heard.total() == 1; }));
    EXPECT_EQ(heard.notImplemented, 1);
}

TEST_F(ChannelPair, SendIsQueuedNeverReentrant)
{
    bool handlerRan = false;
    bool replied = false;
    native.setMethodCallHandler([&](const MethodCall &, MethodResultPtr result) {
        handlerRan = true;
        result->success();
        // Checked after the result was given but before the handler returns, which is when a
        // direct reply would already have run.
        EXPECT_FALSE(replied) << "the reply ran inside the handler";
    });
    app.invokeMethod(QStringLiteral("x"), {}, {[&](const StandardValue &) { replied = true; }, {}, {}});
    // No events have been pumped since the call, so a handler that has run by now can only have
    // been called directly.
    EXPECT_FALSE(handlerRan) << "the handler ran inside invokeMethod";
    ASSERT_TRUE(waitUntil([&] { return replied; }));
}

TEST_F(ChannelPair, LateAnswerFromWorkerThreadArrivesOnOwnerThread)
{
    std::thread worker;
    native.setMethodCallHandler([&worker](const MethodCall &, MethodResultPtr result) {
        // The worker takes its own copy of the result. That keeps it alive after the handler
        // returns; without it the call would be answered as not implemented at once.
        worker = std::thread([result] {
            QThread::msleep(20);
            result->success(StandardValue("from worker"));
        });
    });
    Heard heard;
    QThread *answeredOn = nullptr;
    MethodResponse response = recordInto(heard);
    // Replaces the recording callback, so it has to count and store the value itself besides
    // noting the thread.
    response.onSuccess = [&](const StandardValue &v) {
        ++heard.successes;
        heard.value = v;
        answeredOn = QThread::currentThread();
    };
    app.invokeMethod(QStringLiteral("slow"), {}, response);
    ASSERT_TRUE(waitUntil([&] { return heard.total() == 1; }));
    // A std::thread that is still joinable when it is destroyed ends the process, so it is joined
    // before the test returns.
    worker.join();
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(heard.value, StandardValue("from worker"));
}

TEST_F(ChannelPair, ThrowingHandlerAnswersInternalError)
{
    // The exception must not escape into the event loop; the caller gets it as an error reply with
    // a fixed code.
    native.setMethodCallHandler([](const MethodCall &, MethodResultPtr) { throw std::runtime_error("boom"); });
    Heard heard;
    app.invokeMethod(QStringLiteral("x"), {}, recordInto(heard));
    ASSERT_TRUE(waitUntil([&] { return heard.total() == 1; }));
    EXPECT_EQ(heard.error.code, QStringLiteral("internal_error"));
}

TEST_F(ChannelPair, DestroyedMessengerDropsQueuedWork)
{
    // Uses a messenger of its own, so that it can be destroyed while the posted work is still
    // waiting in the queue.
    auto local = std::make_unique<EngineMessenger>();
    bool ran = false;
    local->appSide().post([&ran] { ran = true; });
    local.reset();
    drain();
    EXPECT_FALSE(ran);
}

namespace {

class EventStream : public ::testing::Test
{
protected:
    EngineMessenger messenger;
    EventChannel native{messenger.nativeSide(), QStringLiteral("vexo.test/stream")};
    EventChannel app{messenger.appSide(), QStringLiteral("vexo.test/stream")};
    // The sink of the last accepted listen. A cancel does not clear it, so after one it may be set
    // but inactive.
    EventSinkPtr sink;
    std::vector<StandardValue> events;
    std::vector<QString> errors;
    int done = 0;
    int cancels = 0;

    void SetUp() override
    {
        // The first callback decides on a listen: a returned error refuses it and keeps no sink,
        // an empty optional accepts it. The argument "refuse" selects the refusal.
        native.setStreamHandler({
            [this](const StandardValue &args, EventSinkPtr s) -> std::optional<MethodError> {
                if (args == StandardValue("refuse"))
                    return MethodError{QStringLiteral("busy"), QStringLiteral("already capturing"), {}};
                sink = std::move(s);
                return std::nullopt;
            },
            [this](const StandardValue &) -> std::optional<MethodError> {
                ++cancels;
                return std::nullopt;
            },
        });
    }

    // Records into the fixture's members, so listeners made one after another add to the same
    // lists.
    StreamListener listener()
    {
        return {
            [this](const StandardValue &v) { events.push_back(v); },
            [this](const MethodError &e) { errors.push_back(e.code); },
            [this] { ++done; },
        };
    }
};

} // namespace

TEST_F(EventStream, EventsFromAWorkerArriveInOrderThenEnd)
{
    // Starts out holding an error, because an accepted listen reports an empty optional; an empty
    // start could not be told from a callback that has not run yet.
    std::optional<MethodError> listenError{MethodError{}};
    app.listen({}, listener(), [&](std::optional<MethodError> e) { listenError = e; });
    ASSERT_TRUE(waitUntil([&] { return sink && !listenError; }));

    std::thread worker([s = sink] {
        // Each event is filled with its own index, so a lost, doubled or swapped event shows in
        // the comparison below.
        for (int i = 0; i < 50; ++i)
            s->success(StandardValue(QByteArray(640, char(i))));
        s->error(QStringLiteral("device_lost"));
        s->endOfStream();
        s->success(StandardValue("after end")); // dropped
    });
    // The owner thread pumps nothing until the worker has finished, so all the events are sent
    // before the first is looked at.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    // Exactly 50: the event sent after the end of the stream would have made it 51.
    ASSERT_EQ(events.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(*events[size_t(i)].asBytes(), QByteArray(640, char(i)));
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("device_lost")});
}

TEST_F(EventStream, CancelStopsDeliveryAndRefusedListenReportsError)
{
    app.listen({}, listener());
    ASSERT_TRUE(waitUntil([&] { return sink != nullptr; }));
    app.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }));
    // Once the native side has handled the cancel the old sink reports itself inactive, and
    // sending through it has no effect.
    EXPECT_FALSE(sink->active());
    sink->success(StandardValue(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());

    std::optional<MethodError> refused;
    app.listen(StandardValue("refuse"), listener(), [&](std::optional<MethodError> e) { refused = e; });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    EXPECT_EQ(refused->code, QStringLiteral("busy"));
}

TEST_F(EventStream, ABurstFromAWorkerIsHandedOverInOneDrain)
{
    app.listen({}, listener());
    ASSERT_TRUE(waitUntil([&] { return sink != nullptr; }));
    // Lets work left over from the listen finish, so that the counter does not pick it up.
    QCoreApplication::processEvents();

    // With 40 events, a hand-over of its own for each would come to about 80 queued calls, against
    // the 41 allowed below.
    vexo::test::QueuedCallCounter counter;
    std::thread worker([s = sink] {
        for (int i = 0; i < 40; ++i)
            s->success(StandardValue(QByteArray(640, char(i))));
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 40u; }));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(*events[size_t(i)].asBytes(), QByteArray(640, char(i)));
    // The messenger's own delivery of each event and a single drain of the sink, not a queued
    // hand-over for every event on top.
    EXPECT_LE(counter.calls, 40 + 1);
}

TEST_F(EventStream, EventsStillWaitingWhenTheListenerCancelsAreDropped)
{
    app.listen({}, listener());
    ASSERT_TRUE(waitUntil([&] { return sink != nullptr; }));
    std::thread worker([s = sink] {
        for (int i = 0; i < 10; ++i)
            s->success(StandardValue(i));
    });
    worker.join();
    // The cancel comes before the owner thread got round to the burst.
    app.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());

    // A new listener hears the sink of its own listen from the start.
    app.listen({}, listener());
    // The cancelled sink is still in the member, so a check for null would pass too early; only an
    // active sink shows that the new listen has arrived.
    ASSERT_TRUE(waitUntil([&] { return sink && sink->active(); }));
    sink->success(StandardValue(7));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1u; }));
    EXPECT_EQ(events.front(), StandardValue(7));
}
