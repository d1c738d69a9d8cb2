#pragma once

#include "app/app_environment.h"
#include "providers/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

enum class AuthStatus { unknown, signedOut, signedIn };

// The session state the root component chooses its home by.
struct AuthState
{
    AuthStatus status = AuthStatus::unknown;
    std::optional<QString> userId;
    std::optional<AppEnvironment> environment;
    // Signed out because the server no longer accepts the session (refused at start or lost while
    // running), not by the user's choice: the sign-in page says so.
    bool sessionExpired = false;

    bool operator==(const AuthState &) const = default;
};

// The signed-in home's key: user id, a colon, environment name ("42:pro"); empty sides when absent.
[[nodiscard]] QString signedInHomeKey(const AuthState &state);
// What session-scoped providers follow: only the user id and the environment.
[[nodiscard]] QString sessionIdentityOf(const AuthState &state);

// The holder of authStateProvider. The sign-in module supplies the real one (it restores the stored
// session and handles its loss); this base answers signed out.
class AuthStateNotifier : public StateHolderBase
{
    Q_OBJECT

public:
    using StateHolderBase::StateHolderBase;

    [[nodiscard]] const AuthState &state() const { return m_state; }
    void setState(AuthState state);

    // Restores the stored session; the base knows none and signs out.
    virtual QCoro::Task<void> restore();
    // The session was lost (a user-scoped request found no credentials).
    virtual QCoro::Task<void> handleSessionLost(bool forceSignOut = false);
    // Ends signed out in every case; the first failure's text, or none. The base only signs out.
    virtual QCoro::Task<std::optional<QString>> signOut();

    // Keeps the signed-in account of the current environment aside, makes next the environment in
    // use and restores the account kept for it (signed out when none). False when it could not;
    // the base knows no environments.
    virtual QCoro::Task<bool> switchEnvironment(AppEnvironment next);

    // Environment that restore() reports; set by the owner before the first restore.
    void setEnvironment(std::optional<AppEnvironment> environment) { m_environment = environment; }

private:
    AuthState m_state;
    std::optional<AppEnvironment> m_environment;
};

} // namespace vexo
