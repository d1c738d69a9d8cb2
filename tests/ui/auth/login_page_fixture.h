/*
 * Builds a whole signed-out client around the gateway of the base fixture and puts the sign-in
 * page on screen, with helpers to reach the code step, read the pending code and count requests.
 * Set-up goes from context to session runtime, auth service, auth state and finally the page;
 * tear-down starts with the page. Tests act on the page and then look at the shared state or the
 * gateway's request log for the result.
 */
#pragma once

#include "app/app_context.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/auth/desktop_login_page.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace vexo::test {

// A signed-out window with the sign-in page on screen.
class LoginPageFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        GatewaySettings settings;
        // The whole list of gateways gets the local address, so whichever entry is used, requests
        // stay with the test gateway.
        settings.gateways.fill(baseUrl().toString());
        context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 1, {}});
        auto &runtime = AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        // The restore is finished before the page is built, so the page starts from a settled
        // state.
        QCoro::waitFor(state->restore());
        DesktopLoginPage::Options options;
        options.shareHost = QStringLiteral("share.example.com");
        options.launcher = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        page = std::make_unique<DesktopLoginPage>(auth, state, options);
        page->resize(1280, 800);
        page->show();
        // Focus checks need an active window, and showing the page alone may not make it one.
        QApplication::setActiveWindow(page.get());
    }
    void TearDown() override
    {
        // The page uses the auth service and the state, so it must go before the context whose
        // providers supplied them.
        page.reset();
        context.reset();
        GatewayFixture::TearDown();
    }

    int requestsTo(const QString &method, const QString &path)
    {
        int count = 0;
        // A comparison adds 1 when both method and path match and 0 otherwise.
        for (const auto &request : gateway().requestLog())
            count += request.methodName() == method && request.path() == path;
        return count;
    }
    void goToCodeStep()
    {
        page->setPhone(phone);
        page->setConsent(true);
        page->requestCode();
        // A failed assertion leaves only this helper, and the calling test runs on from its next
        // line.
        ASSERT_TRUE(waitUntil([&] { return page->step() == DesktopLoginPage::Step::code; }));
    }
    // A second sign-in page, one that follows the window's developer tools, shown at the same size.
    std::unique_ptr<DesktopLoginPage> shownPageFollowingDevTools()
    {
        DesktopLoginPage::Options options;
        options.devTools = &context->devTools();
        auto unlockable = std::make_unique<DesktopLoginPage>(auth, state, options);
        unlockable->resize(1280, 800);
        unlockable->show();
        return unlockable;
    }
    // Gives an empty string when no code is pending for the phone number.
    QString pendingCode()
    {
        return gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
    }

    QTemporaryDir dir;
    // Built from dir, so it must stay declared below it: members are initialised in the order of
    // declaration.
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    // Not owned; it points at the notifier read from the context's providers and must not be used
    // after the context is gone.
    SessionAuthStateNotifier *state = nullptr;
    std::unique_ptr<DesktopLoginPage> page;
    QList<QUrl> opened;
    const QString phone = QStringLiteral("13800138000");
    const QString captchaPath = QStringLiteral("/quarnasst-account/mobile-captchas");
    const QString tokensPath = QStringLiteral("/quarnasst-account/tokens");
};

} // namespace vexo::test
