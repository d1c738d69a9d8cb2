// Two capture clocks that disagree, over a simulated six-hour meeting on a hand-moved clock, with
// the loopback delivering in irregular bursts: the mixer keeps both backlogs short without holes of
// silence, the echo stays where the canceller finds it, and a stop mixes out all that is held.

#include "pcm_test_util.h"
#include "services/media/dual_pcm_stream_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vexo;

namespace {

constexpr int kStepMs = 20;
constexpr qint64 kStepsPerMinute = 60 * 1000 / kStepMs;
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
struct DriftingClock
{
    double ppm = 0;
    qint64 produced = 0;
    double owed = 0;

    // The samples this device captures in one step of true time.
    int due()
    {
        owed += 320.0 * (1.0 + ppm * 1e-6);
        const int n = int(owed);
        owed -= n;
        return n;
    }
    [[nodiscard]] double trueTime(qint64 n) const { return double(n) / (1.0 + ppm * 1e-6); }
    [[nodiscard]] double indexAt(double trueTime) const { return trueTime * (1.0 + ppm * 1e-6); }
};

struct DriftCase
{
    const char *name;
    double systemPpm;
    double micPpm;
};

struct Outcome
{
    qsizetype maxSystemBacklog = 0;
    qsizetype maxMicBacklog = 0;
    qint64 silenceFilledAfterWarmUp = 0;
    int worstDelayError = 0;
    qint64 delayChecks = 0;
};

class MixerDrift : public ::testing::TestWithParam<DriftCase>
{
protected:
    qint64 nowMs = 0;
    qint64 emittedSamples = 0;
    std::unique_ptr<DualPcmStreamMixer> mixer = std::make_unique<DualPcmStreamMixer>(
        true, [this](const QByteArray &b) { emittedSamples += b.size() / 2; }, true, [this] { return nowMs; });
    DriftingClock system{GetParam().systemPpm};
    DriftingClock mic{GetParam().micPpm};

    // Runs `minutes` of a meeting; delivery as a loopback and a microphone do it.
    Outcome run(qint64 minutes)
    {
        Outcome outcome;
        QByteArray pendingSystem;
        int burstSteps = 0;
        int burstLength = 1;
        unsigned seed = 7;
        qint64 filledAtWarmUp = 0;
        mixer->start();
        for (qint64 step = 0; step < minutes * kStepsPerMinute; ++step) {
            const int systemSamples = system.due();
            QByteArray chunk(systemSamples * 2, Qt::Uninitialized);
            for (int i = 0; i < systemSamples; ++i)
                writePcm16(chunk.data(), i, noiseAt(system.produced + i));
            system.produced += systemSamples;
            pendingSystem.append(chunk);
            // The loopback hands over what it captured in bursts of 20 to 100 ms, at random.
            if (++burstSteps >= burstLength) {
                mixer->pushSystem(pendingSystem);
                pendingSystem.clear();
                burstSteps = 0;
                seed = seed * 1664525u + 1013904223u;
                burstLength = 1 + int((seed >> 16) % 5);
            }

            // The microphone hears the loudspeaker's sound of kEchoDelaySamples earlier.
            const int micSamples = mic.due();
            QByteArray heard(micSamples * 2, Qt::Uninitialized);
            for (int i = 0; i < micSamples; ++i) {
                const double played = system.indexAt(mic.trueTime(mic.produced + i) - kEchoDelaySamples);
                writePcm16(heard.data(), i, played < 0 ? 0 : int(std::lround(kEchoGain * noiseAt(std::llround(played)))));
            }
            mic.produced += micSamples;
            mixer->pushMic(heard);

            nowMs += kStepMs;
            mixer->processDueTicks();
            outcome.maxSystemBacklog = std::max(outcome.maxSystemBacklog, mixer->systemRing().size());
            outcome.maxMicBacklog = std::max(outcome.maxMicBacklog, mixer->micRing().size());
            if (step == kStepsPerMinute)
                filledAtWarmUp = mixer->silenceFilledBlocks();
            // Once settled, the canceller's delay is read every simulated minute.
            if (step >= 10 * kStepsPerMinute && step % kStepsPerMinute == 0) {
                outcome.worstDelayError = std::max(
                    outcome.worstDelayError, std::abs(mixer->echoCanceller()->delaySamples() - kEchoDelaySamples));
                ++outcome.delayChecks;
            }
        }
        // The tail the loopback still held reaches the mixer before the stop.
        mixer->pushSystem(pendingSystem);
        outcome.silenceFilledAfterWarmUp = mixer->silenceFilledBlocks() - filledAtWarmUp;
        return outcome;
    }
};

} // namespace

TEST_P(MixerDrift, SixHoursStayAlignedBoundedAndWithoutHoles)
{
    const Outcome outcome = run(6 * 60);

    // Both rings hold at most 200 ms (3,200 samples): the loopback's bursts and a safety block.
    constexpr qsizetype kBoundBytes = 3200 * 2;
    EXPECT_LE(outcome.maxSystemBacklog, kBoundBytes);
    EXPECT_LE(outcome.maxMicBacklog, kBoundBytes);
    EXPECT_EQ(mixer->systemRing().overflowBytes(), 0);
    EXPECT_EQ(mixer->micRing().overflowBytes(), 0);
    // A slow clock is stretched, not patched with 20 ms of silence.
    EXPECT_EQ(outcome.silenceFilledAfterWarmUp, 0);
    // The echo stays where it is in the room, within a block, all six hours.
    EXPECT_GT(outcome.delayChecks, 300);
    EXPECT_LE(outcome.worstDelayError, 320);

    // The stop mixes out every held sample: each source's output is what it delivered, less and
    // plus the single samples the compensation dropped and repeated.
    mixer->stop();
    EXPECT_EQ(mixer->systemRing().size(), 0);
    EXPECT_EQ(mixer->micRing().size(), 0);
    const qint64 systemOut
        = system.produced - mixer->systemDrift().droppedSamples() + mixer->systemDrift().repeatedSamples();
    const qint64 micOut = mic.produced - mixer->micDrift().droppedSamples() + mixer->micDrift().repeatedSamples();
    EXPECT_GE(emittedSamples, std::max(systemOut, micOut));
    // On top: the start-up blocks before the first burst and the last block's padding.
    EXPECT_LE(emittedSamples, std::max(systemOut, micOut) + 10 * 320);
    // Corrections follow each clock's skew (ppm x 16,000 x 21,600 s); on top only the start-up and
    // keeping in step with the other source's bursts (a few thousand samples in six hours).
    const auto corrections = [](const PcmDriftCompensator &drift) {
        return double(drift.droppedSamples() + drift.repeatedSamples());
    };
    const auto skew = [](double ppm) { return std::abs(ppm) * 1e-6 * 16000 * 6 * 3600; };
    EXPECT_LE(corrections(mixer->systemDrift()), skew(GetParam().systemPpm) * 1.1 + 4000);
    EXPECT_LE(corrections(mixer->micDrift()), skew(GetParam().micPpm) * 1.1 + 4000);
}

INSTANTIATE_TEST_SUITE_P(Skews, MixerDrift,
                         ::testing::Values(DriftCase{"micFast100ppm", 0, 100}, DriftCase{"micSlow100ppm", 0, -100},
                                           DriftCase{"systemFast300ppm", 300, 0},
                                           DriftCase{"systemSlow300ppm", -300, 0}),
                         [](const auto &info) { return std::string(info.param.name); });
