#pragma once

#include <QtGlobal>

namespace vexo::gateway {

// The cloud space a seeded gateway's users have used: the capacity, the storage summary and the
// message center's notice all tell the same figure. The server's "usedBytes" and "totalQuotaBytes"
// carry gigabytes, whatever their names say.
inline constexpr double kDemoCloudQuotaGb = 10;
inline constexpr int kDemoCloudUsedPercent = 86;
inline constexpr double kDemoCloudUsedGb = kDemoCloudQuotaGb * kDemoCloudUsedPercent / 100;

// How the used space divides between the storage summary's categories: together the used figure.
struct DemoCloudCategory
{
    const char *category;
    double usedGb;
    double percentOfQuota;
};
inline constexpr DemoCloudCategory kDemoCloudCategories[] = {
    {"recording", 5.2, 52},
    {"file", 2.4, 24},
    {"other", 1.0, 10},
};

} // namespace vexo::gateway
