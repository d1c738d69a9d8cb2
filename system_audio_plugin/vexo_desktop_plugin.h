#pragma once

#include "platform/audio/channel_reply.h"
#include "system_audio_plugin/wasapi_loopback_capture.h"

#include <QVariantMap>

namespace vexo_desktop {

inline constexpr const char *kSystemAudioMethodChannel = "com.tessaro.vexo_desktop/system_audio";
inline constexpr const char *kSystemAudioEventChannel = "com.tessaro.vexo_desktop/system_audio_stream";
inline constexpr const char *kBackendWord = "wasapiLoopback";

// The plug-in object of one engine instance: the system-audio method calls and the event
// channel's listen and cancel, over its own capture engine. Platform thread only.
class VexoDesktopPlugin
{
public:
    explicit VexoDesktopPlugin(WasapiLoopbackCapture::AudioSystemFactory factory = {});
    ~VexoDesktopPlugin();

    // Exactly one answer per call; startCapture blocks while the device opens.
    [[nodiscard]] vexo::audio::ChannelReply HandleMethodCall(const QString &method, const QVariant &arguments);
    [[nodiscard]] QVariantMap GetAccessDiagnostics() const;

    // Event channel: a listener replaces the engine's sink; cancelling clears it. Neither starts nor
    // stops capture.
    void OnListen(std::unique_ptr<CaptureEventSink> sink);
    void OnCancel();

    [[nodiscard]] WasapiLoopbackCapture &capture() { return capture_; }

private:
    WasapiLoopbackCapture capture_;
};

} // namespace vexo_desktop
