/*
 * Answers one engine's system-audio method calls and feeds its event channel from a loopback
 * capture. Registration builds the object and both channels, whose handlers reach it through a raw
 * pointer, and then gives ownership to the registrar. A startCapture call opens the capture, and
 * its chunks go to whichever sink the latest listen installed. Listening and capturing are
 * independent, so either may come first. Teardown has a fixed order: the capture stops before its
 * sink is dropped.
 */
#include "system_audio_plugin/vexo_desktop_plugin.h"

#include "platform/audio/channel_arguments.h"

#include <QDebug>
#include <QSysInfo>

namespace vexo_desktop {

using vexo::engine::StandardValue;
using vexo::engine::ValueList;
using vexo::engine::ValueMap;

namespace {

// Hands each chunk to the event channel's sink, which posts it to the window's thread.
class StreamEventSink final : public CaptureEventSink
{
public:
    explicit StreamEventSink(vexo::engine::EventSinkPtr sink)
        : m_sink(std::move(sink))
    {
    }
    // Only the bytes travel, with no rate or channel count, so the listener has to know the format
    // it asked for at startCapture.
    void success(const QByteArray &chunk) override { m_sink->success(StandardValue(chunk)); }

private:
    vexo::engine::EventSinkPtr m_sink;
};

} // namespace

VexoDesktopPlugin::VexoDesktopPlugin(LoopbackCapture::AudioSystemFactory factory)
    : capture_(std::move(factory))
{
}

VexoDesktopPlugin::~VexoDesktopPlugin()
{
    // Stop comes first so that no capture thread is left to call the sink when the next line lets
    // go of it.
    capture_.Stop();
    capture_.SetEventSink(nullptr);
}

void VexoDesktopPlugin::RegisterWithRegistrar(vexo::engine::PluginRegistrar &registrar,
                                              LoopbackCapture::AudioSystemFactory factory)
{
    auto plugin = std::make_unique<VexoDesktopPlugin>(std::move(factory));
    // Taken before the move at the end. Moving a unique_ptr leaves the object where it is, so the
    // pointer stays good, and the handlers that hold it live in channels the same object owns.
    VexoDesktopPlugin *self = plugin.get();
    plugin->method_channel_ = std::make_unique<vexo::engine::MethodChannel>(
        registrar.messenger(), QString::fromLatin1(kSystemAudioMethodChannel));
    plugin->method_channel_->setMethodCallHandler(
        [self](const vexo::engine::MethodCall &call, vexo::engine::MethodResultPtr result) {
            self->HandleMethodCall(call, result);
        });
    plugin->event_channel_ = std::make_unique<vexo::engine::EventChannel>(
        registrar.messenger(), QString::fromLatin1(kSystemAudioEventChannel));
    plugin->event_channel_->setStreamHandler(
        {[self](const StandardValue &, vexo::engine::EventSinkPtr sink) -> std::optional<vexo::engine::MethodError> {
             self->OnListen(std::make_unique<StreamEventSink>(std::move(sink)));
             // Listening reports no error even when nothing is being captured; events then begin
             // once startCapture succeeds.
             return std::nullopt;
         },
         [self](const StandardValue &) -> std::optional<vexo::engine::MethodError> {
             self->OnCancel();
             return std::nullopt;
         }});
    // Must come last, since plugin is empty after the move.
    registrar.addPlugin(std::move(plugin));
}

void VexoDesktopPlugin::HandleMethodCall(const vexo::engine::MethodCall &call,
                                         const vexo::engine::MethodResultPtr &result)
{
    const QString &method = call.method;
    const StandardValue backend(QString::fromLatin1(kBackendWord));
    if (method == QLatin1String("getCaptureBackend") || method == QLatin1String("resolvePreferredBackend")) {
        result->success(backend);
    } else if (method == QLatin1String("getAvailableBackends")) {
        result->success(StandardValue(ValueList{backend}));
    } else if (method == QLatin1String("requestPermissions")) {
        result->success(StandardValue(true));
    } else if (method == QLatin1String("getAccessDiagnostics")) {
        result->success(GetAccessDiagnostics());
    } else if (method == QLatin1String("openSystemAudioSettings")) {
        // No sound settings page can be opened portably from here; the call never fails.
        qInfo("[VexoSystemAudioCapture] sound settings requested; no settings page on this desktop");
        result->success(StandardValue(true));
    } else if (method == QLatin1String("startCapture")) {
        const int rate = vexo::audio::intArgument(call.arguments, QStringLiteral("sampleRate"), 16000);
        const int channels = vexo::audio::intArgument(call.arguments, QStringLiteral("channels"), 1);
        // A running capture short-circuits Start, so a second call answers true and its arguments
        // are ignored. After a start at 8000 Hz, a call asking for 16000 still leaves 20 ms chunks
        // of 320 bytes.
        if (capture_.IsRunning() || capture_.Start(rate, channels))
            result->success(StandardValue(true));
        else
            result->error(QStringLiteral("CAPTURE_ERROR"),
                          QStringLiteral("WASAPI Loopback 启动失败，请确认系统默认播放设备可用"));
    } else if (method == QLatin1String("stopCapture")) {
        capture_.Stop();
        result->success(StandardValue(true));
    } else {
        // Names are compared with case, so "StartCapture" ends up here.
        result->notImplemented();
    }
}

StandardValue VexoDesktopPlugin::GetAccessDiagnostics() const
{
    ValueMap map{
        {StandardValue("platform"), StandardValue("windows")},
        {StandardValue("captureBackend"), StandardValue(kBackendWord)},
        {StandardValue("permissionsRequired"), StandardValue(false)},
        {StandardValue("osVersion"), StandardValue(QSysInfo::prettyProductName())},
        {StandardValue("note"),
         StandardValue("WASAPI loopback follows the default playback device and rebinds when headphones are plugged "
                       "or unplugged.")},
    };
    // While nothing runs the key is left out rather than set to an empty name, so callers test for
    // its presence.
    if (capture_.IsRunning())
        map.emplace(StandardValue("activePlaybackDevice"), StandardValue(capture_.ActivePlaybackDeviceName()));
    return StandardValue(std::move(map));
}

void VexoDesktopPlugin::OnListen(std::unique_ptr<CaptureEventSink> sink)
{
    capture_.SetEventSink(std::move(sink));
}

void VexoDesktopPlugin::OnCancel()
{
    capture_.SetEventSink(nullptr);
}

} // namespace vexo_desktop
