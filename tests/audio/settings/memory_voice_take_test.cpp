// The memory import's spoken take on the private sound server: the microphone's sine arrives as
// PCM, the take stops at its cap, and a take that goes away mid-capture stops the microphone.

#include "tests/audio/media/pulse_test_support.h"
#include "tests/audio/settings/voice_take_engine.h"
#include "services/media/audio_recorder_service.h"
#include "services/settings/memory_voice_take.h"
#include "tests/support/capture_fakes.h"
#include "tests/support/gateway_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitForOutcome;
using vexo::test::waitUntil;

namespace {

TEST(MemoryVoiceTake, TheMicrophonesSamplesArriveAndStopStopsTheCapture)
{
    test::VoiceTakeEngine engine;
    MemoryVoiceTake take(engine.service);
    ASSERT_TRUE(QCoro::waitFor(take.start({})));
    EXPECT_TRUE(take.isCapturing());
    ASSERT_TRUE(waitUntil([&] { return take.pcm().size() >= MemoryVoiceTake::kBytesPerSecond; }, 20000));
    const auto samples = test::samplesOf(take.pcm().mid(take.pcm().size() / 2));
    EXPECT_GT(test::rms(samples), 1000.0) << "the sine source, not silence";
    QCoro::waitFor(take.stop());
    EXPECT_FALSE(take.isCapturing());
    EXPECT_EQ(engine.service->state(), AudioRecorderState::idle);
    const qsizetype kept = take.pcm().size();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(take.pcm().size(), kept) << "nothing arrives after the stop";
}

TEST(MemoryVoiceTake, ATakeThatGoesAwayMidCaptureStopsTheMicrophone)
{
    test::VoiceTakeEngine engine;
    {
        MemoryVoiceTake take(engine.service);
        ASSERT_TRUE(QCoro::waitFor(take.start({})));
        ASSERT_TRUE(waitUntil([&] { return !take.pcm().isEmpty(); }, 20000));
    }
    EXPECT_FALSE(engine.service->onAudioFrame) << "no frame reaches the gone take";
    EXPECT_TRUE(waitUntil([&] { return engine.service->state() == AudioRecorderState::idle; }, 5000));
}

} // namespace

namespace {

// The voiceprint's 60 s cap through the same mechanism, at one second so the test stays short.
TEST(MemoryVoiceTake, ATakeStopsGrowingAtItsCapAndSaysSo)
{
    test::VoiceTakeEngine engine;
    MemoryVoiceTake take(engine.service, MemoryVoiceTake::kBytesPerSecond);
    int full = 0;
    ASSERT_TRUE(QCoro::waitFor(take.start([&full] { ++full; })));
    ASSERT_TRUE(waitUntil([&] { return full > 0; }, 20000)) << "the cap is reported";
    EXPECT_EQ(take.pcm().size(), MemoryVoiceTake::kBytesPerSecond);
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(take.pcm().size(), MemoryVoiceTake::kBytesPerSecond) << "nothing past the cap";
    EXPECT_EQ(full, 1);
    QCoro::waitFor(take.stop());
}

} // namespace
