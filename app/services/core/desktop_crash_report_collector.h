#pragma once

#include <QString>
#include <QStringList>

namespace vexo {

// Finds this program's crash dumps in the "CrashDumps" folder under LOCALAPPDATA. Linux has no
// such folder unless the variable is set, so the collector normally finds none.
class DesktopCrashReportCollector
{
public:
    // Empty folder: there is no crash-dump folder.
    explicit DesktopCrashReportCollector(QString crashDumpFolder = defaultCrashDumpFolder());

    [[nodiscard]] static QString defaultCrashDumpFolder();
    // "<program>.exe.*.dmp" for one of the program names, compared without case.
    [[nodiscard]] static bool isWindowsCrashDump(const QString &fileName);

    // Blocks on a directory listing; errors end the search quietly.
    [[nodiscard]] QStringList collectCandidateFiles() const;

private:
    QString m_folder;
};

} // namespace vexo
