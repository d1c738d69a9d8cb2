/*
 * Derives a container's session identity from its auth holder and answers who is signed in. The
 * watch must be set up once per container; from then on each newly created auth holder is
 * attached, its current state is taken over and its later changes are followed.
 */
#include "providers/app_providers.h"

#include "app/app_context.h"

#include <QPointer>

namespace vexo {

const Provider<StateHolder<QString>> localeProvider{
    QStringLiteral("localeProvider"), [](ProviderContainer &container) {
        const QString tag = container.context() ? container.context()->currentLanguageTag() : QString();
        return std::make_shared<StateHolder<QString>>(tag);
    }};

namespace {
void attach(ProviderContainer &container)
{
    const auto holder = container.read(authStateProvider);
    if (!holder)
        return;
    QPointer<ProviderContainer> guard(&container);
    AuthStateNotifier *raw = holder.get();
    QObject::connect(raw, &AuthStateNotifier::changed, &container, [guard, raw] {
        // A replaced holder may still be alive and emit; only the one the container holds now may
        // set the identity.
        if (guard && guard->read(authStateProvider).get() == raw)
            guard->setSessionIdentity(sessionIdentityOf(raw->state()));
    });
    // The signal reports later changes only, so the state the holder already has is applied here.
    container.setSessionIdentity(sessionIdentityOf(holder->state()));
}
} // namespace

std::optional<QString> signedInUserId(ProviderContainer &providers)
{
    const auto auth = providers.read(authStateProvider);
    if (!auth || auth->state().status != AuthStatus::signedIn || !auth->state().userId)
        return std::nullopt;
    const QString userId = auth->state().userId->trimmed();
    if (userId.isEmpty())
        return std::nullopt;
    return userId;
}

std::function<QString()> signedInUserIdReader(ProviderContainer &providers)
{
    return [guard = QPointer<ProviderContainer>(&providers)] {
        return guard ? signedInUserId(*guard).value_or(QString()) : QString();
    };
}

void watchAuthSessionIdentity(ProviderContainer &container)
{
    QObject::connect(&container, &ProviderContainer::created, &container, [&container](const void *key) {
        if (key == &authStateProvider)
            attach(container);
    });
    // A holder created before the watch began will not be announced by created, so it is attached
    // directly.
    if (container.exists(authStateProvider))
        attach(container);
}

} // namespace vexo
