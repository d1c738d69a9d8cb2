#pragma once

#include "providers/auth_state.h"
#include "services/auth/session_resume_watcher.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace vexo {

class AuthService;
class HttpManager;
class ProviderContainer;


// The real authStateProvider holder: restores the stored session, reacts to its loss, signs out,
// and re-verifies the session every hour while signed in.
class SessionAuthStateNotifier : public AuthStateNotifier
{
    Q_OBJECT

public:
    static constexpr std::chrono::minutes kSessionRefreshInterval{60};
    // After a check the server could not answer (busy, maintenance, no network): the next one comes sooner.
    static constexpr std::chrono::minutes kSessionRecheckInterval{5};

    SessionAuthStateNotifier(std::shared_ptr<AuthService> auth, HttpManager &http, ProviderContainer *providers,
                             QString dataCacheRoot);
    ~SessionAuthStateNotifier() override;

    QCoro::Task<void> restore() override;
    QCoro::Task<void> handleSessionLost(bool forceSignOut = false) override;
    // After a sign-in completed.
    void markSignedIn();
    // Ends signed out in every case; the first failure's text, or none.
    QCoro::Task<std::optional<QString>> signOut() override;
    // Needs the persister; each environment's account stays in the session store.
    QCoro::Task<bool> switchEnvironment(AppEnvironment next) override;
    // Stores the environment in use (the window's constants), so the HTTP client is rebuilt for it.
    void setEnvironmentPersister(std::function<bool(AppEnvironment)> persist) { m_persistEnvironment = std::move(persist); }
    // Push binding of the signed-in user; sign-out unbinds it first (none until push binding exists).
    void setPushUnbinder(std::function<QCoro::Task<void>()> unbind) { m_unbindPush = std::move(unbind); }
    // An environment switch: what push binding sent went to the old environment's server.
    void setPushForgetter(std::function<void()> forget) { m_forgetPush = std::move(forget); }
    // Runs when a stored session was restored or a sign-in completed (not at later re-checks).
    void setSignedInHook(std::function<void()> hook) { m_signedInHook = std::move(hook); }
    // The scheduled re-verification (also after resume from sleep).
    QCoro::Task<void> refreshSession();

    [[nodiscard]] QTimer &refreshTimer() { return *m_refreshTimer; }
    // Checks the session again whenever the watcher reports a wake-up while signed in; the watcher
    // becomes a child of this holder.
    void setResumeWatcher(SessionResumeWatcher *watcher);
    [[nodiscard]] SessionResumeWatcher *resumeWatcher() const { return m_resume; }

private:
    void setSignedIn();
    QCoro::Task<void> clearSignedInState(bool sessionExpired = false);
    void setSignedOut(bool sessionExpired = false);
    // The refresh timer's next run, by what the last check learned.
    void scheduleNextCheck();
    void resetShellState();
    // Drops the list state holders; each is built again, for the current user, on its next use.
    void invalidateLists();

    std::shared_ptr<AuthService> m_auth;
    HttpManager &m_http;
    QPointer<ProviderContainer> m_providers;
    QString m_dataCacheRoot;
    std::unique_ptr<QTimer> m_refreshTimer;
    QPointer<SessionResumeWatcher> m_resume;
    std::function<QCoro::Task<void>()> m_unbindPush;
    std::function<void()> m_forgetPush;
    std::function<void()> m_signedInHook;
    std::function<bool(AppEnvironment)> m_persistEnvironment;
};

} // namespace vexo
