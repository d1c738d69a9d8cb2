/*
 * Chooses the market from the run's environment variable, or from the build constant when that is
 * not set.
 */
#include "app/app_market.h"

#include <QtGlobal>

namespace vexo {

QString appMarketConstant()
{
    // Even empty text in a set variable hides the build constant.
    return qEnvironmentVariableIsSet(kAppMarketRunVariable) ? qEnvironmentVariable(kAppMarketRunVariable)
                                                            : kAppMarketBuildConstant;
}

AppMarket resolveAppMarket(const QString &buildConstant)
{
    return buildConstant.trimmed().toLower() == QLatin1String("overseas") ? AppMarket::overseas : AppMarket::cn;
}

} // namespace vexo
