#include "bootstrap/app_entry_runner.h"
#include "platform/engine/engine_api.h"

// The engine calls this once per window with that window's engine instance.
extern "C" Q_DECL_EXPORT bool vexo_app_entry(vexo::engine::EngineInstance *engine)
{
    if (!engine)
        return false;
    // Modules built elsewhere plug their start-up steps and pages in here.
    vexo::AppModules modules;
    return vexo::runAppEntry(*engine, std::move(modules));
}
