#pragma once

#include "services/auth/desktop_web_sign_in.h"

namespace vexo {

// Sign-in with Google in the system browser: the server opens a browser sign-in for the app's
// callback, the browser is sent to its page, and the status of its login token is asked until the
// server hands out the session.
class DesktopGoogleOAuthService : public DesktopWebSignIn
{
    Q_OBJECT

public:
    explicit DesktopGoogleOAuthService(Deps deps, QObject *parent = nullptr);

    // The callback the server sends the browser to when the user is done.
    [[nodiscard]] static QString callbackScheme();

    // Never fails towards its caller: every problem is an outcome.
    QCoro::Task<WebSignInOutcome> signIn();

protected:
    [[nodiscard]] bool recognises(const QUrl &url) const override;
};

} // namespace vexo
