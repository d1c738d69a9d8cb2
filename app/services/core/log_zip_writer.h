#pragma once

#include <QList>
#include <QString>

namespace vexo {

// One file of a log archive: its "/"-separated path inside the archive and its absolute path on disk.
struct LogZipEntry
{
    QString archiveName;
    QString file;
};

// The archive plug-in's entry (engine_plugins/archive): writes the files into a new zip at
// archivePath, each entry dated from its file's modification time; false with *error set on the
// first failure (a partly written archive is left for the caller to remove).
using WriteLogZip = bool (*)(const QString &archivePath, const QList<LogZipEntry> &entries, QString *error);
inline constexpr char kWriteLogZipEntry[] = "vexo_write_log_zip";

} // namespace vexo
