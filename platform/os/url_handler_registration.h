#pragma once

// Mirrors a URL scheme's registry command into the desktop's URL-handler registration: a
// .desktop entry with MimeType=x-scheme-handler/<scheme>; that starts the executable with the
// URL, under XDG_DATA_HOME/applications, and the default-handler line in
// XDG_CONFIG_HOME/mimeapps.list, so a browser callback reaches us.

#include <QString>

namespace vexo::os {

// The .desktop file name used for a scheme.
[[nodiscard]] QString urlHandlerDesktopFileName(const QString &scheme);
// The desktop entry's Exec= value that starts the executable with the URL: the path as one
// quoted argument (a backslash before each double quote, backtick, dollar and backslash; a
// percent sign doubled), that text escaped as a desktop entry string value (backslash, newline,
// tab, carriage return), then " %u".
[[nodiscard]] QString desktopExecForExecutable(const QString &executablePath);
// Blocking file writes. False when a file could not be written.
bool registerDesktopUrlHandler(const QString &scheme, const QString &executablePath);

} // namespace vexo::os
