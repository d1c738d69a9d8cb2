/*
 * Gathers the cache, the user id reader and the offline test that a cached holder works with.
 */
#include "providers/cache/window_cache_context.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/window_core_services.h"

#include <QPointer>

namespace vexo {

CachedDataContext windowCachedDataContext(ProviderContainer &container, LocalDataCache *cache)
{
    CachedDataContext context;
    context.cache = cache;
    context.userId = signedInUserIdReader(container);
    // Without an app context isOffline stays unset.
    if (AppContext *app = container.context()) {
        // The context may outlive the monitor; once that is gone, the test answers not offline.
        QPointer<ConnectivityMonitor> monitor(&WindowCoreServices::ensure(*app).connectivity());
        context.isOffline = [monitor] { return monitor && monitor->status() == NetworkConnectivityStatus::offline; };
    }
    return context;
}

} // namespace vexo
