#include "platform/engine/engine_messenger.h"
#include "platform/engine/event_channel.h"
#include "tests/support/queued_call_counter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vexo::engine;

// One second of system audio through the plug-in's event channel: a capture thread sends the two
// 20 ms chunks of each 40 ms packet as it reads them, and the window's thread hands each to the
// listener. One item is one chunk; "calls/chunk" is the queued calls the window's thread ran.
static void BM_CaptureEventsToListener(benchmark::State &state)
{
    constexpr int kPackets = 25;
    const QByteArray chunk(640, '\x01');
    EngineMessenger messenger;
    EventChannel native(messenger.nativeSide(), QStringLiteral("vexo.bench/stream"));
    EventChannel app(messenger.appSide(), QStringLiteral("vexo.bench/stream"));
    EventSinkPtr sink;
    native.setStreamHandler({[&](const StandardValue &, EventSinkPtr s) -> std::optional<MethodError> {
                                 sink = std::move(s);
                                 return std::nullopt;
                             },
                             {}});
    // Both sides sleep while they wait: the capture thread on the condition, the window's thread in
    // its event loop, so the figure holds on one core.
    std::mutex heardMutex;
    std::condition_variable heardChanged;
    qint64 heard = 0;
    app.listen({}, {[&](const StandardValue &) {
                        {
                            const std::lock_guard lock(heardMutex);
                            ++heard;
                        }
                        heardChanged.notify_one();
                    },
                    {}, {}});
    const auto heardSoFar = [&] {
        const std::lock_guard lock(heardMutex);
        return heard;
    };
    while (!sink)
        QCoreApplication::processEvents();

    vexo::test::QueuedCallCounter calls;
    qint64 sent = 0;
    for (auto _ : state) {
        const qint64 first = sent;
        std::thread capture([&, first] {
            for (int p = 1; p <= kPackets; ++p) {
                sink->success(StandardValue(chunk));
                sink->success(StandardValue(chunk));
                // The window's thread catches up between packets, as between the server's fragments.
                std::unique_lock lock(heardMutex);
                heardChanged.wait(lock, [&] { return heard >= first + 2 * p; });
            }
        });
        sent += 2 * kPackets;
        while (heardSoFar() < sent)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        capture.join();
    }
    state.SetItemsProcessed(sent);
    state.counters["calls/chunk"] = double(calls.calls) / double(std::max<qint64>(1, sent));
}
BENCHMARK(BM_CaptureEventsToListener)->Unit(benchmark::kMillisecond);
