#pragma once

#include "services/auth/auth_session_bridge.h"
#include "services/auth/auth_session_guard.h"
#include "services/auth/auth_session_store.h"

#include <QObject>

#include <memory>

namespace vexo {

class ApiService;
class AppContext;
class AuthService;
class PushDeviceTokenService;
class PushSessionBinding;
class SessionAuthStateNotifier;
class WindowsWnsPushStrategy;

// The sign-in pieces of one window, owned by its context: stored credentials, the session guard and
// the window's end of "vexo/auth_session". Installs the context's credential and guard hooks.
class AuthSessionRuntime : public QObject
{
    Q_OBJECT

public:
    AuthSessionRuntime(AppContext &context, std::unique_ptr<SecretStore> secrets, AuthSessionChannel channel);
    ~AuthSessionRuntime() override;

    // The runtime of the context, or none before install().
    [[nodiscard]] static AuthSessionRuntime *of(AppContext &context);
    // Creates the runtime as a child of the context.
    static AuthSessionRuntime &install(AppContext &context, std::unique_ptr<SecretStore> secrets,
                                       AuthSessionChannel channel);

    [[nodiscard]] AuthSessionStore &store() { return m_store; }
    [[nodiscard]] AuthSessionGuard &guard() { return m_guard; }
    [[nodiscard]] AuthSessionBridge &bridge() { return m_bridge; }
    // The main window's push strategy and its binding to the signed-in user; none in other windows
    // and before createAuthService().
    [[nodiscard]] WindowsWnsPushStrategy *pushStrategy() const { return m_pushStrategy.get(); }
    [[nodiscard]] PushSessionBinding *pushBinding() const { return m_pushBinding.get(); }

    // Builds the window's AuthService and the real authStateProvider holder over it; the main window's
    // guard and bridge hand a lost session to that holder.
    std::shared_ptr<AuthService> createAuthService(std::shared_ptr<ApiService> api);

private:
    AppContext &m_context;
    AuthSessionStore m_store;
    AuthSessionBridge m_bridge;
    AuthSessionGuard m_guard;
    std::unique_ptr<WindowsWnsPushStrategy> m_pushStrategy;
    std::unique_ptr<PushDeviceTokenService> m_pushTokens;
    std::unique_ptr<PushSessionBinding> m_pushBinding;
};

} // namespace vexo
