/*
 * Creates the cloud storage repository and the two holders that show its data. Both holders go
 * through one helper, which reads the shared repository, constructs the holder and starts its
 * build. What differs is the callback each one gets: the overview asks for the signed-in user, the
 * file list asks whether the panel is showing.
 */
#include "providers/cloud_storage_providers.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/private_cloud/cloud_storage_repository.h"

#include <QPointer>

namespace vexo {

namespace {

// Every cloud holder asks the window's one repository, so a repository set for the window is the
// one each holder uses.
template<class Notifier, class... Args>
std::shared_ptr<Notifier> makeCloudStorageHolder(ProviderContainer &container, AppContext &context, Args &&...args)
{
    std::shared_ptr<CloudStorageRepository> repository = container.read(cloudStorageRepositoryProvider);
    // A holder is not created without a repository, so readers of these providers must expect
    // null.
    if (!repository)
        return nullptr;
    // The extra arguments come last, after the repository and the window's messages; each holder's
    // constructor has to keep that order.
    auto notifier = std::make_shared<Notifier>(std::move(repository), context.messages(), std::forward<Args>(args)...);
    // Started before the holder is handed out, so a reader never has to call build() itself.
    notifier->build();
    return notifier;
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
        // The callback is kept by the holder and may run after the container is gone; it then
        // reports no user.
        QPointer<ProviderContainer> guard(&container);
        return makeCloudStorageHolder<CloudStorageOverviewNotifier>(
            container, *context, [guard]() -> std::optional<QString> { return guard ? signedInUserId(*guard) : std::nullopt; });
    },
    ProviderScope::session,
    {&cloudStorageRepositoryProvider}};

const Provider<CloudStorageFilesNotifier> cloudStorageFilesProvider{
    QStringLiteral("cloudStorageFilesProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<CloudStorageFilesNotifier> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        QPointer<ProviderContainer> guard(&container);
        // Asked at call time, not captured as a value, so opening or closing the panel counts at
        // once. A missing container or flag means not active.
        return makeCloudStorageHolder<CloudStorageFilesNotifier>(container, *context, [guard] {
            if (!guard)
                return false;
            const auto active = guard->read(cloudStoragePanelActiveProvider);
            return active && active->state();
        });
    },
    ProviderScope::session,
    {&cloudStorageRepositoryProvider}};

} // namespace vexo
