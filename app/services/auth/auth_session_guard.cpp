/*
 * Decides what happens when a request that needs a user finds no credentials in the headers. It
 * first reloads the stored sign-in and rebuilds the header cache; only if that fails does it
 * report the loss, through the window's own handler or else over the bridge. Both coroutines can
 * outlive the guard while suspended, so they hold a weak token and check it before touching
 * members again.
 */
#include "services/auth/auth_session_guard.h"

#include "network/auth_session_requirement.h"
#include "network/http_manager.h"
#include "network/url_redaction.h"
#include "services/auth/auth_session_bridge.h"
#include "services/auth/auth_session_store.h"

#include <QDebug>

namespace vexo {

AuthSessionGuard::AuthSessionGuard(HttpManager &http, AuthSessionStore &store, AuthSessionBridge *bridge)
    : m_http(http)
    , m_store(store)
    , m_bridge(bridge)
{
}

QCoro::Task<bool> AuthSessionGuard::tryRecoverHeadersFromPrefs()
{
    if (AuthSessionRequirement::hasUserCredentials(m_http.syncHeaders()))
        co_return true;
    const std::weak_ptr<int> alive = m_alive;
    co_await m_store.load();
    if (alive.expired())
        co_return false;
    // Must follow the load, because the header cache is rebuilt from what the store last loaded.
    m_http.refreshHeaderCache();
    const bool recovered = AuthSessionRequirement::hasUserCredentials(m_http.syncHeaders());
    if (recovered)
        qInfo("[AuthSessionGuard] recovered syncHeaders from prefs");
    else
        qInfo("[AuthSessionGuard] tryRecoverHeadersFromPrefs failed: prefs also missing user");
    co_return recovered;
}

// The path is taken by value so that it stays valid across the suspensions.
QCoro::Task<void> AuthSessionGuard::handleMissingUserSession(QString path)
{
    if (!AuthSessionRequirement::requiresUserSession(path))
        co_return;
    if (m_handling) {
        qInfo().noquote() << "[AuthSessionGuard] session loss already being handled, skip path=" + pathForLog(path);
        co_return;
    }
    m_handling = true;
    const std::weak_ptr<int> alive = m_alive;
    // Clears the flag on every exit, including an exception, unless the guard died meanwhile. The
    // flag stays set while the handler is awaited, so losses reported during that time are
    // skipped.
    struct Reset {
        AuthSessionGuard *guard;
        std::weak_ptr<int> alive;
        ~Reset()
        {
            if (!alive.expired())
                guard->m_handling = false;
        }
    } reset{this, alive};
    try {
        const bool recovered = co_await tryRecoverHeadersFromPrefs();
        if (alive.expired())
            co_return;
        const bool subWindow = m_role == AuthSessionWindowRole::meetingSubWindow;
        if (recovered) {
            if (subWindow)
                qInfo("[MeetingSubWin] onSessionLost: recovered headers");
            co_return;
        }
        // Stored credentials mean the sign-in still exists although the headers lack it, so a
        // sub-window does not report a loss.
        if (subWindow && m_store.hasCredentials()) {
            qInfo("[MeetingSubWin] onSessionLost: prefs exist, skip notify main");
            co_return;
        }
        if (m_handler)
            co_await m_handler();
        else if (m_bridge)
            m_bridge->notifyMainWindowSessionLost(false);
        else
            qInfo("[AuthSessionGuard] no session-lost handler");
    } catch (const std::exception &error) {
        qWarning().noquote() << "[AuthSessionGuard] handleMissingUserSession failed:" << error.what();
    }
}

} // namespace vexo
