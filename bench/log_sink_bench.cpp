#include "services/core/desktop_log_file_sink.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Producer side: the cost of appendLine as the UI thread sees it (percentiles of single calls).
// Sink side: lines per second from the first append until everything is on disk, rotation and
// folder cap included.
static void BM_LogSink(benchmark::State &state)
{
    QTemporaryDir folder;
    vexo::DesktopLogFileSinkOptions options;
    options.supportFolder = folder.path();
    options.documentsFolder = folder.path() + QStringLiteral("/documents");
    vexo::DesktopLogFileSink sink(std::move(options));
    if (!QCoro::waitFor(sink.init())) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    const QString line = QStringLiteral("[MeetingStream] segment=%1 chars=118 latencyMs=42 state=streaming ok");
    const int batch = 10000;
    std::vector<qint64> latencies;
    latencies.reserve(size_t(batch) * 64);
    qint64 total = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            const QString text = line.arg(total + i);
            const auto before = std::chrono::steady_clock::now();
            sink.appendLine(text);
            const auto after = std::chrono::steady_clock::now();
            if (latencies.size() < latencies.capacity())
                latencies.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count());
        }
        total += batch;
    }
    sink.flushBlocking();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetItemsProcessed(total);
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&latencies](double p) {
        return latencies.empty() ? 0.0 : double(latencies[size_t(p * double(latencies.size() - 1))]);
    };
    state.counters["p50_ns"] = percentile(0.50);
    state.counters["p99_ns"] = percentile(0.99);
    state.counters["p999_ns"] = percentile(0.999);
    state.counters["max_ns"] = latencies.empty() ? 0.0 : double(latencies.back());
    state.counters["disk_lines_per_s"] = seconds > 0 ? double(total) / seconds : 0.0;
}
BENCHMARK(BM_LogSink)->Unit(benchmark::kMillisecond)->UseRealTime();
