#pragma once

#include "platform/engine/event_channel.h"
#include "system_audio_plugin/loopback_capture.h"

#include <memory>

namespace vexo_desktop {

inline constexpr const char *kSystemAudioMethodChannel = kVexoSystemAudioMethodChannel;
inline constexpr const char *kSystemAudioEventChannel = kVexoSystemAudioEventChannel;
inline constexpr const char *kBackendWord = "wasapiLoopback";

// The plug-in object of one engine instance: the system-audio method calls and the event
// channel's listen and cancel, over its own capture engine. Platform thread only.
class VexoDesktopPlugin : public vexo::engine::Plugin
{
public:
    explicit VexoDesktopPlugin(LoopbackCapture::AudioSystemFactory factory = {});
    // Stops the capture (joining its thread) before the channels go.
    ~VexoDesktopPlugin() override;

    // Builds the plug-in, its two channels on the registrar's messenger, and hands it over.
    static void RegisterWithRegistrar(vexo::engine::PluginRegistrar &registrar,
                                      LoopbackCapture::AudioSystemFactory factory = {});

    // Exactly one answer per call; "startCapture" blocks while the device opens.
    void HandleMethodCall(const vexo::engine::MethodCall &call, const vexo::engine::MethodResultPtr &result);
    [[nodiscard]] vexo::engine::StandardValue GetAccessDiagnostics() const;

    // Event channel: a listener replaces the engine's sink; cancelling clears it. Neither starts nor
    // stops capture.
    void OnListen(std::unique_ptr<CaptureEventSink> sink);
    void OnCancel();

    [[nodiscard]] LoopbackCapture &capture() { return capture_; }

private:
    std::unique_ptr<vexo::engine::MethodChannel> method_channel_;
    std::unique_ptr<vexo::engine::EventChannel> event_channel_;
    LoopbackCapture capture_;
};

} // namespace vexo_desktop
