#include "models/chat_stream_event.h"
#include "network/sse_frame_parser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The sizes a response body arrives in: one TCP segment up to a full socket read.
constexpr std::array<qsizetype, 5> kChunkSizes{1400, 2920, 4096, 8192, 16384};

// A chat answer as the gateway streams it: a start frame, then one small delta of mixed Chinese and
// English per frame, with a keep-alive comment now and then.
QByteArray chatStream(qsizetype bytes)
{
    static constexpr std::array<const char *, 10> kPieces{"会议", "纪要：", "本周", "项目进度", " the release",
                                                          " is on track", "。", "\\n- ", "下一步", "负责人"};
    const QByteArray head("event: message\ndata: {\"type\":\"chunk\",\"taskId\":\"sel-1734250000000000\",\"content\":\"");
    QByteArray stream;
    stream.reserve(bytes + 512);
    stream += "event: message\ndata: {\"type\":\"start\",\"taskId\":\"sel-1734250000000000\",\"seq\":0}\n\n";
    for (int seq = 1; stream.size() < bytes; ++seq) {
        if (seq % 50 == 0)
            stream += ": keep-alive\n\n";
        stream += head;
        for (int i = 0; i <= seq % 4; ++i)
            stream += kPieces[size_t(seq * 7 + i) % kPieces.size()];
        stream += "\",\"seq\":" + QByteArray::number(seq) + "}\n\n";
    }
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

// The stream cut into chunks of the sizes above in turn, each an array of its own as a network read
// hands it over; cut once, before the clock runs, so only the parser is measured.
std::vector<QByteArray> chunksOf(const QByteArray &stream)
{
    std::vector<QByteArray> chunks;
    size_t turn = 0;
    for (qsizetype at = 0; at < stream.size(); ++turn) {
        const qsizetype size = std::min(kChunkSizes[turn % kChunkSizes.size()], stream.size() - at);
        chunks.emplace_back(stream.constData() + at, size);
        at += size;
    }
    return chunks;
}

// The chunks fed in turn, each chunk's records handed to read.
template<typename Read>
void feedInChunks(const std::vector<QByteArray> &chunks, Read read)
{
    vexo::SseFrameParser parser;
    for (const QByteArray &chunk : chunks)
        read(parser.feed(chunk));
    read(parser.finish());
}

qsizetype parseInChunks(const std::vector<QByteArray> &chunks)
{
    qsizetype records = 0;
    feedInChunks(chunks, [&records](const vexo::SseRecordBatch &batch) { records += batch.size(); });
    return records;
}

qsizetype bytesOf(const std::vector<QByteArray> &chunks)
{
    qsizetype bytes = 0;
    for (const QByteArray &chunk : chunks)
        bytes += chunk.size();
    return bytes;
}

} // namespace

// Parsing a chat answer stream delivered in network-sized chunks; the argument is the stream size, and
// the cost per byte is expected to be the same for 1 MB and 100 MB.
static void BM_SseParse(benchmark::State &state)
{
    const std::vector<QByteArray> chunks = chunksOf(chatStream(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseInChunks(chunks));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(chunks));
}
BENCHMARK(BM_SseParse)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

namespace {

// The anchor for BM_SseParse: a plain memchr line scanner over the same chunks, counting the lines
// and the blank lines that end frames; a parser that does more per byte is read against it. It reads
// no field and hands nothing on.
void scanLinesWithMemchr(const std::vector<QByteArray> &chunks)
{
    qsizetype lines = 0;
    qsizetype frames = 0;
    bool lastLineBlank = false;
    for (const QByteArray &chunk : chunks) {
        const char *from = chunk.constData();
        const char *const end = from + chunk.size();
        while (const char *lf = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)))) {
            ++lines;
            const bool blank = lf == from;
            frames += blank && !lastLineBlank ? 1 : 0;
            lastLineBlank = blank;
            from = lf + 1;
        }
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(frames);
}

