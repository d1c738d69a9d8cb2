#include "platform/engine/engine_api.h"

// Called by the host once per engine instance.
extern "C" Q_DECL_EXPORT void vexo_system_audio_plugin_register(vexo::engine::PluginRegistrar *registrar)
{
    (void)registrar;
}
