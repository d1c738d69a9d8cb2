#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace vexo {

class AuthService;
class AuthSessionGuard;
class HttpManager;
class PreferenceStore;

// Makes sure the recording window, whose engine has a memory of its own, holds a signed-in session
// and request credentials before the points pre-check asks the server anything. UI thread.
class MeetingGateAuthSession
{
public:
    MeetingGateAuthSession(AuthService &auth, HttpManager &http, AuthSessionGuard &guard, PreferenceStore &prefs)
        : m_auth(auth), m_http(http), m_guard(guard), m_prefs(prefs)
    {
    }

    // True when the window may go on to the pre-check; false only when it had no session in memory
    // and none could be restored.
    QCoro::Task<bool> ensureReady();
    // The stronger second attempt, once, when the pre-check found no user: re-reads what the main
    // window stored meanwhile. False when no user could be restored.
    QCoro::Task<bool> recoverFromPrefs();

private:
    QCoro::Task<bool> restoreAndRefresh(QString label);
    [[nodiscard]] QString currentUserId() const;
    [[nodiscard]] bool headersHoldCredentials() const;

    AuthService &m_auth;
    HttpManager &m_http;
    AuthSessionGuard &m_guard;
    PreferenceStore &m_prefs;
};

} // namespace vexo
