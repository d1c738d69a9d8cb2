#pragma once

#include "services/core/app_update.h"
#include "utils/external_url.h"

#include <functional>

class QWidget;

namespace vexo {

class VexoDialogRoute;

// A dismissible dialog announcing an optional release. Its update action opens the release's
// download link (or its backup) through the launcher, web links only, and then closes; a link that
// cannot be opened keeps the dialog with a tip. onClosed runs once the dialog has closed.
VexoDialogRoute *showOptionalAppUpdateDialog(QWidget *context, const AppUpdateRelease &release,
                                             ExternalUrlLauncher launcher, std::function<void()> onClosed = {});

} // namespace vexo
