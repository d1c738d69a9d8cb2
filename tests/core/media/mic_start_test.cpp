// The microphone start's candidate walk and live-signal probe against fake recorders.

#include "tests/support/capture_fakes.h"
#include "services/media/desktop_mic_capture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::advance;
using vexo::test::runUntilDone;

namespace {

// Each test gets a fresh fixture, so the clock, the fake world and the received audio start over
// between tests, but not between the rounds of a loop inside one test.
struct MicStartFixture : ::testing::Test
{
    // Declared before world and recorder on purpose: members initialise in this order, world takes
    // the clock's address and recorder comes from world's factory.
    ManualClock clock;
    test::FakeMicWorld world{&clock};
    std::shared_ptr<MicrophoneRecorder> recorder = world.factory()();
    QByteArray received;
    int errors = 0;

    // Moves the manual clock until the start completes. If it doesn't finish or ends in an error,
    // the check is recorded without stopping the test and an empty result comes back, so callers
    // assert the subscription before relying on the rest.
    MicStreamStartResult start(std::optional<AudioInputDevice> preferred, bool deviceOnly)
    {
        MicStreamCallbacks callbacks{[this](const QByteArray &chunk) { received.append(chunk); },
                                     [this](const AudioError &) { ++errors; }};
        auto result = runUntilDone(clock, tryStartMicrophoneStream(clock, preferred, deviceOnly, callbacks, recorder));
        EXPECT_TRUE(result && result->ok());
        return result ? result->value() : MicStreamStartResult{};
    }
};

} // namespace

TEST_F(MicStartFixture, NoPreferenceStartsOsDefaultWithoutProbe)
{
    world.devices = {{"r", "Realtek Mic"}};
    world.amplitude = {{"", 0}, {"r", 5000}};
    const auto result = start(std::nullopt, false);
    ASSERT_TRUE(result.subscription);
    EXPECT_FALSE(result.device);
    EXPECT_EQ(result.fallback, MicStartFallback::none);
    EXPECT_EQ(result.probePeak, 0);
    EXPECT_EQ(world.starts, QStringList{"default"});
    // Every chunk reaches the caller, silence included.
    received.clear();
    advance(clock, 100);
    // At 16 kHz, 16-bit mono, 100 ms is 3,200 bytes; asking for 2,560 leaves 20 ms of slack for a
    // chunk that straddles the edge.
    EXPECT_GE(received.size(), 4 * 640);
}

TEST_F(MicStartFixture, SilentNamedDeviceFailsProbeOsDefaultAcceptsSilence)
{
    world.devices = {{"u", "USB Mic"}};
    // A peak of 31 still counts as silence, while the next test passes with 32, so the two
    // together pin both sides of the threshold.
    world.amplitude = {{"", 31}, {"u", 31}};
    const auto result = start(AudioInputDevice{"u", "USB Mic"}, false);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, (QStringList{"u", "default"}));
    // The default streams, and the silent device is not named as the input.
    EXPECT_TRUE(result.systemDefault);
    EXPECT_FALSE(result.device);
    // Moving on to the default is reported as a fallback only when the start was strict; here
    // deviceOnly is false.
    EXPECT_EQ(result.fallback, MicStartFallback::none);
    EXPECT_EQ(result.probePeak, 31);
    // The failed probe's audio was forwarded too: nothing is held back.
    EXPECT_GT(received.size(), 0);
}

TEST_F(MicStartFixture, LiveNamedDevicePassesAtOnce)
{
    world.devices = {{"u", "USB Mic"}};
    world.amplitude = {{"", 0}, {"u", 32}};
    const auto result = start(AudioInputDevice{"u", "USB Mic"}, true);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, QStringList{"u"});
    EXPECT_EQ(result.probePeak, 32);
    EXPECT_EQ(result.fallback, MicStartFallback::none);
}

TEST_F(MicStartFixture, StrictReEnumeratedDeviceReportsRefreshedUid)
{
    // The listed name differs from the requested one in case and by a trailing space, yet still
    // matches. The walk therefore opens B directly and never tries the stale id A.
    world.devices = {{"B", "usb mic "}};
    world.amplitude = {{"", 1000}, {"B", 2000}};
    const auto result = start(AudioInputDevice{"A", "USB Mic"}, true);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, QStringList{"B"});
    EXPECT_EQ(result.device->id, QStringLiteral("B"));
    EXPECT_EQ(result.fallback, MicStartFallback::refreshedUid);
}

TEST_F(MicStartFixture, StrictDeviceFailingFallsToOsDefault)
{
    world.devices = {{"B", "Other"}};
    world.amplitude = {{"", 0}};
    // Ties the OS default to a listed device, which is what lets the result name B. The next test
    // leaves this unset and gets no device.
    world.defaultId = QStringLiteral("B");
    const auto result = start(AudioInputDevice{"A", "USB Mic"}, true);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, (QStringList{"A", "default"}));
    // The device named is the one that streams, not the pick that failed.
    ASSERT_TRUE(result.device);
    EXPECT_EQ(*result.device, (AudioInputDevice{"B", "Other"}));
    EXPECT_TRUE(result.systemDefault);
    EXPECT_EQ(result.fallback, MicStartFallback::osDefault);
}

