#pragma once

// Start-up helpers: the custom URL scheme's registration, the single-instance name, and the
// command-line URL a second instance hands over.

#include <QString>
#include <QStringList>

namespace vexo::os {
class RegistryHive;
}

namespace vexo::host {

[[nodiscard]] QString singleInstanceMutexName();
// The scheme this run registers and hands over: the overseas one when the run chose that market.
[[nodiscard]] QString urlScheme();
[[nodiscard]] bool startsWithProtocolScheme(const QString &argument);
// arguments: the command line after the program path. The first custom URL, whole, or empty.
[[nodiscard]] QString findProtocolUrlArgument(const QStringList &arguments);
// The registry command of the scheme: "<path>" "%1".
[[nodiscard]] QString urlProtocolCommand(const QString &executablePath);

// Writes the scheme key, "URL Protocol" and shell\open\command into the hive in one rewrite.
// Returns whether they were written.
bool writeUrlProtocolKeys(vexo::os::RegistryHive &hive, const QString &scheme, const QString &executablePath);
// Registers the scheme for executablePath in the user's hive and the desktop's URL handlers.
// A path of 260 UTF-16 units or more registers nothing. Blocking file I/O; reports nothing.
void registerUrlProtocol(const QString &executablePath);

// The UTF-8 arguments after the program path; an argument that is not valid UTF-8 becomes empty.
[[nodiscard]] QStringList commandLineArguments(int argc, char **argv);

} // namespace vexo::host
