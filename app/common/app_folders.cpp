#include "common/app_folders.h"

#include <QDir>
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
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppFolders::documents()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString AppFolders::temporary()
{
    return ensured(QDir::tempPath());
}

} // namespace vexo
