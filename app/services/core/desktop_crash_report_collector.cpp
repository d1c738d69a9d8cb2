/*
 * Lists crash dumps by file name in one folder, without descending into subfolders. An empty or
 * missing folder gives an empty list, just like a folder without dumps.
 */
#include "services/core/desktop_crash_report_collector.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vexo {

DesktopCrashReportCollector::DesktopCrashReportCollector(QString crashDumpFolder)
    : m_folder(std::move(crashDumpFolder))
{
}

QString DesktopCrashReportCollector::defaultCrashDumpFolder()
{
    const QString localAppData = qEnvironmentVariable("LOCALAPPDATA");
    // An empty base would make QDir mean the current directory and yield a relative "CrashDumps".
    if (localAppData.isEmpty())
        return {};
    return QDir(localAppData).filePath(QStringLiteral("CrashDumps"));
}

bool DesktopCrashReportCollector::isWindowsCrashDump(const QString &fileName)
{
    static const QStringList programs = {QStringLiteral("vexodesktop-overseas"), QStringLiteral("vexodesktop"),
                                         QStringLiteral("vexo-overseas"), QStringLiteral("vexo"),
                                         QStringLiteral("vexo_desktop_app")};
    const QString name = fileName.toLower();
    if (!name.endsWith(QStringLiteral(".dmp")))
        return false;
    for (const QString &program : programs) {
        // The ".exe." suffix keeps a program name from matching longer ones: "Vexo.exe.1234.dmp"
        // passes through "vexo.exe.", while "vexo-tool.exe.1.dmp" matches no entry.
        if (name.startsWith(program + QStringLiteral(".exe.")))
            return true;
    }
    return false;
}

QStringList DesktopCrashReportCollector::collectCandidateFiles() const
{
    if (m_folder.isEmpty())
        return {};
    const QFileInfo folder(m_folder);
    if (!folder.isDir())
        return {};
    QStringList found;
    QSet<QString> seen;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        // isFile() follows links, so links need their own test. QDir::System can also list sockets
        // and pipes on Unix, which isFile() drops.
        if (entry.isSymLink() || !entry.isFile() || entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (!isWindowsCrashDump(entry.fileName()))
            continue;
        const QString path = entry.absoluteFilePath();
        if (!seen.contains(path)) {
            seen.insert(path);
            found << path;
        }
    }
    return found;
}

} // namespace vexo
