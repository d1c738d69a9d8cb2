#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class AuthSessionBridge;
class AuthSessionStore;
class HttpManager;

enum class AuthSessionWindowRole { main, meetingSubWindow };

// What a window does when a user-scoped request finds no credentials. One per window (engine
// instance); UI thread only.
class AuthSessionGuard
{
public:
    using SessionLostHandler = std::function<QCoro::Task<void>()>;

    AuthSessionGuard(HttpManager &http, AuthSessionStore &store, AuthSessionBridge *bridge = nullptr);

    [[nodiscard]] AuthSessionWindowRole role() const { return m_role; }
    void setRole(AuthSessionWindowRole role) { m_role = role; }
    void setSessionLostHandler(SessionLostHandler handler) { m_handler = std::move(handler); }

    // True at once when the header cache holds credentials; otherwise re-reads the stored sign-in,
    // rebuilds the header cache and answers whether it now holds credentials.
    QCoro::Task<bool> tryRecoverHeadersFromPrefs();
    // Never fails towards its caller; one run at a time (a second call while one runs is skipped).
    QCoro::Task<void> handleMissingUserSession(QString path);

    [[nodiscard]] bool isHandling() const { return m_handling; }

private:
    HttpManager &m_http;
    AuthSessionStore &m_store;
    AuthSessionBridge *m_bridge;
    AuthSessionWindowRole m_role = AuthSessionWindowRole::main;
    SessionLostHandler m_handler;
    bool m_handling = false;
    // Its window can close while a recovery waits on the secret store.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vexo
