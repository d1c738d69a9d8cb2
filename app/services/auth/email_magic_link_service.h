#pragma once

#include "services/auth/desktop_web_sign_in.h"

namespace vexo {

// Sign-in by an e-mail link: the server mails a link for the address, and the status of its login
// token is asked until the user has opened the link (or it ran out or was used already).
class EmailMagicLinkService : public DesktopWebSignIn
{
    Q_OBJECT

public:
    explicit EmailMagicLinkService(Deps deps, QObject *parent = nullptr);

    // Never fails towards its caller: every problem is an outcome.
    QCoro::Task<WebSignInOutcome> signIn(QString email);

protected:
    // The link opens in the browser, never in the app: no callback belongs to it.
    [[nodiscard]] bool recognises(const QUrl &url) const override;
};

} // namespace vexo
