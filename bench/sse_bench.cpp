#include "network/sse_frame_parser.h"

#include <benchmark/benchmark.h>

// Parsing a chat-like answer stream delivered in network-sized chunks.
static void BM_SseParse(benchmark::State &state)
{
    QByteArray stream;
    for (int i = 0; i < 500; ++i)
        stream += "event: message\ndata: {\"delta\":\"token " + QByteArray::number(i) + " 会议纪要\"}\n\n";
    const qsizetype chunkSize = 1400;
    for (auto _ : state) {
        vexo::SseFrameParser parser;
        qsizetype records = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunkSize)
            records += parser.feed(stream.mid(at, chunkSize)).size();
        records += parser.finish().size();
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_SseParse)->Unit(benchmark::kMicrosecond);