double secondsOf(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The q-quantile of values, nearest rank.
double quantileOf(std::vector<double> values, double q)
{
    const auto at = values.begin() + std::ptrdiff_t(q * double(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace

static void BM_SseMemchrLineScanner(benchmark::State &state)
{
    const std::vector<QByteArray> chunks = chunksOf(chatStream(state.range(0)));
    for (auto _ : state)
        scanLinesWithMemchr(chunks);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(chunks));
}
BENCHMARK(BM_SseMemchrLineScanner)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

// The parser read against its anchor so that both meet the same moments of a shared machine: each
// iteration scans with the anchor, parses, and scans again, one thread on one core; the ratio of the
// two scans' mean to the parse between them is taken per iteration, and the counters give their
// median and quartiles (1.0: as fast as the anchor). A slowdown from outside the process that lasts
// longer than one iteration hits both sides of a ratio alike. The time shown is the parser's. The two
// sides' own medians are given too: a slowdown that hits one side alone (the parser, which keeps the
// core's units busy, loses far more to a neighbour sharing the physical core than the anchor, which
// waits on one memchr call after another) shows in them and not in the load.
static void BM_SseParseBesideMemchr(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<QByteArray> chunks = chunksOf(chatStream(state.range(0)));
    std::vector<double> ratios;
    std::vector<double> anchorTimes;
    std::vector<double> parseTimes;
    scanLinesWithMemchr(chunks); // the pages and caches warmed for the first scan as for the others
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        scanLinesWithMemchr(chunks);
        const Clock::time_point scanned = Clock::now();
        benchmark::DoNotOptimize(parseInChunks(chunks));
        const Clock::time_point parsed = Clock::now();
        scanLinesWithMemchr(chunks);
        const Clock::time_point rescanned = Clock::now();
        const double parse = secondsOf(parsed - scanned);
        state.SetIterationTime(parse);
        const double anchor = (secondsOf(scanned - start) + secondsOf(rescanned - parsed)) / 2;
        ratios.push_back(anchor / parse);
        anchorTimes.push_back(anchor);
        parseTimes.push_back(parse);
    }
    state.counters["ratio_median"] = quantileOf(ratios, 0.5);
    state.counters["ratio_q1"] = quantileOf(ratios, 0.25);
    state.counters["ratio_q3"] = quantileOf(ratios, 0.75);
    state.counters["ratio_min"] = quantileOf(ratios, 0);
    state.counters["anchor_ms_median"] = quantileOf(anchorTimes, 0.5) * 1e3;
    state.counters["parse_ms_median"] = quantileOf(parseTimes, 0.5) * 1e3;
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(chunks));
}
BENCHMARK(BM_SseParseBesideMemchr)->Arg(1 << 20)->Arg(100 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A second anchor: the same memchr scan that also does the least a parser hands on, each frame's
// "event" and "data" values as views of the chunk (a value split across chunks is not joined, a data
// value of many lines keeps its last), and counts the frames that carry data.
static void BM_SseMemchrFieldScanner(benchmark::State &state)
{
    const std::vector<QByteArray> chunks = chunksOf(chatStream(state.range(0)));
    for (auto _ : state) {
        std::string_view event;
        std::string_view data;
        qsizetype frames = 0;
        size_t valueBytes = 0;
        for (const QByteArray &chunk : chunks) {
            const char *from = chunk.constData();
            const char *const end = from + chunk.size();
            while (const char *lf = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)))) {
                const std::string_view line(from, size_t(lf - from));
                from = lf + 1;
                if (line.empty()) {
                    if (!data.empty()) {
                        ++frames;
                        valueBytes += event.size() + data.size();
                    }
                    event = {};
                    data = {};
                    continue;
                }
                const size_t colon = line.find(':');
                if (colon == 0 || colon == std::string_view::npos)
                    continue;
                std::string_view value = line.substr(colon + 1);
                if (!value.empty() && value.front() == ' ')
                    value.remove_prefix(1);
                const std::string_view name = line.substr(0, colon);
                if (name == "data")
                    data = value;
                else if (name == "event")
                    event = value;
            }
        }
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(valueBytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(chunks));
}
BENCHMARK(BM_SseMemchrFieldScanner)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

// The same cost per byte is expected when one frame holds a great many data lines.
static void BM_SseParseManyDataLines(benchmark::State &state)
{
    const std::vector<QByteArray> chunks = chunksOf(manyDataLinesFrame(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseInChunks(chunks));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(chunks));
}
BENCHMARK(BM_SseParseManyDataLines)->Arg(300000)->Unit(benchmark::kMillisecond);

// The chat stream as the chat service reads it: records, then each record's data parsed into its event.
static void BM_SseChatStreamEvents(benchmark::State &state)
{
    const std::vector<QByteArray> chunks = chunksOf(chatStream(state.range(0)));
    for (auto _ : state) {
        qsizetype events = 0;
        vexo::ChatStreamReader reader;
        feedInChunks(chunks, [&](const vexo::SseRecordBatch &records) {
            for (const vexo::SseRecord &record : records) {
                // As the chat service reads them: a record without data (a keep-alive) is passed over.
                const QByteArrayView data = record.utf8View(vexo::SseFieldKind::data).value_or(QByteArrayView());
                if (data.isEmpty())
                    continue;
                events += reader.read(record.utf8View(vexo::SseFieldKind::event), data).isError() ? 0 : 1;
            }
        });
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(chunks));
}
BENCHMARK(BM_SseChatStreamEvents)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
