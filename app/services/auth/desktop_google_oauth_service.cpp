/*
 * Fills the shared attempt of DesktopWebSignIn with Google's start call, status call and callback
 * test, and leaves the order of steps and the outcome to run().
 */
#include "services/auth/desktop_google_oauth_service.h"

#include "network/api_service.h"
#include "services/core/desktop_custom_protocol.h"

namespace vexo {

DesktopGoogleOAuthService::DesktopGoogleOAuthService(Deps deps, QObject *parent) : DesktopWebSignIn(std::move(deps), parent) {}

QString DesktopGoogleOAuthService::callbackScheme()
{
    return DesktopCustomProtocol::googleLoginCallbackScheme();
}

bool DesktopGoogleOAuthService::recognises(const QUrl &url) const
{
    return isGoogleLoginCallback(url);
}

QCoro::Task<WebSignInOutcome> DesktopGoogleOAuthService::signIn()
{
    ApiService *api = &auth().api();
    // The closing true adds the browser step: run() opens the page named in the start answer, then
    // begins polling.
    QCoro::Task<WebSignInOutcome> attempt =
        run([api] { return api->startDesktopGoogleOAuth(callbackScheme()); },
            [api](QString loginToken) { return api->getDesktopGoogleOAuthStatus(std::move(loginToken)); }, true);
    co_return co_await attempt;
}

} // namespace vexo
