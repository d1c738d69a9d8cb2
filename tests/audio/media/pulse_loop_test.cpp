// The sound-server connection's own loop batches what the server sends, yet nobody who waits for
// something is held back by its interval: an answer waited for, a timer due and a stop all come
// at once. The loops here batch for ten seconds, so a wait that sat out the interval would show.

#include "platform/pulse/pulse_loop.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/timeval.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using vexo::audio::PulseLoop;
using namespace std::chrono_literals;

constexpr auto kLongBatch = 10s;
// Far below the batch interval, far above what any of these steps takes on a loaded machine.
constexpr auto kPrompt = 4s;

std::chrono::steady_clock::duration since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start;
}

TEST(PulseLoop, AnswersWaitedForArriveWithoutWaitingOutTheBatch)
{
    PulseLoop loop(kLongBatch);
    ASSERT_TRUE(loop.start());
    const auto start = std::chrono::steady_clock::now();
    PulseLoop::Lock lock(loop);
    pa_context *context = pa_context_new(loop.api(), "vexo-tests");
    ASSERT_NE(context, nullptr);
    pa_context_set_state_callback(context, [](pa_context *, void *l) { static_cast<PulseLoop *>(l)->signal(); }, &loop);
    ASSERT_GE(pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr), 0);
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && pa_context_get_state(context) != PA_CONTEXT_READY)
        lock.wait();
    ASSERT_EQ(pa_context_get_state(context), PA_CONTEXT_READY);
    // Several round trips in a row, each answered as it comes.
    int answers = 0;
    for (int i = 0; i < 5; ++i) {
        struct Query
        {
            PulseLoop *loop;
            bool answered = false;
        } query{&loop};
        pa_operation *op = pa_context_get_server_info(
            context,
            [](pa_context *, const pa_server_info *info, void *q) {
                auto *query = static_cast<Query *>(q);
                query->answered = info != nullptr;
                query->loop->signal();
            },
            &query);
        ASSERT_NE(op, nullptr);
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            lock.wait();
        pa_operation_unref(op);
        answers += query.answered ? 1 : 0;
    }
    EXPECT_EQ(answers, 5);
    EXPECT_LT(since(start), kPrompt);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

TEST(PulseLoop, TimersDueWithinTheBatchFireOnTime)
{
    PulseLoop loop(kLongBatch);
    ASSERT_TRUE(loop.start());
    struct Timers
    {
        PulseLoop *loop;
        bool first = false;
        bool second = false;
    } timers{&loop};
    auto at = [](int ms) {
        timeval when{};
        return *pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(ms) * PA_USEC_PER_MSEC);
    };
    {
        PulseLoop::Lock lock(loop);
        pa_mainloop_api *api = loop.api();
        const timeval first = at(50);
        api->time_new(api, &first,
                      [](pa_mainloop_api *a, pa_time_event *e, const timeval *, void *t) {
                          auto *timers = static_cast<Timers *>(t);
                          timers->first = true;
                          a->time_free(e);
                          // Set on the loop's own thread, with nobody waiting for it.
                          timeval when{};
                          const timeval second = *pa_timeval_add(pa_gettimeofday(&when), 100 * PA_USEC_PER_MSEC);
                          a->time_new(a, &second,
                                      [](pa_mainloop_api *a2, pa_time_event *e2, const timeval *, void *t2) {
                                          static_cast<Timers *>(t2)->second = true;
                                          a2->time_free(e2);
                                      },
                                      t);
                          timers->loop->signal();
                      },
                      &timers);
        while (!timers.first)
            lock.wait();
    }
    const auto start = std::chrono::steady_clock::now();
    bool fired = false;
    while (!fired && since(start) < kPrompt) {
        std::this_thread::sleep_for(10ms);
        PulseLoop::Lock lock(loop);
        fired = timers.second;
    }
    EXPECT_TRUE(fired);
}

TEST(PulseLoop, StopsAtOnceWhileItBatches)
{
    auto loop = std::make_unique<PulseLoop>(kLongBatch);
    ASSERT_TRUE(loop->start());
    // Let it reach its pause.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    loop.reset();
    EXPECT_LT(since(start), kPrompt);
}

} // namespace

// Every loop's wakes land on one grid of the steady clock, whenever each loop last woke, so two
// connections (microphone and loopback) hand over their packets in the same instant.
TEST(PulseLoopBatchGrid, TheNextWakeIsTheFirstGridPointAfterTheLastOne)
{
    using vexo::audio::nextBatchWake;
    using TimePoint = std::chrono::steady_clock::time_point;
    const auto at = [](std::chrono::steady_clock::duration since) { return TimePoint(since); };
    struct Case
    {
        std::chrono::steady_clock::duration lastWake;
        std::chrono::steady_clock::duration expected;
    };
    const Case cases[] = {
        {1'000'000ms, 1'000'080ms},              // on a grid point: one whole interval on
        {1'000'000ms + 1us, 1'000'080ms},        // just past one
        {1'000'079ms + 999us, 1'000'080ms},      // just before the next: the pause is short
        {1'000'030ms, 1'000'080ms},              // woken early by a waiter: back on the grid
        {0ms, 80ms},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextBatchWake(at(c.lastWake), 80ms), at(c.expected)) << c.lastWake.count();

    // Two loops that woke at different moments within one interval meet at the same point.
    EXPECT_EQ(nextBatchWake(at(5'000'003ms), 80ms), nextBatchWake(at(5'000'071ms), 80ms));
}
