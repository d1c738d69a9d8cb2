// The developer badge's environment switch in the real window: each environment's gateway and
// account stay apart, and the window follows with the sign-in page or the restored account's home.

#include "app/app_context.h"
#include "app/vexo_dev_tools_unlock.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/dev_tools_entry.h"
#include "bootstrap/signed_in_home.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/auth/desktop_login_page.h"
#include "pages/auth/login_environment_picker.h"
#include "pages/dev/dev_env_panel.h"
#include "pages/shell/desktop_shell_home.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_server.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using vexo::test::waitUntil;

// Runs the desktop app widget against two local gateway servers, one for development and one for
// the other environments. SetUp builds the context, the auth service and the page factories before
// the app that uses them, then waits for the sign-in page. From there signIn and choose act as the
// person would and wait for the window, and the tests compare tokens, badge text and request logs.
// One auth service serves both environments and its session changes with the switch, so a session
// needed later is copied first.
class EnvironmentSwitchWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both servers must be listening before their base URLs go into the settings below.
        ASSERT_TRUE(production.listenLocal(0) && development.listenLocal(0));
        // Two stand-ins number their tokens alike; one issued ahead keeps the accounts' tokens apart.
        (void)development.areaState<gateway::AccountState>().issueToken(QStringLiteral("0"), 5);
        GatewaySettings settings;
        // Fills each slot with production, then replaces the one at the dev index, so a request
        // for an environment other than dev lands in production's log.
        settings.gateways.fill(production.baseUrl().toString());
        settings.gateways[size_t(AppEnvironment::dev)] = development.baseUrl().toString();
        context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 1, {}});
        // The sign-in page's picker is visible only with the tools unlocked, which the second test
        // relies on.
        context->devTools().unlock();
        // Fixes the starting environment before the API service below is built from the current
        // one; the first test signs in to production without choosing it.
        ASSERT_TRUE(context->constants().persistEnv(QStringLiteral("pro")));
        auto &runtime =
            AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        // Set before the app exists, so code that reads the provider gets the same service the
        // tests hold in auth.
        context->providers().overrideWith(authServiceProvider, auth);
        modules.createLoginPage = [this](AppContext &ctx, QWidget *parent) -> QWidget * {
            auto *state = dynamic_cast<SessionAuthStateNotifier *>(ctx.providers().read(authStateProvider).get());
            DesktopLoginPage::Options options;
            options.devTools = &ctx.devTools();
            return new DesktopLoginPage(auth, state, options, parent);
        };
        modules.createSignedInHome = [](AppContext &ctx, QWidget *parent) -> QWidget * {
            return new DesktopShellHome(ctx, parent);
        };
        window.resize(1280, 800);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        app = new VexoDesktopApp(*context, modules, &window);
        app->resize(window.size());
        window.show();
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopLoginPage *>(app->currentPage()) != nullptr; }));
    }

    // The cast is unchecked and relies on the provider holding a SessionAuthStateNotifier. The
    // pointer is borrowed: the container has to keep the notifier alive.
    [[nodiscard]] SessionAuthStateNotifier *state() const
    {
        return static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
    }

    // Signs in through the real calls, reading the code out of the server's account state instead
    // of a message. The server passed must be the one the current environment points at, or it has
    // no code pending for the phone. A failed assertion leaves only this helper, and the test goes
    // on.
    void signIn(gateway::GatewayServer &server, const QString &phone)
    {
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        // With no code pending this is empty, and the sign-in assertion below has to catch it.
        const QString code = server.areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        // The service call alone does not move the window here; the notifier is told, and the home
        // follows.
        state()->markSignedIn();
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignedInHome *>(app->currentPage()) != nullptr; }));
    }

    // Taps the badge, then the environment's row in its panel.
    void choose(AppEnvironment environment)
    {
        DevToolsEntry &entry = app->devToolsEntry();
        QTest::mouseClick(entry.badge(), Qt::LeftButton, {}, entry.badge()->rect().center());
        ASSERT_TRUE(entry.panel()->isVisible());
        VexoPressable *row = entry.panel()->row(environment);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // Waits for the panel to close, not for the switch to finish, so callers wait for the
        // state or page they need.
        ASSERT_TRUE(waitUntil([&] { return !entry.panel()->isVisible(); }));
    }

    [[nodiscard]] QString badgeText() const
    {
        return app->devToolsEntry().badge()->findChildren<VexoText *>().value(0)->text();
    }

    // Members are destroyed in reverse order, so the servers outlive the context, the service and
    // the window that talk to them.
    gateway::GatewayServer production;
    gateway::GatewayServer development;
    // Comes before prefs, whose initializer takes a path from it.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    AppModules modules;
    // Declared after the context, the service and the modules, so the window and the app inside it
    // go first.
    QWidget window;
    // Not owned here: the window is its parent.
    VexoDesktopApp *app = nullptr;
};

