/*
 * Starts application window roots against a test gateway and checks which page each ends on, how
 * start-up failures and early closes are handled, and how the main window's close button behaves.
 * The argument text picks the path: none runs the bootstrap steps and mounts the desktop app,
 * meeting-record arguments hand the content to a module, and the rest show a message. Tests swap
 * single steps through AppModules callbacks and then drive the start coroutine to its end or hold
 * it halfway. Later state, such as signing out, settles on the event loop, so it is awaited with
 * waitUntil.
 */
#include "platform/engine/engine_window.h"
#include "platform/engine/window_broker.h"
#include "app/app_context.h"
#include "bootstrap/app_bootstrap.h"
#include "bootstrap/app_entry_runner.h"
#include "bootstrap/app_window_root.h"
#include "bootstrap/vexo_desktop_app.h"
#include "bootstrap/window_appearance.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "platform/engine/engine_api.h"
#include "platform/engine/standard_codec.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/recording/meeting_record_window_manager.h"
#include "services/recording/meeting_window_arguments.h"
#include "providers/app_providers.h"
#include "services/core/window_locale.h"
#include "theme/appearance_controller.h"
#include "theme/vexo_theme_scope.h"
#include "theme/vexo_type_scale.h"
#include "tests/support/gateway_fixture.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_connectivity_overlay.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_text.h"
#include "generated/l10n.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// Joins the text of the labels below the page, hidden ones included, so a page that should hold
// one sentence can be compared whole.
QString visibleText(QWidget *page)
{
    QStringList texts;
    for (QLabel *label : page->findChildren<QLabel *>())
        texts << label->text();
    return texts.join('\n');
}

} // namespace

// Supplies the gateway that the roots talk to and a preference store in a temporary folder. Roots
// made in one test share that store, so a value written before makeRoot is what the new window
// reads as stored.
class AppWindowRootTest : public vexo::test::GatewayFixture
{
protected:
    // Empty arguments mean the main window, with id 0; other arguments get id 3 as a secondary
    // window. The modules are taken by value, but callbacks that capture locals by reference need
    // those locals to outlive the root.
    std::unique_ptr<AppWindowRoot> makeRoot(const QString &arguments, AppModules modules = {})
    {
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        auto context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, arguments.isEmpty() ? 0 : 3, arguments});
        return std::make_unique<AppWindowRoot>(std::move(context), std::move(modules));
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
};

// Empty text is the main window. Text that is not JSON, JSON that is not an object and an unlisted
// businessId all give unknown, so bad arguments are not taken for the main window.
TEST(WindowKind, FromTheArgumentText)
{
    EXPECT_EQ(windowKindOf(QString()), WindowKind::main);
    EXPECT_EQ(windowKindOf(R"({"businessId":"meeting_record","meetingId":"m1"})"), WindowKind::meetingRecord);
    EXPECT_EQ(windowKindOf(R"({"businessId":"other"})"), WindowKind::unknown);
    EXPECT_EQ(windowKindOf("not json"), WindowKind::unknown);
    EXPECT_EQ(windowKindOf("[1]"), WindowKind::unknown);
}

TEST_F(AppWindowRootTest, MainWindowRunsEveryStepAndSignsOutWithoutASession)
{
    // The stored name canal is not carried over: the checks below expect the pro environment both
    // in the constants and in the API service.
    prefs->setString("vexo.desktop.env", "canal");
    auto root = makeRoot({});
    EXPECT_TRUE(QCoro::waitFor(root->start()));
    ASSERT_NE(root->desktopApp(), nullptr);
    EXPECT_EQ(root->currentPage(), root->desktopApp());
    EXPECT_EQ(root->context().constants().currentEnvName(), QStringLiteral("pro"));
    EXPECT_EQ(root->bootstrap()->apiService()->environment(), AppEnvironment::pro);
    EXPECT_EQ(root->context().http().config().baseUrl, baseUrl().toString());
    EXPECT_FALSE(root->context().http().syncHeaders().isEmpty());
    // The first frame shows progress; the restore then signs out.
    ASSERT_TRUE(waitUntil([&] {
        return root->context().providers().read(authStateProvider)->state().status == AuthStatus::signedOut;
    }));
    EXPECT_EQ(root->context().providers().read(authStateProvider)->state().environment, AppEnvironment::pro);
}

