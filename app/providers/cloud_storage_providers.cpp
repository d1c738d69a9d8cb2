#include "providers/cloud_storage_providers.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/private_cloud/cloud_storage_repository.h"

#include <QPointer>

namespace vexo {

namespace {

// A holder refers to its repository: both live in one allocation.
template<class Notifier>
struct CloudStorageBundle
{
    template<class... Args>
    explicit CloudStorageBundle(HttpManager &http, Args &&...args)
        : repository(http), notifier(repository, std::forward<Args>(args)...)
    {
    }
    CloudStorageRepository repository;
    Notifier notifier;
};

template<class Notifier, class... Args>
std::shared_ptr<Notifier> makeCloudStorageHolder(AppContext &context, Args &&...args)
{
    auto bundle = std::make_shared<CloudStorageBundle<Notifier>>(context.http(), context.messages(),
                                                                 std::forward<Args>(args)...);
    bundle->notifier.build();
    return std::shared_ptr<Notifier>(bundle, &bundle->notifier);
}

} // namespace

const Provider<CloudStorageRepository> cloudStorageRepositoryProvider { QStringLiteral(
                                                                            "cloudStorageRepositoryProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<CloudStorageRepository> {
        AppContext *context = container.context();
        return context ? std::make_shared<CloudStorageRepository>(context->http()) : nullptr;
    } };

const Provider<CloudStorageOverviewNotifier> cloudStorageOverviewProvider{
    QStringLiteral("cloudStorageOverviewProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<CloudStorageOverviewNotifier> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        QPointer<ProviderContainer> guard(&container);
        return makeCloudStorageHolder<CloudStorageOverviewNotifier>(
            *context, [guard]() -> std::optional<QString> { return guard ? signedInUserId(*guard) : std::nullopt; });
    },
    ProviderScope::session};

const Provider<CloudStorageFilesNotifier> cloudStorageFilesProvider{
    QStringLiteral("cloudStorageFilesProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<CloudStorageFilesNotifier> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        QPointer<ProviderContainer> guard(&container);
        return makeCloudStorageHolder<CloudStorageFilesNotifier>(*context, [guard] {
            if (!guard)
                return false;
            const auto active = guard->read(cloudStoragePanelActiveProvider);
            return active && active->state();
        });
    },
    ProviderScope::session};

} // namespace vexo
