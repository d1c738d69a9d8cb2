#pragma once

#include <QString>
#include <QStringList>

namespace vexo::engine {

// What an engine starts from: the data folder (relative to the executable's folder unless
// absolute), the items the engine expects inside it, and the app's entry arguments.
struct EngineProject
{
    QString dataFolder = QStringLiteral("data");
    QString assetsFolder = QStringLiteral("assets");
    QString icuDataFile = QStringLiteral("icudtl.dat");
    QString appLibrary = QStringLiteral("app.so");
    QStringList entryArguments;

    [[nodiscard]] QString dataPath() const;
    [[nodiscard]] QString appLibraryPath() const;
    // Plug-in libraries sit beside the data folder (the executable's folder when installed).
    [[nodiscard]] QString pluginFolder() const;
};

} // namespace vexo::engine
