// Drift compensation of one mixer source: single-sample corrections, bursts that are not drift,
// and a start-up that leaves the audio untouched.

#include "pcm_test_util.h"
#include "services/media/dual_pcm_stream_mixer.h"
#include "services/media/pcm_drift_compensator.h"
#include "services/media/pcm_mix.h"
#include "tests/support/tone_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vexo;

namespace {

std::vector<int> ramp(int samples)
{
    std::vector<int> out(size_t(samples), 0);
    for (int i = 0; i < samples; ++i)
        out[size_t(i)] = i * 10;
    return out;
}

QByteArray tone(qint64 from, int samples, double hz, int amplitude)
{
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        writePcm16(out.data(), i, int(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(from + i) / 16000))));
    return out;
}

// The loopback's irregular hand-over: 1 to `longest` steps of 20 ms at a time.
struct Bursts
{
    int longest;
    unsigned seed = 11;
    int length = 1;
    int held = 0;

    bool deliverNow()
    {
        if (++held < length)
            return false;
        held = 0;
        seed = seed * 1664525u + 1013904223u;
        length = 1 + int((seed >> 16) % unsigned(longest));
        return true;
    }
};

} // namespace

TEST(PcmDriftCompensator, FitsOneSampleMoreOrFewerAtTheMiddle)
{
    struct Case
    {
        int in;
        int out;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Dropping: samples 2 and 3 (20, 30) merge into 25.
        {6, 5, {0, 10, 25, 40, 50}},
        // Repeating: their mean goes between samples 1 and 2.
        {4, 5, {0, 10, 15, 20, 30}},
        {5, 5, {0, 10, 20, 30, 40}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(test::samplesOf(PcmDriftCompensator::fitToLength(test::pcmFrom(ramp(c.in)), c.out)), c.expected)
            << c.in << " -> " << c.out;
    EXPECT_EQ(PcmDriftCompensator::fitToLength(test::pcmFrom(ramp(321)), 320).size(), 640);
    EXPECT_EQ(PcmDriftCompensator::fitToLength(test::pcmFrom(ramp(319)), 320).size(), 640);
}

TEST(PcmDriftCompensator, BurstsOnAnExactClockAreNotCorrected)
{
    // A loopback on the mixer's own clock that hands over 20 to 200 ms at a time for an hour.
    qint64 nowMs = 0;
    DualPcmStreamMixer mixer(false, [](const QByteArray &) {}, true, [&nowMs] { return nowMs; });
    mixer.start();
    Bursts bursts{10};
    QByteArray pending;
    qint64 correctionsAfterTenMinutes = 0;
    for (qint64 step = 0; step < 60 * 3000; ++step) {
        pending.append(test::constantPcm(320, 100));
        if (bursts.deliverNow()) {
            mixer.pushSystem(pending);
            pending.clear();
        }
        nowMs += 20;
        mixer.processDueTicks();
        if (step == 10 * 3000)
            correctionsAfterTenMinutes = mixer.systemDrift().droppedSamples() + mixer.systemDrift().repeatedSamples();
    }
    const PcmDriftCompensator &drift = mixer.systemDrift();
    // The allowance covers the longest burst; no hole of silence was needed to learn it.
    EXPECT_GE(drift.jitterAllowance(), 9 * 320);
    // Once settled, bursts barely move it: fewer than 200 samples in 50 minutes (about 4 ppm), where
    // treating them as drift corrects thousands.
    EXPECT_LT(drift.droppedSamples() + drift.repeatedSamples() - correctionsAfterTenMinutes, 200);
    EXPECT_LT(std::abs(drift.driftSamplesPerSecond()), 0.2);
}

TEST(PcmDriftCompensator, StartUpBacklogLeavesTheFirstSecondsUntouched)
{
    // As at a dual start: the loopback ran 400 ms before the microphone came up. The system plays a
    // 1 kHz tone in bursts, the microphone a 440 Hz sine; seconds 1.3 to 3.8 of the mix must carry
    // both tones at their full level (a correction of a sample per block would smear them).
    qint64 nowMs = 0;
    std::vector<int> mixed;
    DualPcmStreamMixer mixer(
        true,
        [&mixed](const QByteArray &b) {
            const auto s = test::samplesOf(b);
            mixed.insert(mixed.end(), s.begin(), s.end());
        },
        true, [&nowMs] { return nowMs; });
    qint64 systemAt = 0;
    mixer.pushSystem(tone(systemAt, 6400, 1000, 8000));
    systemAt += 6400;
    mixer.start();
    Bursts bursts{5};
    QByteArray pending;
    for (qint64 step = 0; step < 250; ++step) {
        pending.append(tone(systemAt, 320, 1000, 8000));
        systemAt += 320;
        if (bursts.deliverNow()) {
            mixer.pushSystem(pending);
            pending.clear();
        }
        mixer.pushMic(tone(step * 320, 320, 440, 4000));
        nowMs += 20;
        mixer.processDueTicks();
    }
    ASSERT_GE(mixed.size(), size_t(16000 * 4));
    const std::vector<int> window(mixed.begin() + 20800, mixed.begin() + 20800 + 40960);
    // The same two tones mixed sample by sample, undisturbed.
    const auto clean = test::samplesOf(mixPcm16(tone(0, 40960, 1000, 8000), tone(0, 40960, 440, 4000)));
    EXPECT_GT(test::toneLevel(window, 1000), 0.95 * test::toneLevel(clean, 1000));
    EXPECT_GT(test::toneLevel(window, 440), 0.95 * test::toneLevel(clean, 440));
    EXPECT_EQ(mixer.systemDrift().droppedSamples() + mixer.systemDrift().repeatedSamples(), 0);
    EXPECT_EQ(mixer.micDrift().droppedSamples() + mixer.micDrift().repeatedSamples(), 0);
}
