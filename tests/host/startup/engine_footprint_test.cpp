#include "common/engine_plugin.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The libraries a program or library names itself (DT_NEEDED), as readelf lists them.
QStringList neededLibraries(const QString &path)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), path});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return {};
    QStringList needed;
    for (const QString &line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(u'\n')) {
        if (!line.contains(QLatin1String("(NEEDED)")))
            continue;
        const qsizetype open = line.indexOf(u'[');
        const qsizetype close = line.indexOf(u']', open);
        if (open >= 0 && close > open)
            needed << line.mid(open + 1, close - open - 1);
    }
    return needed;
}

} // namespace

// Start-up loads what the host and the app name; the web engine, the JavaScript engine, the
// HEIF codecs and libcurl must come only from their plug-ins, on first use.
TEST(EngineFootprint, HostAndAppNameNoHeavyEngine)
{
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        GTEST_SKIP() << "readelf (binutils) is not installed";
    const char *heavy[] = {"libQt6WebEngine", "libQt6Qml", "libQt6Quick", "libheif", "libde265", "libx265", "libcurl"};
    for (const char *binary : {VEXO_BIN_DIR "/data/app.so", VEXO_BIN_DIR "/vexo-cn"}) {
        ASSERT_TRUE(QFileInfo::exists(QString::fromLatin1(binary))) << binary;
        const QStringList needed = neededLibraries(QString::fromLatin1(binary));
        ASSERT_FALSE(needed.isEmpty()) << binary;
        for (const QString &library : needed)
            for (const char *engine : heavy)
                EXPECT_FALSE(library.startsWith(QLatin1String(engine))) << binary << " needs " << library.toStdString();
    }
}

TEST(EngineFootprint, EachPluginSitsBesideTheAppWithItsEntry)
{
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        GTEST_SKIP() << "readelf (binutils) is not installed";
    const struct
    {
        const char *library;
        const char *needs;
    } plugins[] = {
        {vexo::engine_plugin::kFormulaLibrary, "libQt6Qml"},
        {vexo::engine_plugin::kDiagramLibrary, "libQt6WebEngineCore"},
        {vexo::engine_plugin::kHeifLibrary, "libheif"},
        {vexo::engine_plugin::kTransferLibrary, "libcurl"},
    };
    for (const auto &plugin : plugins) {
        const QString path = QStringLiteral(VEXO_BIN_DIR "/data/") + QLatin1String(plugin.library);
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        const QStringList needed = neededLibraries(path);
        EXPECT_TRUE(std::any_of(needed.cbegin(), needed.cend(),
                                [&](const QString &library) { return library.startsWith(QLatin1String(plugin.needs)); }))
            << plugin.library << " needs " << needed.join(' ').toStdString();
    }
}
