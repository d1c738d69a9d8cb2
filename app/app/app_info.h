#pragma once

#include <QString>

namespace vexo {

// Build identity shared by the app's subsystems.
struct AppInfo
{
    static QString version();
    // The support address the feedback page shows when the server names none; set per deployment.
    static QString fallbackSupportEmail();
};

} // namespace vexo
