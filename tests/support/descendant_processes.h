#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

namespace vexo::test {

// The processes this one started and theirs in turn (the web engine's helpers), by pid, read from
// /proc. Parents come before their children in a few passes.
inline QStringList descendantProcesses()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    QSet<QString> ours{self};
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (int pass = 0; pass < 4; ++pass) {
        for (const QString &pid : pids) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (ours.contains(pid) || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && ours.contains(QString::fromLatin1(fields[1])))
                ours.insert(pid);
        }
    }
    ours.remove(self);
    return QStringList(ours.cbegin(), ours.cend());
}

} // namespace vexo::test
