#include "system_audio_plugin/vexo_desktop_plugin.h"

#include <QDebug>
#include <QStringList>
#include <QSysInfo>

namespace vexo_desktop {

using vexo::audio::ChannelReply;

VexoDesktopPlugin::VexoDesktopPlugin(WasapiLoopbackCapture::AudioSystemFactory factory)
    : capture_(std::move(factory))
{
}

VexoDesktopPlugin::~VexoDesktopPlugin()
{
    capture_.Stop();
}

ChannelReply VexoDesktopPlugin::HandleMethodCall(const QString &method, const QVariant &arguments)
{
    const QString backend = QString::fromLatin1(kBackendWord);
    if (method == QLatin1String("getCaptureBackend") || method == QLatin1String("resolvePreferredBackend"))
        return ChannelReply::success(backend);
    if (method == QLatin1String("getAvailableBackends"))
        return ChannelReply::success(QVariantList{backend});
    if (method == QLatin1String("requestPermissions"))
        return ChannelReply::success(true);
    if (method == QLatin1String("getAccessDiagnostics"))
        return ChannelReply::success(GetAccessDiagnostics());
    if (method == QLatin1String("openSystemAudioSettings")) {
        // No sound settings page can be opened portably from here; the call never fails.
        qInfo("[VexoSystemAudioCapture] sound settings requested; no settings page on this desktop");
        return ChannelReply::success(true);
    }
    if (method == QLatin1String("startCapture")) {
        const int rate = vexo::audio::intArgument(arguments, QStringLiteral("sampleRate"), 16000);
        const int channels = vexo::audio::intArgument(arguments, QStringLiteral("channels"), 1);
        if (capture_.IsRunning() || capture_.Start(rate, channels))
            return ChannelReply::success(true);
        return ChannelReply::error(QStringLiteral("CAPTURE_ERROR"),
                                   QStringLiteral("WASAPI Loopback 启动失败，请确认系统默认播放设备可用"));
    }
    if (method == QLatin1String("stopCapture")) {
        capture_.Stop();
        return ChannelReply::success(true);
    }
    return ChannelReply::notImplemented();
}

QVariantMap VexoDesktopPlugin::GetAccessDiagnostics() const
{
    QVariantMap map;
    map.insert(QStringLiteral("platform"), QStringLiteral("windows"));
    map.insert(QStringLiteral("captureBackend"), QString::fromLatin1(kBackendWord));
    map.insert(QStringLiteral("permissionsRequired"), false);
    map.insert(QStringLiteral("osVersion"), QSysInfo::prettyProductName());
    if (capture_.IsRunning())
        map.insert(QStringLiteral("activePlaybackDevice"), capture_.ActivePlaybackDeviceName());
    map.insert(QStringLiteral("note"),
               QStringLiteral("WASAPI loopback follows the default playback device and rebinds when headphones are "
                              "plugged or unplugged."));
    return map;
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
