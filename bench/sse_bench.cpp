#include "network/sse_frame_parser.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kChunkSize = 1400; // about one TCP segment

// A chat answer as the gateway streams it: one small delta per frame.
QByteArray chatStream(qsizetype bytes)
{
    QByteArray stream;
    stream.reserve(bytes + 256);
    for (int i = 0; stream.size() < bytes; ++i)
        stream += "event: message\ndata: {\"delta\":\"token " + QByteArray::number(i) + " 会议纪要\"}\n\n";
    return stream;
}

// One frame of many short data lines, as a large pasted document arrives; it stays under the cap.
QByteArray manyDataLinesFrame(int lines)
{
    QByteArray stream;
    stream.reserve(qsizetype(lines) * 14);
    for (int i = 0; i < lines; ++i)
        stream += "data: " + QByteArray::number(i) + "\n";
    return stream + "\n";
}

qsizetype parseInChunks(const QByteArray &stream)
{
    vexo::SseFrameParser parser;
    qsizetype records = 0;
    for (qsizetype at = 0; at < stream.size(); at += kChunkSize)
        records += parser.feed(stream.mid(at, kChunkSize)).size();
    records += parser.finish().size();
    return records;
}

} // namespace

// Parsing a chat-like answer stream delivered in network-sized chunks; the argument is the stream size.
static void BM_SseParse(benchmark::State &state)
{
    const QByteArray stream = chatStream(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseInChunks(stream));
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_SseParse)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

// The same cost per byte is expected when one frame holds a great many data lines.
static void BM_SseParseManyDataLines(benchmark::State &state)
{
    const QByteArray stream = manyDataLinesFrame(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseInChunks(stream));
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_SseParseManyDataLines)->Arg(300000)->Unit(benchmark::kMillisecond);