TEST_F(AppWindowRootTest, StepsRunInTheDocumentedOrder)
{
    auto root = makeRoot({});
    QCoro::waitFor(root->start());
    const QStringList names = root->bootstrap()->stepNames();
    const QStringList order{"initDesktopLogFileSink", "loadPersistedEnv", "installSystemProxyHttpOverrides",
                            "initHttpManager", "refreshHeaderCache", "createAuthService", "handRootToEngine"};
    // Starting at -1 makes a missing step fail too, because indexOf returns -1 for it and that is
    // not greater than the last position. Steps that lie between the listed ones are allowed.
    qsizetype last = -1;
    for (const QString &name : order) {
        const qsizetype at = names.indexOf(name);
        EXPECT_GT(at, last) << name.toStdString();
        last = at;
    }
}

TEST_F(AppWindowRootTest, FailedStepShowsItsNameAndRetryCarriesOn)
{
    int attempts = 0;
    AppModules modules;
    // A step reports failure by returning its message and success by returning nullopt. The first
    // attempt fails and the second passes, so one click on retry is enough.
    modules.timezoneInit = [&](AppContext &) -> QCoro::Task<StepResult> {
        if (++attempts == 1)
            co_return QStringLiteral("no zone database");
        co_return std::nullopt;
    };
    auto root = makeRoot({}, modules);
    EXPECT_FALSE(QCoro::waitFor(root->start()));
    EXPECT_EQ(root->bootstrap()->failedStep(), QStringLiteral("timezoneInit"));
    EXPECT_EQ(root->desktopApp(), nullptr);
    EXPECT_TRUE(visibleText(root->currentPage()).contains("timezoneInit"));
    // Later steps did not run.
    EXPECT_FALSE(root->context().http().hasClient());

    auto *retry = root->currentPage()->findChild<QPushButton *>(QStringLiteral("vexoStartupRetry"));
    ASSERT_NE(retry, nullptr);
    // The retry goes on after the click returns, so the desktop app is awaited; two attempts in
    // total show that the failed step was run again once.
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return root->desktopApp() != nullptr; }));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(root->context().http().hasClient());
}

// The main window can be closed while a start-up step still waits (its log file opening on the writer
// thread, a bridge registering): when the step ends, nothing of the window is touched and no later
// step runs.
TEST_F(AppWindowRootTest, AMainWindowClosedWhileAStartUpStepWaitsTouchesNothingOfIt)
{
    const auto wait = [] { return QCoro::sleepFor(std::chrono::milliseconds(30)); };
    const std::vector<std::pair<const char *, std::function<void(AppModules &)>>> cases{
        {"a bridge of the main window",
         [&](AppModules &m) {
             m.registerAuthSessionBridge = [&](AppContext &) -> QCoro::Task<StepResult> {
                 co_await wait();
                 co_return std::nullopt;
             };
         }},
        {"a step of the bootstrap",
         [&](AppModules &m) {
             m.timezoneInit = [&](AppContext &) -> QCoro::Task<StepResult> {
                 co_await wait();
                 co_return std::nullopt;
             };
         }},
        {"the appearance controller",
         [&](AppModules &m) {
             m.loadAppearanceController = [&](AppContext &) -> QCoro::Task<std::shared_ptr<VexoAppearanceController>> {
                 co_await wait();
                 co_return std::shared_ptr<VexoAppearanceController>();
             };
         }},
    };
    for (const auto &[name, install] : cases) {
        SCOPED_TRACE(name);
        int laterSteps = 0;
        AppModules modules;
        install(modules);
        // Creating the auth service comes after the suspended steps, so a call here would mean the
        // start went on without its window.
        modules.createAuthService = [&](AppContext &, std::shared_ptr<ApiService>) -> std::shared_ptr<AuthService> {
            ++laterSteps;
            return nullptr;
        };
        auto root = makeRoot({}, modules);
        QCoro::Task<bool> starting = root->start();
        // If the start had finished already, the reset below would not close the window in the
        // middle of a step.
        ASSERT_FALSE(starting.isReady());
        // The task is held outside the root and survives it, which lets the test see the start
        // finish with false.
        root.reset();
        ASSERT_TRUE(waitUntil([&] { return starting.isReady(); }));
        EXPECT_FALSE(QCoro::waitFor(std::move(starting)));
        EXPECT_EQ(laterSteps, 0);
    }
}

