#include "app/app_context.h"
#include "bootstrap/app_entry_runner.h"
#include "pages/shell/desktop_shell_home.h"
#include "platform/engine/engine_api.h"
#include "services/core/desktop_log_session.h"

namespace {

// The modules built so far, plugged into the start-up's hooks.
vexo::AppModules buildModules()
{
    vexo::AppModules modules;
    modules.initDesktopLogFileSink = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        // The window's log session lives as long as its context.
        auto *logs = new vexo::DesktopLogSession(ctx.windowId(), {}, &ctx);
        if (!co_await logs->start())
            co_return QStringLiteral("log file could not be opened");
        co_return std::nullopt;
    };
    modules.createSignedInHome = [](vexo::AppContext &ctx, QWidget *parent) -> QWidget * {
        return new vexo::DesktopShellHome(ctx, parent);
    };
    return modules;
}

} // namespace

// The engine calls this once per window with that window's engine instance.
extern "C" Q_DECL_EXPORT bool vexo_app_entry(vexo::engine::EngineInstance *engine)
{
    if (!engine)
        return false;
    return vexo::runAppEntry(*engine, buildModules());
}
