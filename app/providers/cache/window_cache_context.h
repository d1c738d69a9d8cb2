#pragma once

#include "repository/cached_data_controller.h"

namespace vexo {

class LocalDataCache;
class ProviderContainer;

// What a window's cached holder reads: the given cache, the container's signed-in user (none once
// the container is gone) and the window's connectivity.
[[nodiscard]] CachedDataContext windowCachedDataContext(ProviderContainer &container, LocalDataCache *cache);

} // namespace vexo
