/*
 * Builds the cloud-storage holder of the signed-in user on the context's HTTP client, and
 * refreshes the holders behind the account menu on request.
 */
#include "providers/account_providers.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"

#include <QPointer>

namespace vexo {

namespace {

// The notifier keeps a reference to its repository: both live in one allocation.
struct CapacityBundle
{
    explicit CapacityBundle(HttpManager &http, std::function<std::optional<QString>()> userId)
        : repository(http), notifier(repository, std::move(userId))
    {
    }
    PrivateCloudRepository repository;
    // Must stay declared after the repository it refers to: members are built in this order and
    // destroyed in reverse.
    PrivateCloudCapacityNotifier notifier;
};

} // namespace

const Provider<PrivateCloudCapacityNotifier> privateCloudCapacityProvider{
    QStringLiteral("privateCloudCapacityProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<PrivateCloudCapacityNotifier> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        // The notifier may ask for the user id after the container has gone; the guard then
        // answers with no user.
        QPointer<ProviderContainer> guard(&container);
        auto bundle = std::make_shared<CapacityBundle>(context->http(), [guard]() -> std::optional<QString> {
            return guard ? signedInUserId(*guard) : std::nullopt;
        });
        bundle->notifier.build();
        // Aliasing pointer: callers see the notifier, but the reference count is the bundle's, so
        // the repository lives as long as anyone holds the notifier.
        return std::shared_ptr<PrivateCloudCapacityNotifier>(bundle, &bundle->notifier);
    },
    ProviderScope::session};

void silentRefreshAccountMenuCaches(ProviderContainer &providers)
{
    if (providers.read(authStateProvider)->state().status != AuthStatus::signedIn)
        return;
    // The subscription and usage holders join here once billing provides them.
    if (auto summary = providers.read(userProfileSummaryProvider))
        summary->refreshIfChanged();
    if (auto capacity = providers.read(privateCloudCapacityProvider))
        capacity->refreshSilently();
}

} // namespace vexo
