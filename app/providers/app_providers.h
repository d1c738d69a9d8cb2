#pragma once

#include "providers/auth_state.h"
#include "providers/provider_container.h"

#include <QString>

#include <functional>
#include <optional>

namespace vexo {

class AuthService;
class VexoAppearanceController;

// The root providers every subsystem reads. The first two must be supplied by the start-up (or a
// test) with overrideWith; reading them otherwise fails with "Override in ProviderScope".
inline const Provider<AuthService> authServiceProvider{QStringLiteral("authServiceProvider"), {}};
inline const Provider<VexoAppearanceController> appearanceControllerProvider{
    QStringLiteral("appearanceControllerProvider"), {}};

inline const Provider<AuthStateNotifier> authStateProvider{
    QStringLiteral("authStateProvider"), [](ProviderContainer &) { return std::make_shared<AuthStateNotifier>(); }};

// The selected language tag; starts from the context's current language.
extern const Provider<StateHolder<QString>> localeProvider;

inline const Provider<StateHolder<QString>> shellNavIdProvider{
    QStringLiteral("shellNavIdProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<QString>>(QStringLiteral("home")); }};

inline const Provider<StateHolder<std::optional<QString>>> selectedConversationIdProvider{
    QStringLiteral("selectedConversationIdProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<std::optional<QString>>>(std::nullopt); },
    ProviderScope::session};

inline const Provider<StateHolder<bool>> sidebarCollapsedProvider{
    QStringLiteral("sidebarCollapsedProvider"), [](ProviderContainer &) { return std::make_shared<StateHolder<bool>>(false); }};

// True while a page shows its own offline notice; the window's offline banner then stays hidden.
inline const Provider<StateHolder<bool>> suppressGlobalOfflineBannerProvider{
    QStringLiteral("suppressGlobalOfflineBannerProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<bool>>(false); }};

// The signed-in user's id, trimmed; none while not signed in or without an id.
[[nodiscard]] std::optional<QString> signedInUserId(ProviderContainer &providers);
// The signed-in user id as a cached holder reads it later: a holder can outlive its window's
// container (a page still holds it, an answer is on its way), and then reads no user.
[[nodiscard]] std::function<QString()> signedInUserIdReader(ProviderContainer &providers);

// Keeps the container's session identity in step with authStateProvider (re-attaching when the
// holder is replaced), so session-scoped providers rebuild on a change of user or environment.
void watchAuthSessionIdentity(ProviderContainer &container);

} // namespace vexo