// The busy bar takes its height from a font: the progress page makes it only once the page is on
// screen, so a window that has not shown yet reads no font for it, and a page that is replaced
// before the window shows never makes one.
TEST_F(AppWindowRootTest, TheProgressPageMakesItsBusyBarOnceItIsOnScreen)
{
    // Shared with the step by value, so the flag lives as long as the module does; while it is
    // true the start stays at this step and the progress page stays current.
    const auto held = std::make_shared<bool>(true);
    AppModules modules;
    modules.timezoneInit = [held](AppContext &) -> QCoro::Task<StepResult> {
        while (*held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::nullopt;
    };
    auto root = makeRoot({}, modules);
    QCoro::Task<bool> starting = root->start();
    // The start runs up to its first real wait before it returns the task, so the progress page is
    // already current.
    QWidget *page = root->currentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("vexoProgressPage"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->findChild<QProgressBar *>(), nullptr) << "a hidden window's progress page made its bar";

    root->resize(800, 600);
    root->QWidget::show();
    // A child added to a shown layout shows a turn later.
    ASSERT_TRUE(waitUntil([&] {
        const QProgressBar *made = page->findChild<QProgressBar *>();
        return made && made->isVisible();
    }));
    const QProgressBar *bar = page->findChild<QProgressBar *>();
    EXPECT_TRUE(readInstalledFontsBeside().isFinished()) << "the bar was made before the font list was read";
    QCoreApplication::processEvents();
    // Equal minimum and maximum of 0 put a QProgressBar into its busy state, with no percentage.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(bar->width(), 160);
    EXPECT_EQ(bar->geometry().center().x(), page->rect().center().x());
    // Sized from the body type, a face the first page opens anyway, not the system's.
    const QFont body = vexoType(page).bodyDefault().toFont();
    EXPECT_EQ(bar->font().family().toStdString(), body.family().toStdString());
    EXPECT_EQ(bar->font().pixelSize(), body.pixelSize());

    *held = false;
    EXPECT_TRUE(QCoro::waitFor(std::move(starting)));
    ASSERT_NE(root->desktopApp(), nullptr);
    // The app's own progress page goes as the restore signs out, before it was ever on screen.
    ASSERT_TRUE(waitUntil([&] {
        return root->context().providers().read(authStateProvider)->state().status == AuthStatus::signedOut;
    }));
    QCoreApplication::processEvents();
    // The page object is still there after being replaced, so its missing bar can be checked
    // directly.
    QWidget *appProgress = root->desktopApp()->findChild<QWidget *>(QStringLiteral("vexoProgressPage"));
    ASSERT_NE(appProgress, nullptr);
    EXPECT_NE(root->desktopApp()->currentPage(), appProgress);
    EXPECT_EQ(appProgress->findChild<QProgressBar *>(), nullptr) << "a page replaced at once made its bar";
}

TEST_F(AppWindowRootTest, UnknownArgumentsShowTheLaunchFailedText)
{
    // Broken JSON and an unlisted businessId end alike. The start still reports true: showing the
    // message is a completed start, and no bootstrap is created.
    for (const QString &arguments : {QStringLiteral("not json"), QStringLiteral(R"({"businessId":"x"})")}) {
        auto root = makeRoot(arguments);
        EXPECT_TRUE(QCoro::waitFor(root->start()));
        EXPECT_EQ(visibleText(root->currentPage()), QStringLiteral("会议窗口启动失败"));
        EXPECT_EQ(root->bootstrap(), nullptr);
    }
}

TEST_F(AppWindowRootTest, MeetingRecordArgumentsGoToTheMeetingWindow)
{
    QString seen;
    AppModules modules;
    // Takes the place of the meeting window and keeps the text it gets, to check that the
    // arguments arrive unchanged.
    modules.runMeetingRecordWindow = [&](AppContext &, QString raw, QWidget *) -> QCoro::Task<StepResult> {
        seen = raw;
        co_return std::nullopt;
    };
    const QString arguments = QStringLiteral(R"({"businessId":"meeting_record"})");
    auto root = makeRoot(arguments, modules);
    EXPECT_TRUE(QCoro::waitFor(root->start()));
    EXPECT_EQ(seen, arguments);
    EXPECT_EQ(root->bootstrap(), nullptr);
    ASSERT_NE(WindowLocale::of(root->context()), nullptr) << "the meeting window follows the language";
    EXPECT_TRUE(root->context().messages().hasCurrentLocale());

    // A second root on the same preferences, this time without arguments, takes the bootstrap path
    // and must end with the language set up as well.
    auto main = makeRoot({});
    QCoro::waitFor(main->start());
    // The main window loads the stored language too, and follows it from then on.
    ASSERT_NE(WindowLocale::of(main->context()), nullptr);
    EXPECT_TRUE(main->context().messages().hasCurrentLocale());
}

// The recording window takes the stored appearance as the main window does: a user who chose
// dark records in dark, with the page built under that theme.
TEST_F(AppWindowRootTest, TheMeetingWindowTakesTheStoredAppearance)
{
    prefs->setString(VexoAppearanceController::kModeKey, QStringLiteral("dark"));
    std::optional<VexoBrightness> seen;
    AppModules modules;
    // Attaches the window's appearance to the root. The next callback looks up the scope from the
    // content at the moment the meeting page would be built, so a theme attached later would leave
    // the brightness empty or wrong.
    modules.attachWindowTheme = [](AppContext &ctx, QWidget *root) { WindowAppearance::of(ctx).attachTo(root); };
    modules.runMeetingRecordWindow = [&](AppContext &, QString, QWidget *content) -> QCoro::Task<StepResult> {
        if (const VexoThemeScope *scope = VexoThemeScope::of(content))
            seen = scope->theme().brightness;
        co_return std::nullopt;
    };
    auto meeting = makeRoot(QStringLiteral(R"({"businessId":"meeting_record"})"), modules);
    EXPECT_TRUE(QCoro::waitFor(meeting->start()));
    EXPECT_EQ(seen, VexoBrightness::dark);
}

TEST_F(AppWindowRootTest, UserOrEnvironmentChangeBuildsAFreshHome)
{
    int homes = 0;
    AppModules modules;
    modules.createSignedInHome = [&](AppContext &, QWidget *parent) {
        ++homes;
        return createMessagePage(QStringLiteral("home"), parent);
    };
    auto root = makeRoot({}, modules);
    QCoro::waitFor(root->start());
    auto auth = root->context().providers().read(authStateProvider);
    // The restore must settle first, otherwise its signed-out result could overwrite the states
    // set below.
    ASSERT_TRUE(waitUntil([&] { return auth->state().status == AuthStatus::signedOut; }));
    // The home key joins user and environment. 42:pro, 43:pro and 43:dev are three keys, so three
    // homes are built; a change of either half is enough.
    auth->setState({AuthStatus::signedIn, QStringLiteral("42"), AppEnvironment::pro});
    EXPECT_EQ(root->desktopApp()->signedInHomeKey(), QStringLiteral("42:pro"));
    auth->setState({AuthStatus::signedIn, QStringLiteral("43"), AppEnvironment::pro});
    auth->setState({AuthStatus::signedIn, QStringLiteral("43"), AppEnvironment::dev});
    EXPECT_EQ(homes, 3);
    EXPECT_EQ(root->desktopApp()->signedInHomeKey(), QStringLiteral("43:dev"));
}

TEST_F(AppWindowRootTest, TheMainWindowsCloseButtonGoesThroughTheGuard)
{
    // The broker ties window ids to engine windows; the manager for id 0 is what lets the root
    // reach its own window and guard it.
    engine::WindowBroker broker(engine::EngineProject{});
    engine::EngineWindow window;
    broker.addWindow(0, &window);
    const auto windows = broker.managerFor(0);
    int asked = 0;
    bool recordingOpen = true;
    AppModules modules;
    // A true result means a recording window was open and was asked to stop, which keeps the main
    // window; false lets it close. The flag is captured by reference so the test can switch it
    // between the two closes.
    modules.focusMeetingRecordWindowAndRequestStop = [&](AppContext &) -> QCoro::Task<bool> {
        ++asked;
        co_return recordingOpen;
    };
    GatewaySettings settings;
    settings.gateways.fill(baseUrl().toString());
    AppContext::Options options{prefs, settings, 0, {}};
    options.windows = windows.get();
    AppWindowRoot root(std::make_unique<AppContext>(options), std::move(modules));
    ASSERT_TRUE(QCoro::waitFor(root.start()));
    ASSERT_NE(root.desktopApp(), nullptr);
    EXPECT_TRUE(window.preventsClose()) << "the root mounts the guard";
    window.show();

    // A meeting-record window is open: it is asked to stop and the main window stays.
    window.close();
    // The guard's question is a coroutine, so the outcome is awaited on the event loop instead of
    // being read right after close().
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.preventsClose());

    // None open: the guard lets go and the window closes.
    recordingOpen = false;
    window.close();
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.preventsClose());
}

