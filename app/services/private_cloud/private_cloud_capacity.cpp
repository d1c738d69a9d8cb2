/*
 * Reads the server's usage figures leniently and settles on one percentage, correcting it from the
 * byte counts where needed.
 */
#include "services/private_cloud/private_cloud_capacity.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

double numberOf(const json::WireValue &json, const char *key)
{
    const json::WireValue value = json::at(json, key);
    if (json::isNumber(value))
        return value.toDouble();
    if (json::isAbsent(value))
        return 0;
    bool ok = false;
    // Text such as " 42.5 " gives 42.5; unreadable or non-finite text gives 0.
    const double parsed = json::textForm(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0;
}

} // namespace

PrivateCloudCapacity PrivateCloudCapacity::fromJson(const json::WireValue &json)
{
    double p = numberOf(json, "usedPercent");
    const double u = numberOf(json, "usedBytes");
    const double t = numberOf(json, "totalQuotaBytes");
    if (p <= 0 && t > 0 && u > 0)
        p = u / t * 100;
    // Bytes used without any quota count as at least 100 percent.
    if (t <= 0 && u > 0)
        p = std::max(p, 100.0);
    // At or past the quota the larger figure wins: 250 of 200 bytes gives 125 even if the server
    // said 90.
    if (t > 0 && u >= t)
        p = std::max(p, u / t * 100);
    if (p < 0)
        p = 0;
    return {p};
}

QString PrivateCloudCapacity::usedPercentLabel() const
{
    return QString::number(static_cast<qint64>(std::round(usedPercent))) + QLatin1Char('%');
}

QString PrivateCloudApiError::toString() const
{
    return QStringLiteral("PrivateCloudApiException(") + resCode + QStringLiteral(", ")
           + resMessage.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

} // namespace vexo
