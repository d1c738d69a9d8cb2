#pragma once

#include "generated/l10n.h"

#include <QString>

#include <functional>

class QWidget;

namespace vexo {

class VexoDialogRoute;

// Explains why the camera is needed (purpose: what the user was about to do, in the window's
// language; worded again when it switches) when its permission is refused for good. Its confirmation calls openSettings, which starts the desktop's camera privacy
// settings and answers whether it could; when it could not, a tip says how to get there. done runs
// once the dialog has closed, with whether the settings were opened.
VexoDialogRoute *showCameraPermissionDialog(QWidget *context, std::function<QString(const S &)> purpose,
                                            std::function<bool()> openSettings,
                                            std::function<void(bool opened)> done = {});

} // namespace vexo
