#pragma once

#include "bootstrap/app_modules.h"

namespace vexo::engine {
class EngineInstance;
}

namespace vexo {

// What the exported entry does for one engine instance: builds the window's context and root widget,
// hands the root to the engine (which owns it from then on) and starts the window's start-up.
bool runAppEntry(engine::EngineInstance &engine, AppModules modules);

} // namespace vexo
