#pragma once

// The plug-ins and host channels every engine gets. The channel objects are left with the
// engine as a plug-in, so they end with it, before its messenger.

#include <QWidget>

namespace vexo::engine {
class ViewController;
class PluginRegistry;
}

namespace vexo::host {

class DesktopProtocolChannel;

// Loads each plug-in library of the engine's project and calls its registration export. A
// plug-in that cannot be loaded is logged and skipped.
void registerPlugins(engine::ViewController &controller);

// Main window: permissions, microphone capture, camera, protocol, system proxy, push, then the
// input method on the view. Returns the protocol channel (owned by the engine).
DesktopProtocolChannel *registerMainWindowChannels(engine::ViewController &controller);
// Secondary windows: permissions, microphone capture, camera, system proxy, input method; no
// protocol and no push.
void registerSubWindowChannels(engine::ViewController &controller);
// The callback for every secondary window: plug-ins, then its channels.
void onSubWindowCreated(engine::ViewController &controller);

} // namespace vexo::host
