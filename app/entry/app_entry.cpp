#include "app/app_context.h"
#include "bootstrap/app_entry_runner.h"
#include "platform/engine/engine_api.h"
#include "services/core/desktop_log_session.h"
#include "network/system_proxy_resolver.h"
#include "services/core/timezone_service.h"
#include "services/core/window_core_services.h"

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
    modules.timezoneInit = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        // Also hooks the window's language, time zone and connectivity into its HTTP layer.
        vexo::WindowCoreServices::ensure(ctx).timezone().init();
        co_return std::nullopt;
    };
    modules.installSystemProxyHttpOverrides = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        co_await vexo::WindowCoreServices::ensure(ctx).systemProxy().refresh(true);
        co_return std::nullopt;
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
