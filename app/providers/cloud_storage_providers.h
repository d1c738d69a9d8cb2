#pragma once

#include "providers/provider.h"
#include "services/private_cloud/cloud_storage_files_notifier.h"
#include "services/private_cloud/cloud_storage_overview_notifier.h"
#include "services/private_cloud/cloud_storage_repository.h"

namespace vexo {

// True while the settings show the cloud storage panel; reloads and pushes change the file list
// only then.
inline const Provider<StateHolder<bool>> cloudStoragePanelActiveProvider{
    QStringLiteral("cloudStoragePanelActiveProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<bool>>(false); }};

// The shared cloud storage repository, made on first read; none in a container without a context.
extern const Provider<CloudStorageRepository> cloudStorageRepositoryProvider;

// The signed-in user's quota overview and first page of cloud files. Each fetches on creation and
// is built again for another user and after an invalidation. None in a container without a context.
extern const Provider<CloudStorageOverviewNotifier> cloudStorageOverviewProvider;
extern const Provider<CloudStorageFilesNotifier> cloudStorageFilesProvider;

} // namespace vexo
