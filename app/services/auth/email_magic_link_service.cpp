/*
 * Adapts the shared attempt to a mailed link: recognises() turns every callback URL away, which
 * leaves the timer and the app's return to the foreground to trigger the status checks.
 */
#include "services/auth/email_magic_link_service.h"

#include "network/api_service.h"

namespace vexo {

EmailMagicLinkService::EmailMagicLinkService(Deps deps, QObject *parent) : DesktopWebSignIn(std::move(deps), parent) {}

bool EmailMagicLinkService::recognises(const QUrl &) const
{
    return false;
}

QCoro::Task<WebSignInOutcome> EmailMagicLinkService::signIn(QString email)
{
    ApiService *api = &auth().api();
    const QString address = email.trimmed();
    // The closing false skips the browser step, so polling follows directly on the start answer.
    QCoro::Task<WebSignInOutcome> attempt =
        run([api, address] { return api->sendEmailMagicLink(address); },
            [api](QString loginToken) { return api->getMagicLinkStatus(std::move(loginToken)); }, false);
    co_return co_await attempt;
}

} // namespace vexo
