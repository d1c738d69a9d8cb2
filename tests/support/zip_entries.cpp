/*
 * Unpacks a zip archive into memory, entry by entry.
 */
#include "tests/support/zip_entries.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace vexo::test {

QMap<QString, QByteArray> zipEntries(const QString &path)
{
    QMap<QString, QByteArray> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Reads whichever entry zip's cursor stands on, so each pass finishes with it before
        // goToNextFile() moves on.
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        entries.insert(zip.getCurrentFileName(), file.readAll());
    }
    return entries;
}

} // namespace vexo::test