TEST_F(MicStartFixture, DefaultStandingInUnderAnUnknownNameNamesNoDevice)
{
    world.devices = {{"B", "Other"}};
    world.amplitude = {{"u", 0}, {"", 3000}};
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        const auto result = start(AudioInputDevice{"u", "USB Mic"}, strict);
        ASSERT_TRUE(result.subscription);
        EXPECT_TRUE(result.systemDefault);
        // The streamed text is evaluated only when the check fails, which is when device holds a
        // value, so an empty optional is not dereferenced.
        EXPECT_FALSE(result.device) << result.device->id.toStdString();
        EXPECT_EQ(result.fallback, strict ? MicStartFallback::osDefault : MicStartFallback::none);
    }
}

// The live-signal window is counted from the device's first chunk; a device that hands over
// nothing at all within the start-up bound fails.
TEST_F(MicStartFixture, ProbeWindowOpensWithTheFirstChunk)
{
    struct Case
    {
        const char *name;
        int firstChunkAfterMs;
        int amplitude;
        bool passes;
        // From the device's start to the OS default's start, when it fails.
        qint64 nextStartAfterMs;
    };
    // With a 350 ms window and a 500 ms pause, the late silent case reaches the default after 800
    // + 350 + 500 = 1,650 ms. In the last case the first chunk comes after the bound, so its loud
    // signal doesn't count and no window is added.
    const Case cases[] = {
        {"live, first chunk after the window's length", 800, 5000, true, 0},
        {"live, first chunk just inside the start-up bound", kMicProbeFirstPacketMs - 20, 5000, true, 0},
        {"silent, first chunk late", 800, 31, false, 800 + kMicProbeWindowMs + kMicRetryPauseMs},
        {"nothing within the start-up bound", kMicProbeFirstPacketMs + 500, 5000, false,
         kMicProbeFirstPacketMs + kMicRetryPauseMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world, so both logs must be emptied for indexes 0 and 1 below to
        // belong to this case.
        world.starts.clear();
        world.startTimes.clear();
        world.devices = {{"u", "USB Mic"}};
        world.amplitude = {{"", 0}, {"u", c.amplitude}};
        world.firstChunkAfterMs = {{"u", c.firstChunkAfterMs}};
        const auto result = start(AudioInputDevice{"u", "USB Mic"}, true);
        ASSERT_TRUE(result.subscription);
        if (c.passes) {
            EXPECT_EQ(world.starts, QStringList{"u"});
            EXPECT_FALSE(result.systemDefault);
            EXPECT_EQ(result.fallback, MicStartFallback::none);
            EXPECT_GT(result.probePeak, kMicProbeSilencePeak);
        } else {
            // Must be an ASSERT, as the next line indexes two start times.
            ASSERT_EQ(world.starts, (QStringList{"u", "default"}));
            EXPECT_EQ(world.startTimes[1] - world.startTimes[0], c.nextStartAfterMs);
            EXPECT_EQ(result.fallback, MicStartFallback::osDefault);
        }
    }
}

TEST_F(MicStartFixture, HardPinnedDeviceHasNoStandIn)
{
    world.amplitude = {{"", 3000}};
    // Strict like the USB Mic starts above, which do reach the default; here the walk ends after
    // the one device. That still completes as a success carrying no subscription, since start()
    // expects an ok result.
    const auto result = start(AudioInputDevice{"I", "My IPHONE mic"}, true);
    EXPECT_FALSE(result.subscription);
    EXPECT_EQ(world.starts, QStringList{"I"});
}

TEST_F(MicStartFixture, FailedProbeWaitsBeforeNextCandidate)
{
    world.devices = {{"u", "USB Mic"}};
    world.amplitude = {{"", 0}, {"u", 0}};
    MicStreamCallbacks callbacks{{}, {}};
    // Called directly because start() would run the clock to the end, and this test has to look in
    // between.
    auto op = tryStartMicrophoneStream(clock, AudioInputDevice{"u", "USB Mic"}, false, callbacks, recorder);
    advance(clock, 340);
    EXPECT_EQ(world.starts, QStringList{"u"});
    // 350 ms probe, then 500 ms pause before the OS default.
    advance(clock, 400);
    // At 740 ms the probe has failed but the pause runs until 850 ms; the next step, to 940 ms,
    // crosses it.
    EXPECT_EQ(world.starts, QStringList{"u"});
    advance(clock, 200);
    EXPECT_EQ(world.starts, (QStringList{"u", "default"}));
    advance(clock, 400);
    EXPECT_TRUE(op.isReady());
}

TEST_F(MicStartFixture, ListingFailureStillTriesPreferredAndDefault)
{
    // A failed listing isn't passed on as the start's error: the walk goes on with the id it was
    // given.
    world.listError = AudioError::platform("LIST_FAILED", "down");
    world.amplitude = {{"", 0}};
    const auto result = start(AudioInputDevice{"u", "USB Mic"}, false);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, (QStringList{"u", "default"}));
}
