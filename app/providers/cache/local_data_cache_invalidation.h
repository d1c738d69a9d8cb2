#pragma once

#include <QString>

namespace vexo {

class LocalDataCache;

// On sign-out or an environment change: deletes every cached file of the user (trimmed id; an
// empty id does nothing). Other users' folders stay. Returns false when a file could not go.
bool clearLocalDataCachesForUser(LocalDataCache &cache, const QString &userId);

} // namespace vexo
