#include "common/next_signal.h"

#include "signal_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vexo;
using vexo::testing::SignalSource;

namespace {

void deliverQueued()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// A state holder that changes twice before the loop runs: the waiting coroutine resumes once, moves on
// to its next wait, and only a later emission ends that one.
TEST(NextSignal, EmissionsQueuedTogetherResumeTheWaitOnce)
{
    SignalSource source;
    int resumes = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await nextSignal(&source, &SignalSource::pinged);
        ++resumes;
        co_await nextSignal(&source, &SignalSource::pinged);
        ++resumes;
    };
    QCoro::Task<> task = waiter();
    source.ping();
    source.ping();
    EXPECT_EQ(resumes, 0) << "resumed inside the emission";
    deliverQueued();
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(task.isReady());
    source.ping();
    deliverQueued();
    EXPECT_EQ(resumes, 2);
    EXPECT_TRUE(task.isReady());
}

// The value is the first emission's; the ones queued behind it are not seen by a later wait either.
TEST(NextSignal, TheWaitGetsTheFirstEmissionsValue)
{
    SignalSource source;
    QStringList seen;
    auto waiter = [&]() -> QCoro::Task<> {
        seen << co_await nextSignal(&source, &SignalSource::sent);
        seen << co_await nextSignal(&source, &SignalSource::sent);
    };
    QCoro::Task<> task = waiter();
    source.send(QStringLiteral("first"));
    source.send(QStringLiteral("second"));
    deliverQueued();
    EXPECT_EQ(seen, QStringList{QStringLiteral("first")});
    source.send(QStringLiteral("third"));
    deliverQueued();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    EXPECT_TRUE(task.isReady());
}

// A sender already gone does not hold the coroutine; one destroyed during the wait never resumes it, and
// its queued emission is dropped with it.
TEST(NextSignal, SendersThatAreGone)
{
    bool resumed = false;
    auto waitOn = [&](SignalSource *source) -> QCoro::Task<> {
        const QString value = co_await nextSignal(source, &SignalSource::sent);
        EXPECT_TRUE(value.isEmpty());
        resumed = true;
    };
    QCoro::Task<> atOnce = waitOn(nullptr);
    EXPECT_TRUE(resumed);

    resumed = false;
    auto source = std::make_unique<SignalSource>();
    QCoro::Task<> never = waitOn(source.get());
    source->send(QStringLiteral("queued"));
    source.reset();
    deliverQueued();
    EXPECT_FALSE(resumed);
}

// With a time limit: the emission's value when it comes first, none when the limit passes first; the
// other of the two then changes nothing.
TEST(NextSignal, ATimeLimitEndsTheWaitWithoutAValue)
{
    using namespace std::chrono_literals;
    SignalSource source;
    const auto runUntil = [](const std::function<bool()> &done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    QList<std::optional<QString>> texts;
    QList<bool> pings;
    auto waiter = [&]() -> QCoro::Task<> {
        texts << co_await nextSignal(&source, &SignalSource::sent, 20ms);
        texts << co_await nextSignal(&source, &SignalSource::sent, 10min);
        pings << co_await nextSignal(&source, &SignalSource::pinged, 20ms);
        pings << co_await nextSignal(&source, &SignalSource::pinged, 10min);
    };
    QCoro::Task<> task = waiter();
    runUntil([&] { return !texts.isEmpty(); }); // the first limit passes
    EXPECT_EQ(texts, QList<std::optional<QString>>{std::nullopt});
    source.send(QStringLiteral("in time"));
    deliverQueued();
    EXPECT_EQ(texts, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("in time")}));
    runUntil([&] { return !pings.isEmpty(); }); // the third limit passes
    EXPECT_EQ(pings, QList<bool>{false});
    source.ping();
    deliverQueued();
    EXPECT_EQ(pings, (QList<bool>{false, true}));
    EXPECT_TRUE(task.isReady());
}
