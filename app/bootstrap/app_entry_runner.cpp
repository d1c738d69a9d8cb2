#include "bootstrap/app_entry_runner.h"

#include "app/app_context.h"
#include "bootstrap/app_window_root.h"
#include "common/async_context.h"
#include "platform/engine/engine_api.h"

namespace vexo {

bool runAppEntry(engine::EngineInstance &engine, AppModules modules)
{
    AppContext::Options options;
    options.windowId = engine.windowId();
    options.windowArguments = engine.windowArguments();
    options.messenger = &engine.messenger();
    options.windows = &engine.windows();
    auto root = std::make_unique<AppWindowRoot>(std::make_unique<AppContext>(std::move(options)), std::move(modules));
    AppWindowRoot *started = root.get();
    engine.setRootWidget(root.release()); // the engine owns the root widget from here on
    started->holdLog();
    // Runs to its first suspension now, as the window's own code (whatever event of another window
    // created it); the rest follows on the window's event loop.
    runAsOwnerOf(*started, [started] { (void)started->start(); });
    return true;
}

} // namespace vexo
