#pragma once

#include "utils/external_url.h"

namespace vexo {

// The desktop's own URL handler (default browser, mail client) as the launcher openExternalUrl uses.
[[nodiscard]] ExternalUrlLauncher desktopUrlLauncher();

// openExternalUrl through the desktop's handler; only http and https (and mailto for mail links) leave.
bool openExternalUrlOnDesktop(const std::optional<QString> &text, ExternalUrlKind kind = ExternalUrlKind::Web);

} // namespace vexo
