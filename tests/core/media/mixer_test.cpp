#include "pcm_test_util.h"
#include "services/media/dual_pcm_stream_mixer.h"
#include "services/media/pcm_level.h"
#include "services/media/pcm_mix.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vexo;

namespace {

// A mixer on a hand-moved clock that records every emitted block.
struct MixerFixture : ::testing::Test
{
    qint64 nowMs = 1000;
    QList<QByteArray> out;

    std::unique_ptr<DualPcmStreamMixer> make(bool mic, bool system)
    {
        return std::make_unique<DualPcmStreamMixer>(
            mic, [this](const QByteArray &b) { out.append(b); }, system, [this] { return nowMs; });
    }
};

} // namespace

TEST(MixPcm16, SampleTable)
{
    struct Case
    {
        int system;
        int mic;
        int expected;
    };
    const Case cases[] = {
        {0, 16384, 10922}, {32767, 32767, 21270}, {-32768, -32768, -21270}, {16384, 0, 9773}, {0, 0, 0},
    };
    for (const auto &c : cases) {
        const auto mixed = test::samplesOf(mixPcm16(test::constantPcm(4, c.system), test::constantPcm(4, c.mic)));
        ASSERT_EQ(mixed.size(), 4u);
        EXPECT_EQ(mixed[0], c.expected) << c.system << " + " << c.mic;
    }
}

// Every sample of any block length follows the rule read one sample at a time: the block is worked in
// lanes, and a lane out of order or a short tail would show here.
TEST(MixPcm16, EverySampleOfAnyLengthFollowsTheSampleRule)
{
    std::vector<int> system;
    std::vector<int> mic;
    for (int a = -32768; a <= 32767; a += 509) {
        for (int b : {-32768, -20000, -1, 0, 1, 7, 16384, 32767}) {
            system.push_back(a);
            mic.push_back(b);
        }
    }
    const auto rule = [](int a, int b) {
        const double x = a / 32768.0 * 0.85 + b / 32768.0;
        return pcm16FromUnit(x / (std::abs(x) + 1.0));
    };
    for (const size_t length : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(63), size_t(64), size_t(65), system.size()}) {
        const std::vector<int> a(system.begin(), system.begin() + qsizetype(length));
        const std::vector<int> b(mic.begin(), mic.begin() + qsizetype(length));
        const auto mixed = test::samplesOf(mixPcm16(test::pcmFrom(a), test::pcmFrom(b)));
        ASSERT_EQ(mixed.size(), length);
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(mixed[i], rule(a[i], b[i])) << "length " << length << ", sample " << i << ": " << a[i] << " + " << b[i];
    }
}

TEST(MixPcm16, ShorterLengthRoundedDownToEven)
{
    EXPECT_TRUE(mixPcm16(QByteArray(1, '\x01'), QByteArray(8, '\0')).isEmpty());
    EXPECT_EQ(mixPcm16(QByteArray(7, '\0'), QByteArray(12, '\0')).size(), 6);
}

TEST_F(MixerFixture, MicOnlyPassesThrough)
{
    auto mixer = make(true, false);
    const QByteArray block = test::pcmFrom(test::noise(320, 9000, 3));
    mixer->pushMic(block);
    mixer->pushMic(block);
    mixer->start();
    EXPECT_EQ(mixer->echoCanceller(), nullptr);
    nowMs += 20;
    mixer->processDueTicks();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], block);
    EXPECT_EQ(mixer->micRing().size(), 640);
}

TEST_F(MixerFixture, ShortRingYieldsNothingAndKeepsItsBytes)
{
    auto mixer = make(false, true);
    mixer->pushSystem(QByteArray(600, '\x01'));
    mixer->start();
    nowMs += 20;
    mixer->processDueTicks();
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(mixer->systemRing().size(), 600);
}

TEST_F(MixerFixture, DualTickWithOneBlockMixesSilenceWithoutCanceller)
{
    auto mixer = make(true, true);
    mixer->pushMic(test::constantPcm(320, 16384));
    mixer->pushSystem(QByteArray(100, '\0'));
    mixer->start();
    nowMs += 20;
    mixer->processDueTicks();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(test::samplesOf(out[0]), std::vector<int>(320, 10922));
    EXPECT_EQ(mixer->systemRing().size(), 100);
    EXPECT_EQ(mixer->echoCanceller()->processedChunks(), 0);
}

