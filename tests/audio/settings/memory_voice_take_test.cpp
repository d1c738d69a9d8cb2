// The memory import's spoken take on the private sound server: the microphone's sine arrives as
// PCM, the take stops at its cap, and a take that goes away mid-capture stops the microphone.

#include "tests/audio/media/pulse_test_support.h"
#include "host/audio_input_channel.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/view_controller.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/pulse_microphone_recorder.h"
#include "services/settings/memory_voice_take.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"
#include "tests/support/capture_fakes.h"
#include "tests/support/gateway_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitForOutcome;
using vexo::test::waitUntil;

namespace {

// One window's recorder on the sound server, as the app builds it.
struct VoiceTakeEngine
{
    engine::EngineMessenger messenger;
    std::unique_ptr<engine::PluginRegistry> plugins = std::make_unique<engine::PluginRegistry>(messenger.nativeSide());
    std::unique_ptr<host::DesktopAudioInputChannel> hostChannel =
        std::make_unique<host::DesktopAudioInputChannel>(messenger.nativeSide());
    std::shared_ptr<audio::AudioSystem> audioSystem = audio::createPulseAudioSystem(QStringLiteral("vexo-tests"));
    std::shared_ptr<AudioRecorderService> service;

    VoiceTakeEngine()
    {
        vexo_desktop::VexoDesktopPlugin::RegisterWithRegistrar(
            plugins->registrarFor(QStringLiteral("VexoSystemAudioPluginCApi")));
        AudioRecorderService::Environment environment;
        environment.messenger = &messenger.appSide();
        environment.clock = std::make_shared<SystemClock>();
        environment.recorders = pulseMicrophoneRecorderFactory(audioSystem);
        service = std::make_shared<AudioRecorderService>(std::move(environment));
    }
    ~VoiceTakeEngine()
    {
        waitForOutcome(service->stopRecording(), 5000);
        service->onAudioFrame = nullptr;
        service.reset();
        waitUntil([] { return false; }, 300);
        hostChannel.reset();
        plugins.reset();
    }
};

TEST(MemoryVoiceTake, TheMicrophonesSamplesArriveAndStopStopsTheCapture)
{
    VoiceTakeEngine engine;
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
    VoiceTakeEngine engine;
    {
        MemoryVoiceTake take(engine.service);
        ASSERT_TRUE(QCoro::waitFor(take.start({})));
        ASSERT_TRUE(waitUntil([&] { return !take.pcm().isEmpty(); }, 20000));
    }
    EXPECT_FALSE(engine.service->onAudioFrame) << "no frame reaches the gone take";
    EXPECT_TRUE(waitUntil([&] { return engine.service->state() == AudioRecorderState::idle; }, 5000));
}

} // namespace