TEST_F(EnvironmentSwitchWindowTest, TheBadgeSwitchesEnvironmentsAndEachKeepsItsOwnAccount)
{
    signIn(production, QStringLiteral("13800001111"));
    const UserSession proSession = *auth->session();
    EXPECT_EQ(badgeText(), QStringLiteral("PRO"));

    // Development has no account yet: the window shows the sign-in page for it.
    choose(AppEnvironment::dev);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopLoginPage *>(app->currentPage()) != nullptr; }));
    EXPECT_EQ(state()->state().environment, AppEnvironment::dev);
    EXPECT_EQ(badgeText(), QStringLiteral("DEV"));
    EXPECT_EQ(app->devToolsEntry().panel()->current(), AppEnvironment::dev);
    signIn(development, QStringLiteral("13900002222"));
    const UserSession devSession = *auth->session();
    // Kept only to compare addresses after the switch; the widget may be gone by then, so it must
    // not be dereferenced.
    QWidget *devHome = app->currentPage();

    // Back to production: its account's home, rebuilt, with the account checked by its gateway.
    choose(AppEnvironment::pro);
    // The development account is signed in too, so the status alone could pass before the switch;
    // the environment has to match as well.
    ASSERT_TRUE(waitUntil([&] {
        return state()->state().status == AuthStatus::signedIn && state()->state().environment == AppEnvironment::pro;
    }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignedInHome *>(app->currentPage()) != nullptr; }));
    EXPECT_NE(app->currentPage(), devHome);
    // No second sign-in took place, so the same token shows that the stored production session was
    // restored.
    EXPECT_EQ(auth->session()->userToken, proSession.userToken);
    EXPECT_EQ(badgeText(), QStringLiteral("PRO"));

    // The current environment's row only closes the panel.
    const qsizetype requests = production.requestLog().size();
    choose(AppEnvironment::pro);
    EXPECT_EQ(production.requestLog().size(), requests);
    EXPECT_EQ(auth->session()->userToken, proSession.userToken);

    // This check means something only because SetUp issued development tokens ahead; with equal
    // numbering a production token could look like a development one.
    for (const auto &request : production.requestLog())
        EXPECT_NE(QString::fromUtf8(request.value(QByteArrayLiteral("x-user-token"))), devSession.userToken);
}

TEST_F(EnvironmentSwitchWindowTest, TheSignInPagePickerPointsTheSignInAtTheChosenGatewayAndKeepsAccountsApart)
{
    // Looks the page up on each call, since a switch may replace it, and gives null while the
    // signed-in home is on show.
    const auto page = [&] { return qobject_cast<DesktopLoginPage *>(app->currentPage()); };
    // Taps the segment of an environment on the sign-in page on show.
    const auto pick = [&](AppEnvironment environment) {
        LoginEnvironmentPicker *picker = page() ? page()->environmentPicker() : nullptr;
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->isVisible()) << "the developer tools are unlocked";
        // Rows stand in the order of the enum, so its value is the index; value() gives null past
        // the end, which the next assertion catches.
        VexoSingleSelectRow *segment = picker->choices()->rows().value(int(environment));
        ASSERT_NE(segment, nullptr);
        QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
    };

    pick(AppEnvironment::dev);
    ASSERT_TRUE(waitUntil([&] { return state()->state().environment == AppEnvironment::dev; }));
    EXPECT_EQ(auth->environment(), AppEnvironment::dev);
    // The state can change before the page is ready, so the page is awaited separately and looked
    // up afresh.
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    EXPECT_EQ(page()->environmentPicker()->choices()->selectedIndex(), int(AppEnvironment::dev));
    EXPECT_EQ(badgeText(), QStringLiteral("DEV"));

    // The sign-in now goes to the development gateway only.
    const qsizetype productionRequests = production.requestLog().size();
    signIn(development, QStringLiteral("13900002222"));
    EXPECT_EQ(production.requestLog().size(), productionRequests);
    const UserSession devSession = *auth->session();

    // Signed out of nothing: back on production the sign-in page is shown again, signed out.
    choose(AppEnvironment::pro);
    // The environment is part of the condition so that the wait covers the switch itself, not just
    // the arrival of a sign-in page.
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr && state()->state().environment == AppEnvironment::pro; }));
    EXPECT_EQ(state()->state().status, AuthStatus::signedOut);
    signIn(production, QStringLiteral("13800001111"));
    const UserSession proSession = *auth->session();
    EXPECT_NE(proSession.userToken, devSession.userToken);
    for (const auto &request : production.requestLog())
        EXPECT_NE(QString::fromUtf8(request.value(QByteArrayLiteral("x-user-token"))), devSession.userToken);
}

} // namespace
} // namespace vexo
