#include "platform/engine/engine_api.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"

// Called by the host once per engine instance; each call builds an independent plug-in.
extern "C" Q_DECL_EXPORT void vexo_system_audio_plugin_register(vexo::engine::PluginRegistrar *registrar)
{
    if (registrar)
        vexo_desktop::VexoDesktopPlugin::RegisterWithRegistrar(*registrar);
}
