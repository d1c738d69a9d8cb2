/*
 * Builds a table of start-up hooks for one window and runs that window's start-up with it. The
 * exported entry point receives the window's engine, buildModules fills the table, and runAppEntry
 * takes both. The hooks reach the window's services through the AppContext they are given, with
 * calls such as of and ensure, so two hooks of one window meet in the same objects. Some hooks
 * also hold a reference to the engine, which therefore has to outlive the table. Four hooks are
 * copied for the meeting record window, so they must be assigned before that copy is taken.
 */
#include "app/app_context.h"
#include "bootstrap/app_entry_runner.h"
#include "bootstrap/onboarding_module.h"
#include "bootstrap/vexo_desktop_app.h"
#include "bootstrap/window_appearance.h"
#include "network/system_proxy_resolver.h"
#include "pages/auth/desktop_login_page.h"
#include "pages/record/meeting_record_sub_window.h"
#include "pages/shell/desktop_shell_home.h"
#include "platform/engine/engine_api.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/core/app_update.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_log_session.h"
#include "services/core/desktop_protocol_bridge.h"
#include "services/core/timezone_service.h"
#include "services/core/vexo_desktop_window_facade.h"
#include "services/core/window_core_services.h"
#include "services/media/chat_image_cache_service.h"
#include "services/speech/chat_tts_reader.h"
#include "services/media/chat_podcast_playback_controller.h"
#include "services/media/media_plugin.h"
#include "services/meeting/meeting_window_services.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/recording/meeting_record_window_manager.h"
#include "services/upload/meeting_audio_upload_provider.h"
#include "services/upload/window_upload_services.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/business/app_update_gate.h"
#include "widgets/chat/chat_diagram_renderer.h"
#include "widgets/chat/markdown/chat_formula_images.h"
#include "widgets/desktop_url_launcher.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// "vexo/auth_session" over the engine's window-to-window channels.
vexo::AuthSessionChannel authSessionChannel(vexo::engine::EngineInstance &engine)
{
    // Both functions of the channel keep the engine by reference, so the channel must not be used
    // after its engine is gone.
    vexo::AuthSessionChannel channel;
    channel.setHandler = [&engine](vexo::AuthSessionChannel::Handler handler) {
        if (!handler) {
            // An empty handler clears the registration. Wrapping it like a real one would leave a
            // callback that throws std::bad_function_call on the next message.
            engine.windows().setWindowMessageHandler(vexo::AuthSessionBridge::kChannel, {});
            return;
        }
        engine.windows().setWindowMessageHandler(
            vexo::AuthSessionBridge::kChannel,
            [handler = std::move(handler)](const QByteArray &message, vexo::engine::BinaryReply reply) {
                // The handler runs before the reply goes out, so the sending window hears back
                // only after the message has been handled here.
                handler(message);
                // The message has no result to return, so the answer is a bare JSON null. The
                // reply function can be empty and is tested first.
                if (reply)
                    reply(QByteArray("null"), false);
            });
    };
    channel.send = [&engine](const QByteArray &message, std::function<void(bool)> done) {
        // The reply's bytes are dropped. The caller only learns whether the message was taken, so
        // the notImplemented flag is inverted: true from the engine becomes done(false).
        engine.windows().sendToOtherWindows(vexo::AuthSessionBridge::kChannel, message,
                                            [done = std::move(done)](const QByteArray &, bool notImplemented) {
                                                if (done)
                                                    done(!notImplemented);
                                            });
    };
    return channel;
}

// Gives the context's one auth session runtime, installing it on first use. The bridge
// registration and the auth service creation both come through here, so they work on the same
// runtime whichever of them runs first.
vexo::AuthSessionRuntime &authRuntime(vexo::AppContext &ctx, vexo::engine::EngineInstance &engine)
{
    if (auto *existing = vexo::AuthSessionRuntime::of(ctx))
        return *existing;
    // The secret store and the channel are made only on this path; a later call for the same
    // context returns above and builds neither.
    return vexo::AuthSessionRuntime::install(ctx, vexo::createDefaultSecretStore(), authSessionChannel(engine));
}

