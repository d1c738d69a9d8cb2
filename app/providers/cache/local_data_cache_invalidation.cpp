/*
 * Deletes one user's cached files and logs a failure instead of throwing it away.
 */
#include "providers/cache/local_data_cache_invalidation.h"

#include "repository/local_data_cache.h"

#include <QDebug>

namespace vexo {

bool clearLocalDataCachesForUser(LocalDataCache &cache, const QString &userId)
{
    const QString uid = userId.trimmed();
    // A blank id counts as success and never reaches the cache.
    if (uid.isEmpty())
        return true;
    const LocalDataCacheWriteResult cleared = cache.clearUser(uid);
    if (!cleared.ok)
        qWarning().noquote() << "[LocalDataCache] clear failed: " + cleared.error;
    return cleared.ok;
}

} // namespace vexo
