#include "app/app_context.h"
#include "bootstrap/app_entry_runner.h"
#include "platform/engine/engine_api.h"
#include "services/core/desktop_log_session.h"
#include "services/core/desktop_protocol_bridge.h"
#include "services/core/vexo_desktop_window_facade.h"

#include <QGuiApplication>
#include <QScreen>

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
    modules.protocolBridgeEnsureBound = [](vexo::AppContext &ctx) {
        vexo::DesktopProtocolBridge::of(ctx).ensureBound();
    };
    modules.ensureWindowInitialized = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        if (!ctx.windows())
            co_return QStringLiteral("no window manager in this engine");
        co_return std::nullopt;
    };
    modules.fitDisplayOptionsToPrimaryScreen = [](const vexo::WindowDisplayOptions &options) {
        QSizeF screen;
        if (const QScreen *primary = QGuiApplication::primaryScreen()) {
            const QRect work = primary->availableGeometry();
            screen = work.width() > 0 && work.height() > 0 ? work.size() : primary->geometry().size();
        }
        const auto sizes = vexo::resolveWindowSizesForScreen(options.maximumSize, options.minimumSize,
                                                             options.initialSize, screen, options.workAreaFitFactor);
        vexo::WindowDisplayOptions fitted = options;
        fitted.maximumSize = sizes.maximum.toSize();
        fitted.minimumSize = sizes.minimum.toSize();
        fitted.initialSize = sizes.size.toSize();
        return fitted;
    };
    modules.waitUntilReadyToShow = [](vexo::AppContext &ctx,
                                      vexo::WindowDisplayOptions options) -> QCoro::Task<vexo::StepResult> {
        if (!ctx.windows())
            co_return std::nullopt;
        vexo::VexoDesktopWindowDisplayOptions display;
        display.size = options.initialSize;
        display.minimumSize = options.minimumSize;
        if (options.lockMaximumSize)
            display.maximumSize = QSizeF(options.maximumSize);
        display.title = options.title;
        vexo::VexoDesktopWindowFacade facade(*ctx.windows());
        facade.waitUntilReadyToShow(display, [&facade] {
            facade.ensureCurrentWindowInPrimaryWorkArea();
            facade.showCurrentWindow();
            facade.focusCurrentWindow();
        });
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
