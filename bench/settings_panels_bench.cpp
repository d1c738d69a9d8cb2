#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/auth/desktop_login_page.h"
#include "pages/settings/cloud_storage_panel.h"
#include "pages/settings/settings_painted_rows.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/user_memory_panel.h"
#include "pages/shell/desktop_shell_home.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/cloud_file_catalog.h"
#include "tools/gateway/gateway_server.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

// Named apart: the benchmarks build in unity batches, where anonymous namespaces meet.
namespace settings_panels_bench {

using namespace vexo;

constexpr int kRows = 50;
// A maximised window on a 2560×1440 display, the largest the settings page is shown at.
constexpr QSize kLargestWindow(2560, 1440);
const QString kPhone = QStringLiteral("13800138000");

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10'000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// The app's main window signed in against the stand-in gateway on loopback, at its largest size,
// its user holding 50 cloud file groups and 50 memories.
struct SignedInSettingsWindow
{
    SignedInSettingsWindow()
    {
        if (!server.listenLocal(0))
            return;
        GatewaySettings settings;
        settings.gateways.fill(server.baseUrl().toString());
        settings.frontends.fill(server.baseUrl().toString());
        AppContext::Options options{prefs, settings, 1, {}};
        context = std::make_unique<AppContext>(std::move(options));
        auto &runtime = AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        context->providers().overrideWith(authServiceProvider, auth);
        auto *state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        if (!QCoro::waitFor(auth->sendPhoneCode(kPhone)).ok)
            return;
        const QString code = server.areaState<gateway::AccountState>().pendingCaptcha(kPhone).value_or(QString());
        if (!QCoro::waitFor(auth->signInWithPhoneCode(kPhone, code)).ok)
            return;
        state->markSignedIn();
        userId = signedInUserId(context->providers()).value_or(QString());
        if (userId.isEmpty() || !seed())
            return;

        modules.createLoginPage = [this, state](AppContext &, QWidget *parent) -> QWidget * {
            return new DesktopLoginPage(auth, state, {}, parent);
        };
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            return new DesktopShellHome(ctx, parent);
        };
        window.resize(kLargestWindow);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        // The window's own texts, as the app's window root carries them (without them every text
        // look-up searches the application's windows).
        new WindowTextsScope(&window, context->messages());
        auto *app = new VexoDesktopApp(*context, modules, &window);
        app->resize(window.size());
        window.show();
        ready = spinUntil([this] { return home() != nullptr; });
    }

    bool control(const QString &path, const QJsonObject &body)
    {
        HttpManager client([base = server.baseUrl().toString()] { return HttpConfig{base}; }, {});
        return QCoro::waitFor(client.post(path, {.data = QJsonValue(body)})).ok();
    }

    bool seed()
    {
        gateway::CloudFileCatalog &catalog = server.areaState<gateway::CloudFileCatalog>();
        QJsonArray rows;
        while (rows.size() < kRows) {
            for (const QJsonValue &row : catalog.makeDemoRows(userId, server.baseUrl())) {
                if (rows.size() < kRows)
                    rows.append(row);
            }
        }
        if (!control(QStringLiteral("/__control/private-cloud/files"), QJsonObject{{"userId", userId}, {"rows", rows}}))
            return false;
        const QStringList dimensions{QStringLiteral("habit"), QStringLiteral("goal"), QStringLiteral("preference"),
                                     QStringLiteral("work")};
        for (int i = 0; i < kRows; ++i) {
            const QJsonObject memory{{"userId", userId},
                                     {"content", QStringLiteral("每周一上午十点和产品组对齐进度，会前整理上周的数据与风险清单（%1）").arg(i + 1)},
                                     {"dimension", dimensions.at(i % dimensions.size())}};
            if (!control(QStringLiteral("/__control/settings/memory"), memory))
                return false;
        }
        return true;
    }

    [[nodiscard]] DesktopShellHome *home() const { return window.findChild<DesktopShellHome *>(); }
    [[nodiscard]] SettingsPage *page() const { return home() ? home()->settingsPage() : nullptr; }

