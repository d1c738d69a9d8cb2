#include "common/freed_memory.h"

#include <QFile>
#include <QTimer>

#include <malloc.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace vexo {

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
}

QTimer *newSettledScreenTimer(QObject *owner)
{
    auto *timer = new QTimer(owner); // owned by owner
    timer->setSingleShot(true);
    timer->setInterval(kScreenSettledAfterMs);
    QObject::connect(timer, &QTimer::timeout, timer, [] { returnSettledFilePagesToSystem(); });
    return timer;
}

#if defined(__linux__)

namespace {

// The value of a "Name:   123 kB" line of smaps.
qint64 kbField(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    bool ok = false;
    const qint64 kb = line.sliced(colon + 1).toByteArray().simplified().split(' ').value(0).toLongLong(&ok);
    return ok ? kb : 0;
}

struct Mapping
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool readOnlyFile = false;
    bool written = false;
};

void unmapIfUnwritten(const Mapping &m)
{
    if (m.readOnlyFile && !m.written && m.end > m.begin)
        madvise(reinterpret_cast<void *>(m.begin), m.end - m.begin, MADV_DONTNEED);
}

} // namespace

void returnSettledFilePagesToSystem()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    // One read: the list changes while it is walked otherwise.
    const QByteArray text = smaps.readAll();
    Mapping mapping;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype next = text.indexOf('\n', at);
        if (next < 0)
            next = text.size();
        const QByteArrayView line(text.constData() + at, next - at);
        at = next + 1;
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.first(space).contains(':')) {
            // "begin-end perms offset dev inode path" starts the next mapping.
            unmapIfUnwritten(mapping);
            mapping = {};
            const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
            if (fields.size() < 6)
                continue;
            bool fromOk = false, toOk = false;
            mapping.begin = fields[0].left(dash).toULongLong(&fromOk, 16);
            mapping.end = fields[0].mid(dash + 1).toULongLong(&toOk, 16);
            const QByteArray &perms = fields[1];
            // A file the process only reads; never a device's memory.
            mapping.readOnlyFile = fromOk && toOk && perms.size() >= 4 && perms.at(0) == 'r' && perms.at(1) == '-' &&
                                   fields[5].startsWith('/') && !fields[5].startsWith("/dev/");
        } else if (line.startsWith("Anonymous:") && kbField(line) > 0) {
            // Pages copied when written (relocated data made read-only afterwards, a patched
            // page) exist nowhere else: they stay.
            mapping.written = true;
        }
    }
    unmapIfUnwritten(mapping);
}

#else

void returnSettledFilePagesToSystem() {}

#endif

} // namespace vexo
