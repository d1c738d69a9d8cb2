#include "services/media/dual_pcm_stream_mixer.h"
#include "services/media/pcm_frame_buffer.h"
#include "services/media/pcm_level.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

QByteArray tone(int samples, double hz, double amplitude, int offset = 0)
{
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        vexo::writePcm16(out.data(), i,
                         int(amplitude * std::sin(2 * std::numbers::pi * hz * double(i + offset) / 16000.0)));
    return out;
}

} // namespace

// Mixer, echo canceller and framing over state.range(0) seconds of two 16 kHz streams; one item is
// one 20 ms block. Blocks are fed as the capture paths deliver them and ticked by a moved clock.
// x_real_time: seconds of audio handled per second of CPU.
static void BM_AudioPipeline(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    const int blocks = seconds * 50;
    const QByteArray system = tone(seconds * 16000, 440.0, 9000);
    // The microphone hears the loudspeaker 25 ms late plus its own voice.
    QByteArray mic = tone(seconds * 16000, 300.0, 6000);
    const QByteArray echo = tone(seconds * 16000, 440.0, 5000, -400);
    for (int i = 0; i < seconds * 16000; ++i)
        vexo::writePcm16(mic.data(), i, vexo::readPcm16(mic.constData(), i) + vexo::readPcm16(echo.constData(), i));

    qint64 frames = 0;
    for (auto _ : state) {
        qint64 nowMs = 0;
        vexo::PcmFrameBuffer framer;
        vexo::DualPcmStreamMixer mixer(
            true,
            [&](const QByteArray &block) {
                for (const auto &frame : framer.add(block)) {
                    benchmark::DoNotOptimize(vexo::estimatePcm16LeMonoVolume(frame));
                    ++frames;
                }
            },
            true, [&] { return nowMs; });
        mixer.start();
        for (int b = 0; b < blocks; ++b) {
            mixer.pushSystem(QByteArray::fromRawData(system.constData() + b * 640, 640));
            mixer.pushMic(QByteArray::fromRawData(mic.constData() + b * 640, 640));
            nowMs += 20;
            mixer.processDueTicks();
        }
        mixer.stop();
    }
    benchmark::DoNotOptimize(frames);
    state.SetItemsProcessed(state.iterations() * blocks);
    state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()) * seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioPipeline)->Arg(15)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond);
