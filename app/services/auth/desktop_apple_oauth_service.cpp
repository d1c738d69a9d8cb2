/*
 * Supplies the shared attempt of DesktopWebSignIn with Apple's start call, status call and
 * callback test; the waiting, polling and adopting of the session happen in run().
 */
#include "services/auth/desktop_apple_oauth_service.h"

#include "network/api_service.h"
#include "services/core/desktop_custom_protocol.h"

namespace vexo {

DesktopAppleOAuthService::DesktopAppleOAuthService(Deps deps, QObject *parent) : DesktopWebSignIn(std::move(deps), parent) {}

QString DesktopAppleOAuthService::callbackScheme()
{
    return DesktopCustomProtocol::appleLoginCallbackScheme();
}

bool DesktopAppleOAuthService::recognises(const QUrl &url) const
{
    return isAppleLoginCallback(url);
}

QCoro::Task<WebSignInOutcome> DesktopAppleOAuthService::signIn()
{
    ApiService *api = &auth().api();
    // The closing true makes run() pass the start answer's "authUrl" to the browser launcher
    // before the first status check.
    QCoro::Task<WebSignInOutcome> attempt =
        run([api] { return api->startDesktopAppleOAuth(callbackScheme()); },
            [api](QString loginToken) { return api->getDesktopAppleOAuthStatus(std::move(loginToken)); }, true);
    co_return co_await attempt;
}

} // namespace vexo
