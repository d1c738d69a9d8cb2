#pragma once

#include <QString>

namespace vexo {

// Build identity shared by the app's subsystems.
struct AppInfo
{
    static QString version();
};

} // namespace vexo
