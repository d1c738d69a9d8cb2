#include "pcm_test_util.h"
#include "services/media/reference_echo_canceller.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

using namespace vexo;

namespace {

constexpr int kBlock = 320;

// A microphone that hears the reference `delay` samples late, scaled by `gain`.
struct EchoPath
{
    std::vector<int> reference;
    std::vector<int> mic;

    EchoPath(int blocks, int delay, double gain, unsigned seed)
        : reference(test::noise(blocks * kBlock, 12000, seed))
        , mic(size_t(blocks * kBlock), 0)
    {
        for (size_t i = size_t(delay); i < mic.size(); ++i)
            mic[i] = int(std::lround(gain * reference[i - size_t(delay)]));
    }

    QByteArray block(const std::vector<int> &s, int index) const
    {
        return test::pcmFrom(std::vector<int>(s.begin() + index * kBlock, s.begin() + (index + 1) * kBlock));
    }
};

} // namespace

TEST(ReferenceEchoCanceller, Settings)
{
    ReferenceEchoCanceller canceller;
    EXPECT_EQ(canceller.delaySamples(), 640);
    EXPECT_EQ(canceller.minDelaySamples(), 240);
    EXPECT_EQ(canceller.maxDelaySamples(), 1920);
    EXPECT_EQ(canceller.historyCapacity(), 6024);
    EXPECT_DOUBLE_EQ(canceller.subtractionGain(), 0.55);
}

TEST(ReferenceEchoCanceller, SilentReferenceSubtractsNothing)
{
    ReferenceEchoCanceller canceller;
    const auto out = test::samplesOf(canceller.cancelMicEcho(QByteArray(8, '\0'), test::pcmFrom({32767, 1000, -32768, 0})));
    EXPECT_EQ(out, (std::vector<int>{32766, 1000, -32767, 0}));
    EXPECT_TRUE(canceller.cancelMicEcho(QByteArray(1, '\0'), QByteArray(4, '\0')).isEmpty());
}

TEST(ReferenceEchoCanceller, NegativeCorrelationDecaysGainTowardZero)
{
    ReferenceEchoCanceller canceller;
    // Reference constant, microphone its negative: the delayed reference is constant once history fills.
    const QByteArray ref = test::constantPcm(kBlock, 8000);
    const QByteArray mic = test::constantPcm(kBlock, -8000);
    for (int i = 0; i < 3; ++i)
        (void)canceller.cancelMicEcho(ref, mic);
    double gain = canceller.subtractionGain();
    for (int i = 0; i < 10; ++i) {
        (void)canceller.cancelMicEcho(ref, mic);
        EXPECT_NEAR(canceller.subtractionGain(), gain * 0.92, 1e-12);
        gain = canceller.subtractionGain();
        EXPECT_GE(gain, 0.0);
    }
}

TEST(ReferenceEchoCanceller, GainNeverExceedsCeiling)
{
    ReferenceEchoCanceller canceller;
    EchoPath path(200, 640, 3.0 / 12.0 * 4.0, 7);
    for (int b = 0; b < 200; ++b) {
        (void)canceller.cancelMicEcho(path.block(path.reference, b), path.block(path.mic, b));
        EXPECT_LE(canceller.subtractionGain(), 0.92);
        EXPECT_GE(canceller.subtractionGain(), 0.0);
    }
}

TEST(ReferenceEchoCanceller, DelayHeldDuringFirstFiftyBlocksThenFound)
{
    ReferenceEchoCanceller canceller;
    EchoPath path(120, 1000, 0.6, 11);
    for (int b = 0; b < 50; ++b) {
        (void)canceller.cancelMicEcho(path.block(path.reference, b), path.block(path.mic, b));
        EXPECT_EQ(canceller.delaySamples(), 640) << b;
    }
    (void)canceller.cancelMicEcho(path.block(path.reference, 50), path.block(path.mic, 50));
    EXPECT_EQ(canceller.delaySamples(), 1000);
}

// Candidates are scored four at a time, the last one alone: a delay in each place of a group, and at the
// end of the range, is found exactly.
TEST(ReferenceEchoCanceller, ADelayAnywhereInTheRangeIsFoundExactly)
{
    for (int delay : {1000, 1001, 1002, 1003, 1916, 1917, 1918, 1919, 1920}) {
        ReferenceEchoCanceller canceller;
        EchoPath path(60, delay, 0.6, 17 + unsigned(delay));
        for (int b = 0; b <= 50; ++b)
            (void)canceller.cancelMicEcho(path.block(path.reference, b), path.block(path.mic, b));
        EXPECT_EQ(canceller.delaySamples(), delay);
    }
}

