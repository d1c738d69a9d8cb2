#include "common/clock.h"
#include "media_player/qt_audio_pcm_sink.h"
#include "services/speech/pcm_stream_player.h"
#include "tools/gateway/speech_synthesis_hub.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QObject>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

// The streaming player's share of a core while it plays a reply on the sound server in
// PULSE_SERVER (scripts/bench.sh points it at the private one): 4 s of speech fed as it would
// arrive, in blocks of 8192 bytes. Counter "cpu_per_core" is CPU seconds per second of sound.
// Target: under 1 %.
static void BM_PcmPlayerCpu(benchmark::State &state)
{
    using namespace vexo;
    SystemClock clock;
    PcmStreamPlayer player(std::make_unique<QtAudioPcmSink>(), clock);
    QObject owner;
    bool ended = false;
    QEventLoop loop;
    player.addPlaybackEndedListener(&owner, [&ended, &loop] {
        ended = true;
        loop.quit();
    });
    const QByteArray speech = gateway::SpeechSynthesisHub::toneForText(QString(100, QLatin1Char('a'))); // 4 s
    double cpu = 0;
    double seconds = 0;
    for (auto _ : state) {
        ended = false;
        QCoro::Task<bool> starting = player.start(QStringLiteral("bench"));
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        for (qsizetype at = 0; at < speech.size(); at += 8192)
            player.feedDelta(speech.mid(at, 8192));
        player.finish();
        // A sleeping wait, so the loop itself costs nothing beside the player.
        QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
        if (!ended)
            loop.exec();
        if (!ended) {
            state.SkipWithError("the sound device never reported the end");
            return;
        }
        cpu += processCpuSeconds() - cpuBefore;
        seconds += double(elapsed.elapsed()) / 1000.0;
    }
    state.counters["cpu_per_core"] = cpu / seconds;
}
BENCHMARK(BM_PcmPlayerCpu)->Unit(benchmark::kMillisecond)->Iterations(2);
