/*
 * Takes the resident page count from Linux's procfs and scales it to bytes, giving 0 on failure.
 */
#include "utils/process_memory.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace vexo {

qint64 processResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    // The second statm field counts resident pages; the first is total program size.
    const qint64 pages = fields.at(1).toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return ok && pageSize > 0 ? pages * pageSize : 0;
}

} // namespace vexo