// Delays shorter than one block must be found from the block's own reference.
TEST(ReferenceEchoCanceller, ShortEchoPathIsFound)
{
    for (int delay : {240, 241, 242, 243, 260, 300}) {
        ReferenceEchoCanceller canceller;
        EchoPath path(120, delay, 0.6, 5);
        for (int b = 0; b <= 50; ++b)
            (void)canceller.cancelMicEcho(path.block(path.reference, b), path.block(path.mic, b));
        EXPECT_EQ(canceller.delaySamples(), delay);
    }
}

// A near-end talker four times as loud as the echo: with a delay shorter than one block, only a
// search that reads the block's own reference for the newest lags sees the whole echo. Reading
// the ring's stale entries there instead loses enough of it to miss many of these delays (it finds
// about 43 of these 80, the search over the block's own reference about 61).
TEST(ReferenceEchoCanceller, ShortDelaysFoundUnderALoudNearEndTalker)
{
    constexpr double kEchoGain = 0.25;
    int found = 0;
    QStringList missed;
    for (int delay = 240; delay < 240 + 80; ++delay) {
        ReferenceEchoCanceller canceller;
        EchoPath path(51, delay, kEchoGain, 100 + unsigned(delay));
        const auto talker = test::noise(51 * kBlock, 12000, 9000 + unsigned(delay));
        for (size_t i = 0; i < path.mic.size(); ++i)
            path.mic[i] += talker[i];
        for (int b = 0; b <= 50; ++b)
            (void)canceller.cancelMicEcho(path.block(path.reference, b), path.block(path.mic, b));
        if (canceller.delaySamples() == delay)
            ++found;
        else
            missed.append(QString::number(delay));
    }
    EXPECT_GE(found, 55) << "missed " << missed.join(',').toStdString();
}

TEST(ReferenceEchoCanceller, ReducesDelayedCopyOnceAdapted)
{
    ReferenceEchoCanceller canceller;
    EchoPath path(300, 800, 0.7, 21);
    double before = 0;
    double after = 0;
    for (int b = 0; b < 300; ++b) {
        const QByteArray mic = path.block(path.mic, b);
        const QByteArray out = canceller.cancelMicEcho(path.block(path.reference, b), mic);
        if (b >= 250) {
            before += test::rmsOf(mic);
            after += test::rmsOf(out);
        }
    }
    EXPECT_LT(after, before * 0.2);
}

TEST(ReferenceEchoCanceller, ResetRestoresStartValues)
{
    ReferenceEchoCanceller canceller;
    EchoPath path(60, 1000, 0.6, 9);
    for (int b = 0; b < 60; ++b)
        (void)canceller.cancelMicEcho(path.block(path.reference, b), path.block(path.mic, b));
    canceller.reset();
    EXPECT_EQ(canceller.delaySamples(), 640);
    EXPECT_DOUBLE_EQ(canceller.subtractionGain(), 0.55);
    EXPECT_EQ(canceller.processedChunks(), 0);
    EXPECT_EQ(canceller.historyCapacity(), 6024);
}

// The reference history is a ring several blocks long: every block, also those whose delayed span
// runs across the ring's end, loses the echo, and at each delay the search may settle on.
TEST(ReferenceEchoCanceller, EveryBlockLosesTheEchoAcrossTheHistoryWrap)
{
    for (const int delay : {240, 800, 1500}) {
        ReferenceEchoCanceller canceller;
        const int blocks = 4 * int(canceller.historyCapacity() / kBlock) + 200;
        EchoPath path(blocks, delay, 0.7, 33);
        int worst = -1;
        double worstRatio = 0;
        for (int b = 0; b < blocks; ++b) {
            const QByteArray mic = path.block(path.mic, b);
            const QByteArray out = canceller.cancelMicEcho(path.block(path.reference, b), mic);
            if (b < 200)
                continue;
            const double ratio = test::rmsOf(out) / std::max(1.0, test::rmsOf(mic));
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worst = b;
            }
        }
        EXPECT_EQ(canceller.delaySamples(), delay);
        EXPECT_LT(worstRatio, 0.35) << "delay " << delay << ": block " << worst << " kept its echo";
    }
}
