#pragma once

#include <QtGlobal>

namespace vexo::gateway {

// The cloud space a seeded gateway's users have used: the capacity, the storage summary and the
// message center's notice all tell the same figure.
inline constexpr qint64 kDemoCloudQuotaBytes = 10'737'418'240;
inline constexpr int kDemoCloudUsedPercent = 86;
inline constexpr qint64 kDemoCloudUsedBytes = kDemoCloudQuotaBytes / 100 * kDemoCloudUsedPercent;

} // namespace vexo::gateway
