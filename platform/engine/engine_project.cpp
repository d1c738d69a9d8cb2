/*
 * Builds the engine's paths, all from the data path, so an absolute data folder moves the app
 * library and plug-in folder along with it.
 */
#include "platform/engine/engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace vexo::engine {

QString EngineProject::dataPath() const
{
    if (QDir::isAbsolutePath(dataFolder))
        return dataFolder;
    return QDir(QCoreApplication::applicationDirPath()).filePath(dataFolder);
}

QString EngineProject::appLibraryPath() const
{
    return QDir(dataPath()).filePath(appLibrary);
}

QString EngineProject::pluginFolder() const
{
    // Resolved as text: "/opt/vexo/data/.." becomes "/opt/vexo".
    return QDir::cleanPath(dataPath() + QStringLiteral("/.."));
}

} // namespace vexo::engine
