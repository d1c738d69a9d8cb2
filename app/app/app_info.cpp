/*
 * Gives the product version constant as a QString, read as Latin-1.
 */
#include "app/app_info.h"

#include "vexo/product_version.h"

namespace vexo {

QString AppInfo::version()
{
    return QString::fromLatin1(kProductVersion);
}

} // namespace vexo
