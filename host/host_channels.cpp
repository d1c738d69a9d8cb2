#include "host/host_channels.h"

#include "host/audio_input_channel.h"
#include "host/desktop_camera_channel.h"
#include "host/desktop_ime_channel.h"
#include "host/desktop_permissions_channel.h"
#include "host/desktop_protocol_channel.h"
#include "host/desktop_push_channel.h"
#include "host/desktop_push_toast.h"
#include "host/desktop_system_proxy_channel.h"
#include "host/ding_rtc_channel.h"
#include "host/gateway_push_source.h"
#include "platform/engine/engine_view.h"
#include "platform/engine/view_controller.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDir>
#include <QLibrary>

#include <memory>

namespace vexo::host {
namespace {

const QString kHostChannelsName = QStringLiteral("VexoHostChannels");

// The host's channel objects of one engine, kept with it.
class HostChannels : public engine::Plugin
{
public:
    std::unique_ptr<DesktopPermissionsChannel> permissions;
    std::unique_ptr<DesktopProtocolChannel> protocol;
    std::unique_ptr<DesktopSystemProxyChannel> systemProxy;
    std::unique_ptr<DesktopPushChannel> push;
    std::unique_ptr<DesktopImeChannel> ime;
    std::unique_ptr<DesktopAudioInputChannel> audioInput;
    std::unique_ptr<DesktopCameraChannel> camera;
    std::unique_ptr<DingRtcChannel> rtc;
};

// The cameras and the open capture window are the process's: every engine's channel shares them.
const CameraChannelSources &processCameraSources()
{
    static const CameraChannelSources sources = systemCameraSources();
    return sources;
}

HostChannels &channelsOf(engine::ViewController &controller)
{
    auto owned = std::make_unique<HostChannels>();
    HostChannels &channels = *owned;
    controller.plugins().registrarFor(kHostChannelsName).addPlugin(std::move(owned));
    return channels;
}

void registerLibraryPlugin(engine::ViewController &controller, const char *library, const char *symbol,
                           const char *registrarName)
{
    const QString path = QDir(controller.project().pluginFolder()).filePath(QString::fromLatin1(library));
    QLibrary lib(path);
    if (!lib.load()) {
        qWarning("[Host] plug-in %s not registered: %s", library, qPrintable(lib.errorString()));
        return;
    }
    auto fn = reinterpret_cast<VexoPluginRegisterFunction>(lib.resolve(symbol));
    if (!fn) {
        qWarning("[Host] plug-in %s has no export %s", library, symbol);
        return;
    }
    fn(&controller.plugins().registrarFor(QString::fromLatin1(registrarName)));
}

// Opens the plug-in on the first message to one of its channels and hands that message to the
// handler the plug-in set, in the same delivery, so later messages keep their order.
void registerLibraryPluginOnFirstMessage(engine::ViewController &controller, const char *library, const char *symbol,
                                         const char *registrarName, const QStringList &channels)
{
    for (const QString &channel : channels) {
        // The messenger runs a copy of this handler, so replacing it below is safe.
        controller.messenger().setMessageHandler(
            channel, [&controller, library, symbol, registrarName, channels, channel](const QByteArray &message,
                                                                                        engine::BinaryReply reply) {
                engine::BinaryMessenger &messenger = controller.messenger();
                for (const QString &each : channels)
                    messenger.setMessageHandler(each, {});
                registerLibraryPlugin(controller, library, symbol, registrarName);
                if (const engine::BinaryMessageHandler opened = messenger.messageHandler(channel))
                    opened(message, std::move(reply));
                else if (reply)
                    reply({}, true);
            });
    }
}

} // namespace

void registerPlugins(engine::ViewController &controller)
{
    // The toolkit's other plug-ins (players, connectivity, file selection, ...) are built into
    // the engine stand-in or the app; multi-window and window management come with every engine.
    // A start that never captures system audio does not load its library.
    registerLibraryPluginOnFirstMessage(
        controller, kVexoSystemAudioPluginLibrary, kVexoSystemAudioPluginRegisterSymbol, kVexoSystemAudioPluginRegistrarName,
        {QString::fromLatin1(kVexoSystemAudioMethodChannel), QString::fromLatin1(kVexoSystemAudioEventChannel)});
}

DesktopProtocolChannel *registerMainWindowChannels(engine::ViewController &controller)
{
    HostChannels &channels = channelsOf(controller);
    engine::BinaryMessenger &messenger = controller.messenger();
    channels.permissions = std::make_unique<DesktopPermissionsChannel>(messenger, systemPermissionSources());
    channels.audioInput = std::make_unique<DesktopAudioInputChannel>(messenger);
    channels.camera = std::make_unique<DesktopCameraChannel>(messenger, processCameraSources());
    channels.protocol = std::make_unique<DesktopProtocolChannel>(messenger);
    channels.rtc = std::make_unique<DingRtcChannel>(messenger, DingRtcChannel::createDefaultEngine());
    channels.systemProxy =
        std::make_unique<DesktopSystemProxyChannel>(messenger, vexo::os::readInternetProxySources, true);
    // The gateway's push service is this desktop's push source; without a gateway named, channel
    // calls answer "wns_not_ready".
    channels.push = std::make_unique<DesktopPushChannel>(messenger, GatewayPushSource::fromEnvironment());
    channels.push->setToast([](const QByteArray &payload) { showPushToast(QDBusConnection::sessionBus(), payload); });
    channels.ime = std::make_unique<DesktopImeChannel>(messenger, controller.view());
    return channels.protocol.get();
}

void registerSubWindowChannels(engine::ViewController &controller)
{
    HostChannels &channels = channelsOf(controller);
    engine::BinaryMessenger &messenger = controller.messenger();
    channels.permissions = std::make_unique<DesktopPermissionsChannel>(messenger, systemPermissionSources());
    channels.audioInput = std::make_unique<DesktopAudioInputChannel>(messenger);
    channels.camera = std::make_unique<DesktopCameraChannel>(messenger, processCameraSources());
    channels.systemProxy = std::make_unique<DesktopSystemProxyChannel>(messenger);
    channels.ime = std::make_unique<DesktopImeChannel>(messenger, controller.view());
}

void onSubWindowCreated(engine::ViewController &controller)
{
    registerPlugins(controller);
    registerSubWindowChannels(controller);
}

} // namespace vexo::host
