// The microphone start's candidate walk and live-signal probe against fake recorders.

#include "tests/support/capture_fakes.h"
#include "services/media/desktop_mic_capture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::advance;
using vexo::test::runUntilDone;

namespace {

struct MicStartFixture : ::testing::Test
{
    ManualClock clock;
    test::FakeMicWorld world{&clock};
    std::shared_ptr<MicrophoneRecorder> recorder = world.factory()();
    QByteArray received;
    int errors = 0;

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
    EXPECT_GE(received.size(), 4 * 640);
}

TEST_F(MicStartFixture, SilentNamedDeviceFailsProbeOsDefaultAcceptsSilence)
{
    world.devices = {{"u", "USB Mic"}};
    world.amplitude = {{"", 31}, {"u", 31}};
    const auto result = start(AudioInputDevice{"u", "USB Mic"}, false);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, (QStringList{"u", "default"}));
    EXPECT_EQ(result.device->id, QStringLiteral("u"));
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
    const auto result = start(AudioInputDevice{"A", "USB Mic"}, true);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, (QStringList{"A", "default"}));
    EXPECT_EQ(result.device->id, QStringLiteral("A"));
    EXPECT_EQ(result.fallback, MicStartFallback::osDefault);
}

TEST_F(MicStartFixture, HardPinnedDeviceHasNoStandIn)
{
    world.amplitude = {{"", 3000}};
    const auto result = start(AudioInputDevice{"I", "My IPHONE mic"}, true);
    EXPECT_FALSE(result.subscription);
    EXPECT_EQ(world.starts, QStringList{"I"});
}

TEST_F(MicStartFixture, FailedProbeWaitsBeforeNextCandidate)
{
    world.devices = {{"u", "USB Mic"}};
    world.amplitude = {{"", 0}, {"u", 0}};
    MicStreamCallbacks callbacks{{}, {}};
    auto op = tryStartMicrophoneStream(clock, AudioInputDevice{"u", "USB Mic"}, false, callbacks, recorder);
    advance(clock, 340);
    EXPECT_EQ(world.starts, QStringList{"u"});
    // 350 ms probe, then 500 ms pause before the OS default.
    advance(clock, 400);
    EXPECT_EQ(world.starts, QStringList{"u"});
    advance(clock, 200);
    EXPECT_EQ(world.starts, (QStringList{"u", "default"}));
    advance(clock, 400);
    EXPECT_TRUE(op.isReady());
}

TEST_F(MicStartFixture, ListingFailureStillTriesPreferredAndDefault)
{
    world.listError = AudioError::platform("LIST_FAILED", "down");
    world.amplitude = {{"", 0}};
    const auto result = start(AudioInputDevice{"u", "USB Mic"}, false);
    ASSERT_TRUE(result.subscription);
    EXPECT_EQ(world.starts, (QStringList{"u", "default"}));
}