// The main window's close while a recording window is open, with the app's own hand-over: the
// recording window is brought forward and asked to stop, and the main window stays; once the
// recording window is gone the same close ends the main window.
TEST_F(AppWindowRootTest, ClosingTheMainWindowWhileRecordingAsksTheRecordingWindowToStop)
{
    engine::WindowBroker broker(engine::EngineProject{});
    engine::EngineWindow window;
    broker.addWindow(0, &window);
    // Held by pointer so the test can destroy it midway, which is how the recording window ends
    // here.
    auto recording = std::make_unique<engine::EngineWindow>();
    broker.addWindow(7, recording.get(), MeetingWindowArguments::meetingRecord(QStringLiteral("s1"), {}).toArguments());
    const auto recordWindows = broker.managerFor(7);
    QStringList asked;
    // Plays the recording window's side and notes the method name of each decoded call. The reply
    // is sent even when decoding fails, so the caller is not left waiting.
    recordWindows->setWindowMessageHandler(QStringLiteral("vexo/window_controller"),
                                           [&asked](const QByteArray &message, engine::BinaryReply reply) {
                                               if (const auto call = engine::decodeMethodCall(message))
                                                   asked.append(call->method);
                                               if (reply)
                                                   reply(QByteArray(), false);
                                           });
    const auto windows = broker.managerFor(0);
    AppModules modules;
    // The app's own function this time, so the request goes through the broker to window 7.
    modules.focusMeetingRecordWindowAndRequestStop = &focusMeetingRecordWindowAndRequestStop;
    GatewaySettings settings;
    settings.gateways.fill(baseUrl().toString());
    AppContext::Options options{prefs, settings, 0, {}};
    options.windows = windows.get();
    AppWindowRoot root(std::make_unique<AppContext>(options), std::move(modules));
    ASSERT_TRUE(QCoro::waitFor(root.start()));
    window.show();

    window.close();
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{MeetingRecordWindowManager::kRequestStop});
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible()) << "the main window stays while the recording ends";

    // Once this window is gone the close has nobody to ask: the count of requests stays at one and
    // the main window closes.
    recording.reset();
    window.close();
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(asked.size(), 1);
}

