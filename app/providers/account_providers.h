#pragma once

#include "providers/provider.h"
#include "services/private_cloud/private_cloud_capacity_notifier.h"

namespace vexo {

// The signed-in user's cloud-storage use (the account menu's cloud row). Rebuilt per user; fetches
// on creation. None in a container without a context.
extern const Provider<PrivateCloudCapacityNotifier> privateCloudCapacityProvider;

// What the sidebar's account menu shows, refreshed quietly each time it opens; only while signed in.
// Fetches run on their own; failures stay in the holders.
void silentRefreshAccountMenuCaches(ProviderContainer &providers);

} // namespace vexo
