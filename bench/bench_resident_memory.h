#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

namespace vexo::bench {

// The process's resident memory in KiB, from /proc; 0 where it cannot be read.
[[nodiscard]] inline long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

} // namespace vexo::bench
