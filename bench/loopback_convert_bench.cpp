#include "system_audio_plugin/loopback_convert.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

// The loopback path's own work on 48 kHz float stereo: mono conversion of 10 ms packets and linear
// resampling into 20 ms chunks of 16 kHz mono. One item is one chunk.
static void BM_LoopbackConvert(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    const vexo::audio::StreamFormat format{vexo::audio::SampleEncoding::Float32, 32, 48000, 2};
    constexpr int kPacketFrames = 480;
    std::vector<float> packet(kPacketFrames * 2);
    for (int i = 0; i < kPacketFrames; ++i) {
        packet[size_t(2 * i)] = float(0.4 * std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0));
        packet[size_t(2 * i + 1)] = float(0.3 * std::sin(2 * std::numbers::pi * 660.0 * i / 48000.0));
    }
    const auto *bytes = reinterpret_cast<const char *>(packet.data());
    const int packets = seconds * 100;
    qint64 chunks = 0;
    for (auto _ : state) {
        vexo_desktop::LoopbackResampler resampler(48000, 16000, 20);
        for (int p = 0; p < packets; ++p) {
            (void)vexo_desktop::appendPacketAsMono(bytes, kPacketFrames, format, false, resampler.pending());
            while (resampler.hasChunk()) {
                benchmark::DoNotOptimize(resampler.takeChunk());
                ++chunks;
            }
        }
    }
    state.SetItemsProcessed(chunks);
}
BENCHMARK(BM_LoopbackConvert)->Arg(60)->Unit(benchmark::kMillisecond);
