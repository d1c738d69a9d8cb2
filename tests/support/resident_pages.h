#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace vexo::test {

// Resident kB of this process's mappings whose permissions ("r-xp") and path `match` accepts.
template<typename Match>
int residentKb(Match match)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    int kb = 0;
    bool counted = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            counted = match(fields[1], fields.size() >= 6 ? fields.last() : QByteArray());
        } else if (counted && fields.size() >= 2 && fields[0] == "Rss:") {
            kb += fields[1].toInt();
        }
    }
    return kb;
}

// Resident kB of this process's mappings of font files (as the font engine maps them).
inline int fontFileResidentKb()
{
    return residentKb([](const QByteArray &, const QByteArray &path) {
        const QByteArray lower = path.toLower();
        return lower.endsWith(".ttf") || lower.endsWith(".otf") || lower.endsWith(".ttc");
    });
}

// Resident kB of the widget library's code.
inline int widgetCodeResidentKb()
{
    return residentKb([](const QByteArray &perms, const QByteArray &path) {
        return perms.startsWith("r-x") && path.contains("/libQt6Widgets.so");
    });
}

} // namespace vexo::test
