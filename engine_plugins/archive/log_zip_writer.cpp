// The archive plug-in: log exports written as zip files with QuaZip, which brings Qt's
// compatibility module and libbz2 with it; the app opens it on the first export.

#include "app/services/core/log_zip_writer.h"

#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace vexo {

namespace {

// Adds the entries in list order and stops at the first failure. On false, the error text
// describes that first failure; the pointer is written without a check, so it must not be null.
bool writeLogZip(const QString &archivePath, const QList<LogZipEntry> &entries, QString *error)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("cannot create archive (zip error %1)").arg(zip.getZipError());
        return false;
    }
    bool ok = true;
    for (const LogZipEntry &entry : entries) {
        QFile source(entry.file);
        if (!source.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(entry.archiveName, source.errorString());
            ok = false;
            break;
        }
        QuaZipFile target(&zip);
        // Takes the entry's time from the file's modification time.
        const QuaZipNewInfo info(entry.archiveName, entry.file);
        if (!target.open(QIODevice::WriteOnly, info)) {
            *error = QStringLiteral("cannot add %1 (zip error %2)").arg(entry.archiveName).arg(target.getZipError());
            ok = false;
            break;
        }
        // Copies in blocks of 65,536 bytes to bound memory: a 150,000-byte file goes as 65,536,
        // 65,536 and 18,928. An empty file skips the loop and becomes an empty member.
        while (ok && !source.atEnd()) {
            const QByteArray block = source.read(1 << 16);
            // QFile::read returns an empty array on error too. Without this test, writing zero
            // bytes would match the block's size and the loop could spin forever.
            if (block.isEmpty() && !source.atEnd()) {
                *error = QStringLiteral("cannot read %1").arg(entry.archiveName);
                ok = false;
            } else if (target.write(block) != block.size()) {
                *error = QStringLiteral("cannot write %1 (zip error %2)").arg(entry.archiveName).arg(target.getZipError());
                ok = false;
            }
        }
        // Closed after a failed copy as well. Finishing the member can itself fail, so the error
        // is read only afterwards, and the check on ok keeps an earlier message.
        target.close();
        if (ok && target.getZipError() != 0) {
            *error = QStringLiteral("cannot finish %1 (zip error %2)").arg(entry.archiveName).arg(target.getZipError());
            ok = false;
        }
        if (!ok)
            break;
    }
    // Every path after a successful open arrives here. Closing writes the zip's central directory,
    // so an archive whose members all succeeded can still fail at this point.
    zip.close();
    if (ok && zip.getZipError() != 0) {
        *error = QStringLiteral("cannot close archive (zip error %1)").arg(zip.getZipError());
        ok = false;
    }
    return ok;
}

} // namespace

} // namespace vexo

// The archive plug-in's one entry.
extern "C" Q_DECL_EXPORT bool vexo_write_log_zip(const QString &archivePath, const QList<vexo::LogZipEntry> &entries,
                                                 QString *error)
{
    // C linkage leaves the entry's symbol unmangled, so it can be looked up by its plain name.
    return vexo::writeLogZip(archivePath, entries, error);
}
