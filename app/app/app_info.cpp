#include "app/app_info.h"

namespace vexo {

QString AppInfo::version()
{
    return QStringLiteral(VEXO_VERSION_STRING);
}

} // namespace vexo