    // Lets the posted layout passes run, then draws the whole window as it is on show.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        window.repaint();
    }

    // Lets the posted layout passes run, then draws what they left to draw, as the window's next
    // frame would (a forced whole repaint would also draw the navigation nothing changed).
    void drawNextFrame()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

    gateway::GatewayServer server;
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    AppModules modules;
    QWidget window;
    QString userId;
    bool ready = false;
};

// The cloud panel coming on show with its 50 file groups already held (the user returns to it from
// another panel): the usage card and 50 rows built, laid out and drawn in the shown window.
void cloudPanelBuild(benchmark::State &state)
{
    SignedInSettingsWindow w;
    if (!w.ready) {
        state.SkipWithError("the signed-in window did not come up");
        return;
    }
    w.home()->openSettings(AccountMenuKey::cloudStorage);
    auto panel = [&w] { return w.page() ? qobject_cast<CloudStoragePanel *>(w.page()->panel()) : nullptr; };
    if (!spinUntil([&] { return panel() && panel()->fileRowCount() == kRows; })) {
        state.SkipWithError("the cloud panel did not show 50 rows");
        return;
    }
    double buildNs = 0;
    double layoutNs = 0;
    for (auto _ : state) {
        w.page()->selectMenu(AccountMenuKey::about);
        w.settle();
        QElapsedTimer timer;
        timer.start();
        w.page()->selectMenu(AccountMenuKey::cloudStorage);
        buildNs += double(timer.nsecsElapsed());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        layoutNs += double(timer.nsecsElapsed());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!panel() || panel()->fileRowCount() != kRows) {
            state.SkipWithError("the cloud panel came back without its rows");
            return;
        }
    }
    // Where the time goes: building the panel's widgets, then their first layout and events.
    state.counters["build_ms"] = buildNs / 1e6 / double(state.iterations());
    state.counters["until_laid_out_ms"] = layoutNs / 1e6 / double(state.iterations());
}

// The memory panel's list page opening on 50 memories: from the press to the drawn list, through
// the list request to the stand-in on loopback (its answer is part of what the user waits for).
void memoryListBuild(benchmark::State &state)
{
    SignedInSettingsWindow w;
    if (!w.ready) {
        state.SkipWithError("the signed-in window did not come up");
        return;
    }
    w.home()->openSettings(AccountMenuKey::memory);
    auto panel = [&w] { return w.page() ? qobject_cast<UserMemoryPanel *>(w.page()->panel()) : nullptr; };
    if (!spinUntil([&] { return panel() && panel()->hasMemories().has_value(); })) {
        state.SkipWithError("the memory panel did not come up");
        return;
    }
    double pressNs = 0;
    double listedNs = 0;
    for (auto _ : state) {
        panel()->goHome();
        w.settle();
        QElapsedTimer timer;
        timer.start();
        panel()->openManage();
        pressNs += double(timer.nsecsElapsed());
        const bool shown = spinUntil([&] { return !panel()->loadingMemories() && panel()->memoryList() && panel()->memoryList()->rowCount() == kRows; });
        listedNs += double(timer.nsecsElapsed());
        w.drawNextFrame();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the memory list did not show 50 rows");
            return;
        }
    }
    // Where the time goes: the press (the loading page and the header), the answer and the list
    // built from it, then the list's first layout and drawing.
    state.counters["press_ms"] = pressNs / 1e6 / double(state.iterations());
    state.counters["until_listed_ms"] = listedNs / 1e6 / double(state.iterations());
}

} // namespace settings_panels_bench

using settings_panels_bench::cloudPanelBuild;
using settings_panels_bench::memoryListBuild;

// Target: each under 16 ms.
static void BM_SettingsPanelsBuild(benchmark::State &state, void (*panel)(benchmark::State &))
{
    panel(state);
}
BENCHMARK_CAPTURE(BM_SettingsPanelsBuild, cloud_50_rows, cloudPanelBuild)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_SettingsPanelsBuild, memory_50_items, memoryListBuild)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