// The recording window left for a plan or a recording pack: with no billing dialog in this build
// the main window says why nothing opens, in its own language.
TEST_F(AppWindowRootTest, TheRecordingWindowsPaywallOpensThePlansAndItsRecordingPackOpensThePackCheckout)
{
    engine::WindowBroker broker(engine::EngineProject{});
    engine::EngineWindow window;
    broker.addWindow(0, &window);
    const auto windows = broker.managerFor(0);
    GatewaySettings settings;
    settings.gateways.fill(baseUrl().toString());
    AppContext::Options options{prefs, settings, 0, {}};
    options.windows = windows.get();
    AppWindowRoot root(std::make_unique<AppContext>(options), AppModules{});
    ASSERT_TRUE(QCoro::waitFor(root.start()));
    window.show();
    // The start settles on signed out, whose change closes the window's dialogs once more a turn
    // later: the recording window asks after that, as it would.
    QCoreApplication::processEvents();
    const struct
    {
        const char *name;
        bool paywall;
        bool pack;
    } cases[] = {{"plans", true, false}, {"recording pack", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts from the earlier case would otherwise be read as this one's; the check after the
        // dialog expects none.
        dismissAllVexoToasts(root.desktopApp());
        engine::ValueMap arguments;
        arguments.emplace(QStringLiteral("needSave"), std::int32_t(1));
        arguments.emplace(QStringLiteral("windowId"), QStringLiteral("7"));
        arguments.emplace(c.paywall ? QStringLiteral("openPaywall") : QStringLiteral("openRecordingPack"), true);
        auto result = std::make_shared<engine::MethodResult>([](const QByteArray &, bool) {});
        MeetingRecordExitBridge::ensure(root.context()).handleCall({MeetingRecordExitBridge::kMeetingExit, arguments}, result);
        // The text of the newest toast, or an empty string when there is no layer or no card, so
        // it can be called before a toast was shown.
        const auto shown = [&] {
            const VexoToastLayer *layer = root.overlay()->toastHost()->layer();
            return layer && !layer->cards().isEmpty() ? layer->cards().last()->messageLabel()->text() : QString();
        };
        // Without first-pay offers for this window the paywall is the plan comparison; the
        // recording pack opens its own checkout.
        const char *wanted = c.paywall ? "subscription-upgrade-dialog" : "recording-pack-dialog";
        VexoDialogRoute *opened = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // A closed route may still be a child of the window for a while, so closed ones are
            // skipped and the object name decides the match.
            for (VexoDialogRoute *route : root.desktopApp()->window()->findChildren<VexoDialogRoute *>())
                if (!route->isClosed() && route->objectName() == wanted)
                    opened = route;
            return opened != nullptr;
        }));
        EXPECT_TRUE(shown().isEmpty());
        opened->close();
    }
}

