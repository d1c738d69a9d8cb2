// Streamed speech played through QAudioSink on the private sound server, heard on the sink's monitor.

#include "common/clock.h"
#include "media_player/qt_audio_pcm_sink.h"
#include "services/speech/pcm_stream_player.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/support/gateway_fixture.h"

#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace vexo {
namespace {

constexpr int kSpeechRate = PcmStreamPlayer::sampleRate;
constexpr int kSpeechBlockSamples = kSpeechRate / 50; // 20 ms

// The monitor of the default sink, 20 ms blocks at the stream's own rate, until told to stop.
std::vector<int16_t> recordSpeechMonitorWhile(const std::atomic<bool> &recording, std::atomic<bool> &live)
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kSpeechRate), 1};
    const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(kSpeechBlockSamples * 2)};
    int error = 0;
    pa_simple *stream = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_RECORD, "vexo_sink_a.monitor", "monitor", &spec,
                                      nullptr, &attr, &error);
    std::vector<int16_t> all;
    if (!stream)
        return all;
    std::vector<int16_t> block(kSpeechBlockSamples);
    while (recording.load()) {
        if (pa_simple_read(stream, block.data(), block.size() * 2, &error) != 0)
            break;
        all.insert(all.end(), block.begin(), block.end());
        live = true;
    }
    pa_simple_free(stream);
    return all;
}

QByteArray speechTone(int milliseconds, double hz)
{
    QByteArray pcm;
    const int samples = kSpeechRate * milliseconds / 1000;
    for (int i = 0; i < samples; ++i) {
        const auto s = qint16(12000 * std::sin(2 * std::numbers::pi * hz * double(i) / kSpeechRate));
        pcm.append(char(s & 0xff));
        pcm.append(char((s >> 8) & 0xff));
    }
    return pcm;
}

TEST(QtAudioPcmSinkPlayback, StreamedSpeechIsHeardWholeAndItsEndReportedOnceAfterIt)
{
    SystemClock clock;
    PcmStreamPlayer player(std::make_unique<QtAudioPcmSink>(), clock);
    QObject owner;
    int ended = 0;
    qint64 endedAtMs = -1;
    QElapsedTimer sinceFirstFeed;
    player.addPlaybackEndedListener(&owner, [&] {
        ++ended;
        endedAtMs = sinceFirstFeed.elapsed();
    });

    std::atomic<bool> recording { true };
    std::atomic<bool> live { false };
    std::vector<int16_t> heard;
    std::thread monitor([&] { heard = recordSpeechMonitorWhile(recording, live); });
    // A recording of an idle null sink takes a while to start delivering.
    ASSERT_TRUE(test::waitFor([&] { return live.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    ASSERT_TRUE(QCoro::waitFor(player.start(QStringLiteral("real"))));
    constexpr int kToneMs = 600;
    const QByteArray sent = speechTone(kToneMs, 1000);
    sinceFirstFeed.start();
    // As the socket hands it over: odd blocks, the second half a little later.
    for (qsizetype at = 0; at < sent.size(); at += 4801) {
        player.feedDelta(sent.mid(at, 4801));
        if (at == 4801 * 3)
            test::waitUntil([] { return false; }, 100);
    }
    player.finish();
    const bool finished = test::waitUntil([&] { return ended > 0; }, 10'000);
    test::waitUntil([] { return false; }, 400); // a second report would come now
    recording = false;
    monitor.join();

    ASSERT_TRUE(finished) << "the end of the sound was never reported";
    EXPECT_EQ(ended, 1);
    EXPECT_GE(endedAtMs, kToneMs - 50) << "reported before the sound could have been played";
    EXPECT_LE(endedAtMs, kToneMs + 1000) << "and soon after it";

    // The span of blocks that carry the tone is as long as what was sent.
    std::vector<size_t> loud;
    for (size_t b = 0; b + kSpeechBlockSamples <= heard.size(); b += kSpeechBlockSamples) {
        double sum = 0;
        for (size_t i = b; i < b + kSpeechBlockSamples; ++i)
            sum += double(heard[i]) * heard[i];
        if (std::sqrt(sum / kSpeechBlockSamples) >= 3000)
            loud.push_back(b);
    }
    ASSERT_GT(loud.size(), 2u) << "nothing reached the sink";
    EXPECT_NEAR(int(loud.size()) * 20, kToneMs, 60) << "all of it was played, once";
    // The first and last loud blocks may hold as little as an eighth of tone, the rest silence:
    // the pitch is read inside them, where a lost or doubled sample shows.
    int crossings = 0;
    for (size_t k = 1; k + 1 < loud.size(); ++k) {
        for (size_t i = loud[k] + 1; i < loud[k] + kSpeechBlockSamples; ++i)
            crossings += heard[i - 1] < 0 && heard[i] >= 0 ? 1 : 0;
    }
    const double innerMs = double(loud.size() - 2) * 20;
    EXPECT_NEAR(crossings * 1000.0 / innerMs, 1000.0, 50.0) << "the samples are whole and in order";
}

} // namespace
} // namespace vexo