// The modules built so far, plugged into the start-up's hooks.
vexo::AppModules buildModules(vexo::engine::EngineInstance &engine)
{
    vexo::AppModules modules;
    // The window's log session lives as long as its context.
    static const auto logSessionOf = [](vexo::AppContext &ctx) {
        // Only direct children are searched, so a log session that belongs to some nested object
        // is not mistaken for the window's own. The first caller creates it, and holdWindowLog and
        // the log file step then share it in either order.
        auto *logs = ctx.findChild<vexo::DesktopLogSession *>(QString(), Qt::FindDirectChildrenOnly);
        return logs ? logs : new vexo::DesktopLogSession(ctx.windowId(), {}, &ctx); // a child of the context
    };
    modules.holdWindowLog = [](vexo::AppContext &ctx, QObject *root) { logSessionOf(ctx)->hold(root); };
    modules.initDesktopLogFileSink = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        auto *logs = logSessionOf(ctx);
        // Named first: g++ 12 destroys a co_await's temporary twice on this path.
        auto starting = logs->start();
        const bool started = co_await starting;
        // Steps report through their result: a text says why the step could not be done, and
        // nullopt means that it went through.
        if (!started)
            co_return QStringLiteral("log file could not be opened");
        co_return std::nullopt;
    };
    modules.loadAppearanceController =
        [](vexo::AppContext &ctx) -> QCoro::Task<std::shared_ptr<vexo::VexoAppearanceController>> {
        co_return vexo::WindowAppearance::of(ctx).controller();
    };
    // Loading the controller and attaching the theme both go through the context's
    // WindowAppearance, so the root widget follows the same controller that the previous hook
    // returns.
    modules.attachWindowTheme = [](vexo::AppContext &ctx, QWidget *root) {
        vexo::WindowAppearance::of(ctx).attachTo(root);
        // The window's memory image cache, over its HTTP client and the chat image disk cache.
        new vexo::VexoImageCache(root, &ctx.http(), vexo::ChatImageCacheService::of(ctx)); // owned by root
        // The window's typeset chat formulas and drawn diagrams.
        new vexo::ChatFormulaImages(root); // owned by root
        new vexo::ChatDiagramRenderer(root); // owned by root
    };
    modules.registerAuthSessionBridge = [&engine](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        // Other windows skip the registration but still report success. Their runtime is not
        // installed here; it comes into being when createAuthService first asks for it.
        if (ctx.isMainWindow())
            authRuntime(ctx, engine).bridge().registerMainWindow();
        co_return std::nullopt;
    };
    modules.createAuthService = [&engine](vexo::AppContext &ctx, std::shared_ptr<vexo::ApiService> api) {
        return authRuntime(ctx, engine).createAuthService(std::move(api));
    };
    // The auth service argument stays unnamed because the flush needs only the window's upload
    // services. The hook returns at once, while uploads may still be running.
    modules.startOfflineAudioBackfill = [](vexo::AppContext &ctx, std::shared_ptr<vexo::AuthService>) {
        (void)vexo::WindowUploadServices::ensure(ctx).flushAllPending(); // not awaited
    };
    modules.createLoginPage = [](vexo::AppContext &ctx, QWidget *parent) -> QWidget * {
        auto auth = ctx.providers().read(vexo::authServiceProvider);
        // The cast gives null when the provider holds another kind of notifier, and the page is
        // then built with a null state. The pointer is borrowed: the page does not receive a share
        // in the notifier's ownership here.
        auto *state = dynamic_cast<vexo::SessionAuthStateNotifier *>(ctx.providers().read(vexo::authStateProvider).get());
        vexo::DesktopLoginPage::Options options;
        options.shareHost = ctx.constants().getFrontendShareOrigin();
        options.languageTag = ctx.currentLanguageTag();
        // The bridge and the developer tools are passed as plain addresses of objects reached
        // through the context, so the page must not outlive them.
        options.bridge = &vexo::DesktopProtocolBridge::of(ctx);
        options.devTools = &ctx.devTools();
        return new vexo::DesktopLoginPage(std::move(auth), state, std::move(options), parent);
    };
    modules.createSignedInHome = [](vexo::AppContext &ctx, QWidget *parent) -> QWidget * {
        // Audio imports stored by an earlier run resume once a user is signed in again.
        if (ctx.isMainWindow())
            (void)ctx.providers().read(vexo::meetingAudioUploadControllerProvider);
        return new vexo::DesktopShellHome(ctx, parent);
    };
    vexo::installOnboardingModule(modules, vexo::windowVoiceprintRecorder());
    modules.wrapRoutes = [](vexo::AppContext &ctx, QWidget *routes, QWidget *parent) -> QWidget * {
        auto controller = ctx.providers().read(vexo::appUpdateControllerProvider);
        auto auth = ctx.providers().read(vexo::authStateProvider);
        // Without both the update controller and the auth state no gate is built, and null tells
        // the caller that the routes were not wrapped.
        if (!controller || !auth)
            return nullptr;
        vexo::AppUpdateGate::Options options;
        options.launcher = vexo::desktopUrlLauncher();
        options.messages = &ctx.messages();
        return new vexo::AppUpdateGate(*controller, *auth, routes, std::move(options), parent);
    };
    modules.protocolBridgeEnsureBound = [](vexo::AppContext &ctx) {
        auto &bridge = vexo::DesktopProtocolBridge::of(ctx);
        // The logger is connected only while the bridge is unbound, so calling this hook again
        // does not log each callback twice. Connecting before ensureBound also catches a URL that
        // is delivered during the binding itself.
        if (!bridge.isBound()) {
            // A support reader sees each callback arrive and which flows take it; the URL stays out.
            QObject::connect(&bridge, &vexo::DesktopProtocolBridge::urlOpened, &bridge, [](const QUrl &url) {
                // A URL can belong to several flows, which are joined with commas, or to none,
                // which is logged as "no flow".
                const QStringList flows = vexo::callbackFlowsOf(url);
                qInfo().noquote() << "[DesktopProtocol] callback for"
                                  << (flows.isEmpty() ? QStringLiteral("no flow") : flows.join(QLatin1Char(',')));
            });
        }
        bridge.ensureBound();
    };
    modules.ensureWindowInitialized = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        // A missing window manager is reported as a failed step here, whereas waitUntilReadyToShow
        // treats it as nothing to do.
        if (!ctx.windows())
            co_return QStringLiteral("no window manager in this engine");
        co_return std::nullopt;
    };
    modules.fitDisplayOptionsToPrimaryScreen = [](const vexo::WindowDisplayOptions &options) {
        // With no primary screen this keeps QSizeF's default, the invalid size -1 by -1, and goes
        // to the size calculation like that.
        QSizeF screen;
        if (const QScreen *primary = QGuiApplication::primaryScreen()) {
            // The work area leaves out task bars and docks. If a 1920x1080 screen reports
            // 1920x1040 available, 1920x1040 is used; if it reports an empty area, the full
            // 1920x1080 is used instead.
            const QRect work = primary->availableGeometry();
            screen = work.width() > 0 && work.height() > 0 ? work.size() : primary->geometry().size();
        }
        const auto sizes = vexo::resolveWindowSizesForScreen(options.maximumSize, options.minimumSize,
                                                             options.initialSize, screen, options.workAreaFitFactor);
        // Starting from a copy keeps the title, the maximum size lock and the other options; only
        // the three sizes change. toSize rounds to whole pixels, so a width of 1023.6 becomes
        // 1024.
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
        // The maximum is passed on only when the options lock it. Otherwise the display options
        // keep their own default, and the fitted maximum has no effect here.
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
    modules.initMediaBackend = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        // The window's meeting services, with the app's media player behind their playback. Each
        // player comes from the media plug-in, opened when the first one is made.
        vexo::MeetingWindowServices::ensure(ctx).setAudioBackendFactory(vexo::media_plugin::makeMeetingAudioPlayer);
        // The window's podcast cards share one player.
        vexo::ChatPodcastPlaybackController::install(ctx, vexo::media_plugin::makePodcastPlayer);
        // Replies are read aloud on the default sound device; voice samples play on the media player.
        vexo::ChatTtsReader::install(ctx, vexo::media_plugin::makeSpeechSink, vexo::media_plugin::makeMeetingAudioPlayer);
        co_return std::nullopt;
    };
    modules.timezoneInit = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        // Also hooks the window's language, time zone and connectivity into its HTTP layer.
        vexo::WindowCoreServices::ensure(ctx).timezone().init();
        co_return std::nullopt;
    };
    modules.askSystemProxyAhead = &vexo::WindowCoreServices::askSystemProxyAhead;
    modules.installSystemProxyHttpOverrides = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        // Unlike the upload flush this is awaited, so the step ends only when the proxy refresh
        // has finished.
        co_await vexo::WindowCoreServices::ensure(ctx).systemProxy().refresh(true);
        co_return std::nullopt;
    };
    modules.registerMeetingRecordExitBridge = [](vexo::AppContext &ctx) -> QCoro::Task<vexo::StepResult> {
        vexo::MeetingRecordExitBridge::ensure(ctx).registerMainWindow();
        co_return std::nullopt;
    };
    modules.focusMeetingRecordWindowAndRequestStop = &vexo::focusMeetingRecordWindowAndRequestStop;
    // These are copies of hooks assigned above. Moving this block ahead of one of those
    // assignments would copy an empty function, and a later change to the table does not reach the
    // copies.
    vexo::MeetingRecordSubWindowHooks recordHooks;
    recordHooks.initLogSink = modules.initDesktopLogFileSink;
    recordHooks.createAuthService = modules.createAuthService;
    recordHooks.fitDisplayOptions = modules.fitDisplayOptionsToPrimaryScreen;
    recordHooks.waitUntilReadyToShow = modules.waitUntilReadyToShow;
    // The hooks are captured by value because recordHooks is a local that ends with this function,
    // while the lambda lives on in the returned table.
    modules.runMeetingRecordWindow = [recordHooks](vexo::AppContext &ctx, QString raw,
                                                   QWidget *root) -> QCoro::Task<vexo::StepResult> {
        // This lambda is no coroutine itself: it hands back the inner task directly, and the
        // caller awaits that one.
        return vexo::runMeetingRecordSubWindow(ctx, std::move(raw), root, recordHooks);
    };
    return modules;
}

} // namespace

// The engine calls this once per window with that window's engine instance.
extern "C" Q_DECL_EXPORT bool vexo_app_entry(vexo::engine::EngineInstance *engine)
{
    // The engine is dereferenced twice below, so null has to be turned away first. The table is
    // built anew on each call, which ties its engine references to this window's instance.
    if (!engine)
        return false;
    return vexo::runAppEntry(*engine, buildModules(*engine));
}
