#include "services/core/desktop_log_bridge.h"
#include "services/core/desktop_log_file_sink.h"

#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <unistd.h>

// Each figure beside its anchor, in the same run (pin the process to one core with taskset):
// the caller's cost against a mutex and a deque append, lines to disk against fwrite and fsync.
namespace {

const QString kLine = QStringLiteral("[MeetingStream] segment=%1 chars=118 latencyMs=42 state=streaming ok");
constexpr int kBatch = 10000;

struct CallerCost
{
    std::vector<qint64> latencies;

    CallerCost() { latencies.reserve(size_t(kBatch) * 64); }

    template<class Call>
    void time(Call &&call)
    {
        const auto before = std::chrono::steady_clock::now();
        call();
        const auto after = std::chrono::steady_clock::now();
        if (latencies.size() < latencies.capacity())
            latencies.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count());
    }

    void report(benchmark::State &state)
    {
        std::sort(latencies.begin(), latencies.end());
        auto percentile = [this](double p) {
            return latencies.empty() ? 0.0 : double(latencies[size_t(p * double(latencies.size() - 1))]);
        };
        state.counters["p50_ns"] = percentile(0.50);
        state.counters["p99_ns"] = percentile(0.99);
        state.counters["p999_ns"] = percentile(0.999);
        state.counters["max_ns"] = latencies.empty() ? 0.0 : double(latencies.back());
    }
};

std::unique_ptr<vexo::DesktopLogFileSink> openSink(const QTemporaryDir &folder)
{
    vexo::DesktopLogFileSinkOptions options;
    options.supportFolder = folder.path();
    options.documentsFolder = folder.path() + QStringLiteral("/documents");
    auto sink = std::make_unique<vexo::DesktopLogFileSink>(std::move(options));
    if (!QCoro::waitFor(sink->init()))
        return nullptr;
    return sink;
}

void noConsole(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

// Producer side: the cost of appendLine as the UI thread sees it (percentiles of single calls).
// Sink side: lines per second from the first append until everything is on disk, rotation and
// folder cap included.
static void BM_LogSink(benchmark::State &state)
{
    QTemporaryDir folder;
    auto sink = openSink(folder);
    if (!sink) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    CallerCost cost;
    qint64 total = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const QString text = kLine.arg(total + i);
            cost.time([&] { sink->appendLine(text); });
        }
        total += kBatch;
    }
    sink->flushBlocking();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetItemsProcessed(total);
    cost.report(state);
    state.counters["disk_lines_per_s"] = seconds > 0 ? double(total) / seconds : 0.0;
}
BENCHMARK(BM_LogSink)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through Qt's message handler, as app code logs: qCInfo into the bridge, the console
// copy going to a handler that drops it.
static void BM_LogBridgeLine(benchmark::State &state)
{
    QTemporaryDir folder;
    auto sink = openSink(folder);
    if (!sink) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    const QtMessageHandler previous = qInstallMessageHandler(noConsole);
    CallerCost cost;
    qint64 total = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        const auto route = vexo::DesktopLogBridge::install(*sink);
        for (auto _ : state) {
            for (int i = 0; i < kBatch; ++i) {
                const QString text = kLine.arg(total + i);
                cost.time([&] { qCInfo(sink->category()).noquote() << text; });
            }
            total += kBatch;
        }
        sink->flushBlocking();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    qInstallMessageHandler(previous);
    state.SetItemsProcessed(total);
    cost.report(state);
    state.counters["disk_lines_per_s"] = seconds > 0 ? double(total) / seconds : 0.0;
}
BENCHMARK(BM_LogBridgeLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor of the caller's cost: a line handed to another thread through a mutex and a deque.
static void BM_LogAnchorMutexDequeEnqueue(benchmark::State &state)
{
    std::mutex lock;
    std::deque<QString> queue;
    CallerCost cost;
    qint64 total = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const QString text = kLine.arg(total + i);
            cost.time([&] {
                std::lock_guard guard(lock);
                queue.push_back(text);
            });
        }
        total += kBatch;
        state.PauseTiming();
        queue.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(total);
    cost.report(state);
}
BENCHMARK(BM_LogAnchorMutexDequeEnqueue)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor of lines to disk: the same lines, UTF-8, through fwrite, with one fsync at the end.
static void BM_LogAnchorFwriteFsync(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("anchor.log")));
    std::FILE *file = std::fopen(path.constData(), "wb");
    if (!file) {
        state.SkipWithError("cannot open the anchor file");
        return;
    }
    qint64 total = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const QByteArray bytes = kLine.arg(total + i).toUtf8();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
            std::fputc('\n', file);
        }
        total += kBatch;
    }
    std::fflush(file);
    ::fsync(fileno(file));
    std::fclose(file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetItemsProcessed(total);
    state.counters["disk_lines_per_s"] = seconds > 0 ? double(total) / seconds : 0.0;
}
BENCHMARK(BM_LogAnchorFwriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();
