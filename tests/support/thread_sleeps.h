#pragma once

// How often the threads of this process that carry a given name went to sleep so far (their
// voluntary context switches): each one a wake-up that the work behind it cost.

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace vexo::test {

inline qint64 threadSleeps(const QByteArray &threadName)
{
    qint64 sleeps = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != threadName)
            continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &row : status.readAll().split('\n'))
            if (row.startsWith("voluntary_ctxt_switches:"))
                sleeps += row.mid(int(sizeof("voluntary_ctxt_switches:")) - 1).trimmed().toLongLong();
    }
    return sleeps;
}

} // namespace vexo::test
