#include "app/app_market.h"

namespace vexo {

AppMarket resolveAppMarket(const QString &buildConstant)
{
    return buildConstant.trimmed().toLower() == QLatin1String("overseas") ? AppMarket::overseas : AppMarket::cn;
}

} // namespace vexo
