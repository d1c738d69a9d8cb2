#include "common/engine_plugin.h"
#include "pages/settings/settings_about_panel.h"
#include "platform/audio/audio_plugin_entries.h"
#include "platform/location/position_source.h"
#include "platform/media/media_plugin_entries.h"
#include "services/auth/keychain_jobs.h"
#include "theme/vexo_svg_drawing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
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

// What a program prints, or nothing when it fails.
QString outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

// The functions a window's start runs (app/entry/startup_order.txt) lie side by side in app.so's
// code, so a start maps little more than they take instead of most of the library. The list must
// still name the app's functions: when it does not, scripts/startup-order.sh writes it afresh.
TEST(EngineFootprint, TheFunctionsAStartRunsLieSideBySideInTheApp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("nm")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        GTEST_SKIP() << "nm and readelf (binutils) are not installed";
    QFile order(QStringLiteral(VEXO_SOURCE_DIR "/app/entry/startup_order.txt"));
    ASSERT_TRUE(order.open(QIODevice::ReadOnly | QIODevice::Text));
    QSet<QString> listed;
    for (const QByteArray &line : order.readAll().split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith('#'))
            listed.insert(QString::fromLatin1(name));
    }
    ASSERT_GT(listed.size(), 500);

    const QString app = QStringLiteral(VEXO_BIN_DIR "/data/app.so");
    if (!outputOf(QStringLiteral("readelf"), {QStringLiteral("-p"), QStringLiteral(".comment"), app}).contains(QLatin1String("LLD")))
        GTEST_SKIP() << "app.so was not linked by lld, which alone takes the list";
    // The code section's bounds: "[Nr] .text PROGBITS address offset size ...".
    quint64 textStart = 0, textEnd = 0;
    for (const QString &line : outputOf(QStringLiteral("readelf"), {QStringLiteral("-SW"), app}).split(u'\n')) {
        const QStringList fields = line.mid(line.indexOf(u']') + 1).split(u' ', Qt::SkipEmptyParts);
        if (fields.size() > 4 && fields[0] == QLatin1String(".text")) {
            textStart = fields[2].toULongLong(nullptr, 16);
            textEnd = textStart + fields[4].toULongLong(nullptr, 16);
        }
    }
    ASSERT_LT(textStart, textEnd);

    // "address size type name" of each function defined in app.so.
    QSet<QString> present;
    quint64 low = textEnd, high = textStart, taken = 0;
    for (const QString &line : outputOf(QStringLiteral("nm"), {QStringLiteral("--defined-only"), QStringLiteral("-S"), app})
                                   .split(u'\n')) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() != 4 || !listed.contains(fields[3]))
            continue;
        present.insert(fields[3]);
        const quint64 address = fields[0].toULongLong(nullptr, 16);
        const quint64 size = fields[1].toULongLong(nullptr, 16);
        // Static initialisers and cold parts have regions of their own; the rest is measured.
        if (address < textStart || address >= textEnd)
            continue;
        low = std::min(low, address);
        high = std::max(high, address + size);
        taken += size;
    }
    EXPECT_GE(present.size(), listed.size() * 8 / 10) << "the list names functions app.so no longer has";
    ASSERT_GT(taken, 0u);
    // Alignment between functions adds a little.
    EXPECT_LE(high - low, taken + taken / 4) << "the listed functions spread over " << (high - low) / 1024
                                             << " KiB for " << taken / 1024 << " KiB of code";
}

