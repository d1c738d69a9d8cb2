#include "common/app_folders.h"

#include <QDir>
#include <QFile>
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
    if (path.isEmpty() || !QDir().mkpath(path))
        return {};
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((QFile::permissions(path) & others)
        && !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return path;
}

} // namespace vexo
