/*
 * Decides which session bus address libdbus will find in the environment, and answers from that
 * same variable whether there is a bus.
 */
#include "platform/os/session_bus_address.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace vexo::os {

namespace {

constexpr char kVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// stat follows symbolic links, so a link to a socket counts; a missing path or a failed call
// counts as no socket.
bool isSocket(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

QByteArray SessionBusAddress::settledFor(const QByteArray &current, const QString &runtimeFolder)
{
    // A value of nothing but blanks counts as unset; any other goes back as it came, surrounding
    // blanks included.
    if (!current.trimmed().isEmpty())
        return current;
    if (!runtimeFolder.isEmpty()) {
        const QString socket = QDir(runtimeFolder).filePath(QStringLiteral("bus"));
        if (isSocket(socket))
            // Address values keep [-0-9A-Za-z_/.\*] and percent-escape every other byte.
            return QByteArrayLiteral("unix:path=")
                   + QFile::encodeName(QFileInfo(socket).absoluteFilePath()).toPercentEncoding("/\\*", "~");
    }
    return kDisabled;
}

void SessionBusAddress::settle()
{
    qputenv(kVariable, settledFor(qgetenv(kVariable), qEnvironmentVariable("XDG_RUNTIME_DIR")));
}

bool SessionBusAddress::available()
{
    const QByteArray address = qgetenv(kVariable).trimmed();
    return !address.isEmpty() && address != kDisabled;
}

} // namespace vexo::os