// Start-up loads what the host and the app name; the web engine, the JavaScript engine, the
// HEIF codecs, libcurl, Qt Multimedia, the sound server's client and the zip library (with Qt's
// compatibility module), Qt Positioning, QtKeychain and Qt SVG must come only from their plug-ins, on
// first use. The system-audio plug-in is loaded at start too.
TEST(EngineFootprint, HostAndAppNameNoHeavyEngine)
{
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        GTEST_SKIP() << "readelf (binutils) is not installed";
    const char *heavy[] = {"libQt6WebEngine", "libQt6Qml", "libQt6Quick", "libheif", "libde265", "libx265", "libcurl",
                           "libQt6Multimedia", "libpulse", "libquazip", "libQt6Core5Compat", "libbz2",
                           "libQt6Positioning", "libqt6keychain", "libQt6Svg"};
    for (const char *binary : {VEXO_BIN_DIR "/data/app.so", VEXO_BIN_DIR "/vexo-cn", VEXO_BIN_DIR "/libvexo_system_audio_plugin.so"}) {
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
        {vexo::engine_plugin::kArchiveLibrary, "libquazip"},
        {vexo::audio::plugin::kLibrary, "libpulse"},
        {vexo::media_plugin::kLibrary, "libQt6Multimedia"},
        {vexo::location::kLocationLibrary, "libQt6Positioning"},
        {vexo::keychain::kLibrary, "libqt6keychain"},
        {vexo::svg_plugin::kLibrary, "libQt6Svg"},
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

// The about panel's licences list what the shipped program and libraries really link: every library
// one of them names is a listed component or the platform's own C and C++ runtime, and every listed
// component is linked by one of them or carried inside the build (headers, bundled scripts).
TEST(EngineFootprint, TheLicencesListWhatTheShippedFilesLink)
{
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        GTEST_SKIP() << "readelf (binutils) is not installed";
    const struct
    {
        const char *prefix;
        QStringList components; // empty: the platform's runtime, listed by no one
    } libraries[] = {
        {"libQt6WebEngine", {QStringLiteral("Qt 6"), QStringLiteral("Chromium (Qt WebEngine)")}},
        {"libQt6", {QStringLiteral("Qt 6")}},
        {"libQCoro6", {QStringLiteral("QCoro")}},
        {"libicu", {QStringLiteral("ICU")}},
        {"libsimdjson", {QStringLiteral("simdjson")}},
        {"libcmark-gfm", {QStringLiteral("cmark-gfm")}},
        {"libqt6keychain", {QStringLiteral("QtKeychain")}},
        {"libquazip", {QStringLiteral("QuaZip")}},
        {"libheif", {QStringLiteral("libheif")}},
        {"libpulse", {QStringLiteral("PulseAudio (libpulse)")}},
        {"libcurl", {QStringLiteral("curl")}},
        {"libc.", {}}, {"libm.", {}}, {"libstdc++", {}}, {"libgcc_s", {}}, {"ld-linux", {}},
        {"libpthread", {}}, {"libdl.", {}},
    };
    const QSet<QString> carriedInside{QStringLiteral("nlohmann/json"), QStringLiteral("MathJax"), QStringLiteral("Mermaid")};

    QSet<QString> listed;
    for (const vexo::LinkedComponent &component : vexo::linkedComponents()) {
        EXPECT_FALSE(component.licence.trimmed().isEmpty()) << component.name.toStdString();
        listed.insert(component.name);
    }
    QStringList shipped{QStringLiteral(VEXO_BIN_DIR "/vexo-cn"), QStringLiteral(VEXO_BIN_DIR "/libvexo_system_audio_plugin.so")};
    const QDir data(QStringLiteral(VEXO_BIN_DIR "/data"));
    for (const QString &name : data.entryList({QStringLiteral("*.so")}, QDir::Files))
        shipped << data.filePath(name);
    ASSERT_TRUE(shipped.contains(data.filePath(QStringLiteral("app.so"))));
    // The helper program that draws chat diagrams ships beside them.
    shipped << data.filePath(QStringLiteral("vexo-chat-renderer"));

    QSet<QString> reached = carriedInside;
    for (const QString &binary : shipped) {
        ASSERT_TRUE(QFileInfo::exists(binary)) << binary.toStdString();
        const QStringList needed = neededLibraries(binary);
        ASSERT_FALSE(needed.isEmpty()) << binary.toStdString();
        for (const QString &library : needed) {
            const auto known = std::find_if(std::begin(libraries), std::end(libraries), [&](const auto &entry) {
                return library.startsWith(QLatin1String(entry.prefix));
            });
            if (known == std::end(libraries)) {
                ADD_FAILURE() << QFileInfo(binary).fileName().toStdString() << " links " << library.toStdString()
                              << ", which the licences do not name";
                continue;
            }
            for (const QString &component : known->components) {
                EXPECT_TRUE(listed.contains(component)) << library.toStdString() << " is " << component.toStdString();
                reached.insert(component);
            }
        }
    }
    for (const QString &component : listed)
        EXPECT_TRUE(reached.contains(component)) << component.toStdString() << " is listed but nothing links it";
}
