#pragma once

// Mirrors a URL scheme's registry command into the desktop's URL-handler registration: a
// .desktop entry with MimeType=x-scheme-handler/<scheme>; under XDG_DATA_HOME/applications and
// the default-handler line in XDG_CONFIG_HOME/mimeapps.list, so a browser callback reaches us.

#include <QString>

namespace vexo::os {

// The .desktop file name used for a scheme.
[[nodiscard]] QString urlHandlerDesktopFileName(const QString &scheme);
// The desktop entry's Exec= form of a registry command ("exe" "%1" -> "exe" %u).
[[nodiscard]] QString desktopExecFromCommand(const QString &command);
// Blocking file writes. False when a file could not be written.
bool registerDesktopUrlHandler(const QString &scheme, const QString &command);

} // namespace vexo::os
