#include "services/media/audio_stream.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Sink
{
    qint64 bytes = 0;
    int errors = 0;
    int ends = 0;
};

} // namespace

// One 20 ms 16 kHz mono chunk handed to state.range(0) listeners, the way the capture chain
// delivers each block. The handlers capture more than a pointer, as the recorder's do.
static void BM_PcmStreamDispatch(benchmark::State &state)
{
    const int listeners = int(state.range(0));
    const QByteArray chunk(640, '\x01');
    vexo::PcmStream stream;
    std::vector<Sink> sinks(listeners);
    std::vector<vexo::StreamSubscriptionPtr> subscriptions;
    const auto shared = std::make_shared<int>(1);
    for (Sink &sink : sinks) {
        subscriptions.push_back(stream.listen(
            {[&sink, shared](const QByteArray &data) { sink.bytes += data.size() * *shared; },
             [&sink, shared](const vexo::AudioError &) { sink.errors += *shared; },
             [&sink, shared] { sink.ends += *shared; }}));
    }
    for (auto _ : state)
        stream.add(chunk);
    qint64 total = 0;
    for (const Sink &sink : sinks)
        total += sink.bytes;
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PcmStreamDispatch)->Arg(1)->Arg(3)->Arg(8);
