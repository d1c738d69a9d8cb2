/*
 * Implements the base auth holder, in which each way of ending or restoring a session leads to a
 * signed-out state through setState(), the one place that stores and announces it.
 */
#include "providers/auth_state.h"

namespace vexo {

QString signedInHomeKey(const AuthState &state)
{
    return state.userId.value_or(QString()) + QLatin1Char(':')
           + (state.environment ? appEnvironmentName(*state.environment) : QString());
}

QCoro::Task<bool> AuthStateNotifier::switchEnvironment(AppEnvironment next)
{
    (void)next;
    co_return false;
}

QString sessionIdentityOf(const AuthState &state)
{
    return signedInHomeKey(state);
}

void AuthStateNotifier::setState(AuthState state)
{
    // An equal state is not announced, so listeners do not react to a sign-out that changes
    // nothing.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<void> AuthStateNotifier::restore()
{
    setState(AuthState{AuthStatus::signedOut, std::nullopt, m_environment});
    co_return;
}

QCoro::Task<void> AuthStateNotifier::handleSessionLost(bool forceSignOut)
{
    Q_UNUSED(forceSignOut);
    // When already signed out, the state is kept whole, including sessionExpired; signOut()
    // instead writes a new state with that flag false.
    if (m_state.status != AuthStatus::signedOut)
        setState(AuthState{AuthStatus::signedOut, std::nullopt, m_state.environment});
    co_return;
}

QCoro::Task<std::optional<QString>> AuthStateNotifier::signOut()
{
    setState(AuthState{AuthStatus::signedOut, std::nullopt, m_state.environment});
    co_return std::nullopt;
}

} // namespace vexo
