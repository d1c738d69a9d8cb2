/*
 * Looks up the app's folders and creates them at each call, so one removed meanwhile comes back.
 * The support folder takes the owner-only path; the others are made with default permissions.
 */
#include "common/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vexo {

namespace {
QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace

QString AppFolders::support()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ensuredPrivate(path);
    return path;
}

QString AppFolders::documents()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString AppFolders::temporary()
{
    return ensured(QDir::tempPath());
}

QString AppFolders::ensuredPrivate(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Each missing folder is created private, never made so afterwards.
    QStringList missing;
    // Climbs to the nearest existing ancestor, listing the outermost folder first: with /a
    // present, /a/b/c gives /a/b, then /a/b/c.
    for (QString at = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        // The root is its own parent, so the climb ends there.
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : missing) {
        // A failed mkdir is fine if the folder exists by now, for instance made by another
        // process.
        if (!QDir().mkdir(folder, kPrivateFolder) && !QFileInfo(folder).isDir())
            return {};
    }
    if (!QFileInfo(path).isDir())
        return {};
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // 0755 has group and other bits and becomes 0700; 0700 is left untouched. Existing parents
    // keep their permissions.
    if ((QFile::permissions(path) & others)
        && !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return path;
}

bool AppFolders::openPrivate(QSaveFile &file)
{
    // Opening comes first, since it creates the temporary file that the permissions apply to.
    return file.open(QIODevice::WriteOnly) && file.setPermissions(kPrivateFile);
}

} // namespace vexo
