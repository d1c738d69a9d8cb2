// Two capture clocks that disagree, over a simulated six-hour meeting on a hand-moved clock: the
// mixer keeps both backlogs short, the echo stays inside the canceller's search window, and a stop
// mixes out all that is held.

#include "pcm_test_util.h"
#include "services/media/dual_pcm_stream_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vexo;

namespace {

constexpr int kRate = 16000;
// The room's echo path: the microphone hears the loudspeaker 60 ms late at a quarter of its level.
constexpr int kEchoDelaySamples = 960;
constexpr double kEchoGain = 0.25;

// Broadband noise as a function of the sample index, so any stretch of it can be read again.
int noiseAt(qint64 index)
{
    auto x = quint64(index) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return int(x % 24001) - 12000;
}

// One capture device whose clock runs ppm fast (negative: slow) against the mixer's. Its sample n
// is taken at true time n / (1 + ppm) in nominal samples.
struct DriftingSource
{
    double ppm = 0;
    qint64 produced = 0;
    double owed = 0;

    // The samples this device delivers in 20 ms of true time.
    int due()
    {
        owed += 320.0 * (1.0 + ppm * 1e-6);
        const int n = int(owed);
        owed -= n;
        return n;
    }
    [[nodiscard]] double trueTime(qint64 n) const { return double(n) / (1.0 + ppm * 1e-6); }
};

struct DriftCase
{
    const char *name;
    double systemPpm;
    double micPpm;
};

class MixerDrift : public ::testing::TestWithParam<DriftCase>
{
};

} // namespace

TEST_P(MixerDrift, SixHoursStayAlignedAndBoundedAndStopLosesNothing)
{
    const DriftCase c = GetParam();
    qint64 nowMs = 0;
    qint64 emittedSamples = 0;
    auto mixer = std::make_unique<DualPcmStreamMixer>(
        true, [&emittedSamples](const QByteArray &b) { emittedSamples += b.size() / 2; }, true,
        [&nowMs] { return nowMs; });
    DriftingSource system{c.systemPpm};
    DriftingSource mic{c.micPpm};
    mixer->start();

    constexpr qint64 kSteps = 6LL * 3600 * 1000 / 20;
    qsizetype maxSystemBacklog = 0;
    qsizetype maxMicBacklog = 0;
    QByteArray pendingMic;
    for (qint64 step = 0; step < kSteps; ++step) {
        const int systemSamples = system.due();
        QByteArray systemChunk(systemSamples * 2, Qt::Uninitialized);
        for (int i = 0; i < systemSamples; ++i)
            writePcm16(systemChunk.data(), i, noiseAt(system.produced + i));
        system.produced += systemSamples;
        mixer->pushSystem(systemChunk);

        // The microphone hears the loudspeaker's sound of kEchoDelaySamples earlier.
        const int micSamples = mic.due();
        const qsizetype start = pendingMic.size() / 2;
        pendingMic.resize(pendingMic.size() + micSamples * 2);
        for (int i = 0; i < micSamples; ++i) {
            const double heard = mic.trueTime(mic.produced + i) - kEchoDelaySamples;
            const qint64 played = heard < 0 ? -1 : qint64(std::llround(heard * (1.0 + c.systemPpm * 1e-6)));
            writePcm16(pendingMic.data(), start + i, played < 0 ? 0 : int(std::lround(kEchoGain * noiseAt(played))));
        }
        mic.produced += micSamples;
        // The microphone delivers in 40 ms bursts, the loopback every 20 ms.
        if (step % 2 == 1) {
            mixer->pushMic(pendingMic);
            pendingMic.clear();
        }

        nowMs += 20;
        mixer->processDueTicks();
        maxSystemBacklog = std::max(maxSystemBacklog, mixer->systemRing().size());
        maxMicBacklog = std::max(maxMicBacklog, mixer->micRing().size());
    }
    mixer->pushMic(pendingMic);

    // Backlogs stay within a few blocks, the apparent echo delay within the search window.
    const qsizetype bound = 100 * kRate / 1000 * 2;
    EXPECT_LE(maxSystemBacklog, bound);
    EXPECT_LE(maxMicBacklog, bound);
    ASSERT_NE(mixer->echoCanceller(), nullptr);
    EXPECT_NEAR(mixer->echoCanceller()->delaySamples(), kEchoDelaySamples, 700);
    EXPECT_EQ(mixer->systemRing().overflowBytes(), 0);
    EXPECT_EQ(mixer->micRing().overflowBytes(), 0);

    // The stop mixes out every held sample; only the drift corrections change the count.
    mixer->stop();
    EXPECT_EQ(mixer->systemRing().size(), 0);
    EXPECT_EQ(mixer->micRing().size(), 0);
    const qint64 systemOut
        = system.produced - mixer->systemDrift().droppedSamples() + mixer->systemDrift().repeatedSamples();
    const qint64 micOut = mic.produced - mixer->micDrift().droppedSamples() + mixer->micDrift().repeatedSamples();
    EXPECT_GE(emittedSamples, std::max(systemOut, micOut));
    // At most the first tick's missing microphone block and the last block's padding come on top.
    EXPECT_LE(emittedSamples, std::max(systemOut, micOut) + 2 * 320);
}

INSTANTIATE_TEST_SUITE_P(Skews, MixerDrift,
                         ::testing::Values(DriftCase{"mic100ppmFast", 0, 100}, DriftCase{"mic300ppmSlow", 0, -300},
                                           DriftCase{"system300ppmFast", 300, 0}),
                         [](const auto &info) { return std::string(info.param.name); });