TEST_F(MixerFixture, LateTimerCatchesUpByElapsedTime)
{
    auto mixer = make(true, false);
    mixer->start();
    for (int i = 0; i < 10; ++i)
        mixer->pushMic(test::constantPcm(320, i));
    // The loop stalled for 130 ms: six blocks fell due and come out at once, in order.
    nowMs += 130;
    mixer->processDueTicks();
    ASSERT_EQ(out.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(test::samplesOf(out[i])[0], i);
    // Not ahead of time: 10 ms later still one tick short of the seventh.
    nowMs += 5;
    mixer->processDueTicks();
    EXPECT_EQ(out.size(), 6);
    nowMs += 5;
    mixer->processDueTicks();
    EXPECT_EQ(out.size(), 7);
}

TEST_F(MixerFixture, DryRingsDoNotBankTicks)
{
    auto mixer = make(true, false);
    mixer->start();
    nowMs += 1000;
    mixer->processDueTicks();
    // Audio arriving after a dry second is paced again, not flushed in one burst.
    for (int i = 0; i < 5; ++i)
        mixer->pushMic(test::constantPcm(320, 1));
    nowMs += 20;
    mixer->processDueTicks();
    EXPECT_EQ(out.size(), 1);
}

// The loopback's delivery (the microphone's, when it records alone) works off the ticks that fell
// due in the wake-up that brought it, with no timer; the other source of a dual run only fills
// its ring.
TEST_F(MixerFixture, TheDrivingSourcesDeliveryRunsTheDueTicks)
{
    struct Case
    {
        const char *name;
        bool mic;
        bool system;
        bool deliverSystem;
        bool started;
        int expected;
    };
    const Case cases[] = {
        {"dual, loopback delivers", true, true, true, true, 2},
        {"dual, microphone delivers", true, true, false, true, 0},
        {"microphone alone", true, false, false, true, 2},
        {"loopback alone", false, true, true, true, 2},
        {"not started", true, true, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        auto mixer = make(c.mic, c.system);
        if (c.started)
            mixer->start();
        if (c.mic && c.system)
            mixer->pushMic(test::constantPcm(320 * 4, 300));
        nowMs += 40;
        if (c.deliverSystem)
            mixer->pushSystem(test::constantPcm(320 * 4, 100));
        else
            mixer->pushMic(test::constantPcm(320 * 4, 200));
        EXPECT_EQ(out.size(), c.expected);
        mixer->stop();
    }
}

// In a dual run whose loopback stalls, the timer still works off what the microphone delivers.
TEST_F(MixerFixture, AStalledLoopbackLeavesTheMicrophoneToTheTimer)
{
    auto mixer = make(true, true);
    mixer->start();
    mixer->pushSystem(test::constantPcm(320, 100));
    for (int i = 0; i < 5; ++i)
        mixer->pushMic(test::constantPcm(320, 200));
    nowMs += 100;
    // Only the backstop timer can move it now; give it a few of its periods.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (out.size() >= 5)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(mixer->micRing().size(), 0);
    EXPECT_EQ(mixer->silenceFilledBlocks(), 4);
    mixer->stop();
}

TEST_F(MixerFixture, StopWorksOffWhatFellDue)
{
    auto mixer = make(true, false);
    mixer->start();
    for (int i = 0; i < 4; ++i)
        mixer->pushMic(test::constantPcm(320, 5));
    nowMs += 80;
    mixer->stop();
    EXPECT_EQ(out.size(), 4);
    EXPECT_FALSE(mixer->isRunning());
}

TEST_F(MixerFixture, CancellerCreatedAtStartKeptAcrossMicSwitchDroppedAtStop)
{
    auto mixer = make(true, true);
    mixer->start();
    ASSERT_NE(mixer->echoCanceller(), nullptr);
    mixer->pushSystem(test::pcmFrom(test::noise(320, 8000, 1)));
    mixer->pushMic(test::pcmFrom(test::noise(320, 8000, 2)));
    nowMs += 20;
    mixer->processDueTicks();
    EXPECT_EQ(mixer->echoCanceller()->processedChunks(), 1);
    mixer->setMicActive(false);
    mixer->setMicActive(true);
    EXPECT_EQ(mixer->echoCanceller()->processedChunks(), 1);
    mixer->clear();
    EXPECT_EQ(mixer->echoCanceller()->processedChunks(), 0);
    mixer->stop();
    EXPECT_EQ(mixer->echoCanceller(), nullptr);
}

TEST_F(MixerFixture, StopMixesOutEverythingTheSourcesHold)
{
    auto mixer = make(true, true);
    mixer->start();
    // A backlog of three and a half blocks of system audio and two of microphone, none yet due.
    mixer->pushSystem(test::constantPcm(320 * 3 + 160, 1000));
    mixer->pushMic(test::constantPcm(320 * 2, 2000));
    mixer->stop();
    EXPECT_EQ(mixer->systemRing().size(), 0);
    EXPECT_EQ(mixer->micRing().size(), 0);
    ASSERT_EQ(out.size(), 4);
    for (const QByteArray &block : out)
        EXPECT_EQ(block.size(), 640);
    // The last block carries the final half block, padded with silence.
    const auto last = test::samplesOf(out.back());
    EXPECT_NE(last[159], 0);
    EXPECT_EQ(last[160], 0);
}

// Samples are rounded half away from zero and clamped to the PCM16 range.
TEST(Pcm16FromUnit, RoundsHalfAwayFromZeroAndClamps)
{
    const struct
    {
        double unit;
        int expected;
    } cases[] = {
        {0.0, 0},
        {1.0, 32767},
        {-1.0, -32767},
        {1.5, 32767},
        {-1.5, -32768},
        {0.5 / 32767.0, 1},
        {-0.5 / 32767.0, -1},
        {0.49 / 32767.0, 0},
        {-0.49 / 32767.0, 0},
        {2.5 / 32767.0, 3},
        {-2.5 / 32767.0, -3},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), -32768},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pcm16FromUnit(c.unit), c.expected) << c.unit;
    for (int i = -40000; i <= 40000; i += 7) {
        const double unit = i / 32767.3;
        EXPECT_EQ(pcm16FromUnit(unit), int(std::clamp(std::round(unit * 32767.0), -32768.0, 32767.0))) << unit;
    }
}