namespace {
// Drops what is sent and registers no handlers, so replies never arrive; posted work runs at once
// in the caller, not on a later turn.
class FakeMessenger : public engine::BinaryMessenger
{
public:
    void send(const QString &, const QByteArray &, engine::BinaryReply) override {}
    void setMessageHandler(const QString &, engine::BinaryMessageHandler) override {}
    void post(std::function<void()> fn) override { fn(); }
};

// A small engine for the entry to run on: a messenger, a real broker with the manager for window
// 0, and ownership of the root widget. The window arguments are empty, which makes the window the
// main one.
class FakeEngine : public engine::EngineInstance
{
public:
    engine::BinaryMessenger &messenger() override { return m_messenger; }
    engine::WindowManager &windows() override { return m_windows; }
    void setRootWidget(QWidget *root) override { m_root.reset(root); }
    [[nodiscard]] QStringList entryArguments() const override { return {}; }
    [[nodiscard]] qint64 windowId() const override { return 0; }
    [[nodiscard]] QString windowArguments() const override { return {}; }

private:
    FakeMessenger m_messenger;
    engine::WindowBroker m_broker{engine::EngineProject{}};
    // The order of these members matters: the manager is made from the broker above, and the
    // reference below binds to the manager, so moving either would use an object not yet
    // constructed.
    std::unique_ptr<engine::WindowManager> m_windowManager = m_broker.managerFor(0);
    engine::WindowManager &m_windows = *m_windowManager;

public:
    // Last, so it goes first: the app's widgets use the window manager until they are gone.
    std::unique_ptr<QWidget> m_root;
};
} // namespace

TEST_F(AppWindowRootTest, EntryHandsTheRootToTheEngine)
{
    // No gateway settings are passed to the entry, so the test address reaches it through the
    // environment and has to be set before the call.
    qputenv("VEXO_GATEWAY_URL", baseUrl().toString().toUtf8());
    FakeEngine engine;
    ASSERT_TRUE(runAppEntry(engine, {}));
    ASSERT_NE(engine.m_root, nullptr);
    auto *root = qobject_cast<AppWindowRoot *>(engine.m_root.get());
    ASSERT_NE(root, nullptr);
    // The root is with the engine when the entry returns, but the desktop app may come later, so
    // it is awaited.
    ASSERT_TRUE(waitUntil([&] { return root->desktopApp() != nullptr; }));
    EXPECT_EQ(root->context().http().config().baseUrl, baseUrl().toString());
    qunsetenv("VEXO_GATEWAY_URL");
}

TEST_F(AppWindowRootTest, EveryWindowIsWrappedInItsConnectivityOverlay)
{
    auto root = makeRoot({});
    ASSERT_NE(root->overlay(), nullptr);
    EXPECT_NE(root->overlay()->bannerSlot(), nullptr) << "the main window shows the offline banner";
    QCoro::waitFor(root->start());
    ASSERT_NE(root->desktopApp(), nullptr);
    EXPECT_TRUE(root->overlay()->isAncestorOf(root->currentPage()));
    // A toast from any page lands in the overlay's own toast host.
    showVexoToast(root->currentPage(), QStringLiteral("saved"), {.duration = std::chrono::milliseconds(0)});
    ASSERT_NE(root->overlay()->toastHost()->layer(), nullptr);
    EXPECT_EQ(root->overlay()->toastHost()->layer()->cards().size(), 1);

    AppModules modules;
    modules.runMeetingRecordWindow = [](AppContext &, QString, QWidget *content) -> QCoro::Task<StepResult> {
        // A lookup that gives the window itself would mean no overlay lies between it and the
        // content.
        EXPECT_NE(VexoOverlayRoot::of(content), content->window()) << "meeting content sits inside the overlay";
        co_return std::nullopt;
    };
    auto meeting = makeRoot(QStringLiteral(R"({"businessId":"meeting_record"})"), modules);
    // Read before the start, so the missing banner slot follows from the window's arguments and
    // not from a page shown later.
    EXPECT_EQ(meeting->overlay()->bannerSlot(), nullptr) << "the meeting window keeps the toast host only";
    EXPECT_TRUE(QCoro::waitFor(meeting->start()));
}
