#pragma once

#include "utils/external_url.h"

namespace vexo {

// The desktop's own URL handler (default browser, mail client) as the launcher openExternalUrl uses.
[[nodiscard]] ExternalUrlLauncher desktopUrlLauncher();

// openExternalUrl through the desktop's handler; only http and https (and mailto for mail links) leave.
bool openExternalUrlOnDesktop(const std::optional<QString> &text, ExternalUrlKind kind = ExternalUrlKind::Web);

// A new mail with no recipient in the desktop's mail client, its subject and body encoded as RFC 6068 asks
// (UTF-8 percent-encoding, a space as %20). The app writes this address itself, so it goes to the desktop's
// handler without the check of outside links, which wants a recipient. False when nothing opened it.
bool openMailDraftOnDesktop(const QString &subject, const QString &body);

} // namespace vexo
