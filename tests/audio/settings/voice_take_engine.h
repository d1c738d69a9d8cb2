/*
 * Wires up one window's microphone recorder, with the plug-in registry and the host's input
 * channel on the messenger's native side and the recorder service on its app side. Tests drive
 * captures through the service and read its state and frame handler. The constructor therefore
 * builds the service last, and the destructor stops and releases it before the parts beneath it.
 */
#pragma once

#include "tests/audio/media/pulse_test_support.h"
#include "host/audio_input_channel.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/view_controller.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/pulse_microphone_recorder.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"
#include "tests/support/capture_fakes.h"
#include "tests/support/gateway_fixture.h"

#include <memory>

namespace vexo::test {

// One window's recorder on the sound server, as the app builds it.
struct VoiceTakeEngine
{
    // Declared first so that it is destroyed last, since the service is given a plain pointer to
    // its app side.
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
        // The stop needs the channel and plug-ins still alive, so it comes before any reset.
        waitForOutcome(service->stopRecording(), 5000);
        service->onAudioFrame = nullptr;
        service.reset();
        // Leaves 300 ms for work the stop left pending before its native side goes.
        waitUntil([] { return false; }, 300);
        hostChannel.reset();
        plugins.reset();
    }
};

} // namespace vexo::test
