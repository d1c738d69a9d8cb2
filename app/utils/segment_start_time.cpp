/*
 * Reads a colon-separated time into total seconds and prints it with normal carries, so "75:30"
 * comes out as "01:15:30".
 */
#include "utils/segment_start_time.h"

#include <QStringList>

namespace vexo {

namespace {
// Signs are accepted, so a part, and with it the total, can be negative.
qint64 partValue(const QString &part)
{
    bool ok = false;
    const qint64 value = part.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString two(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}
} // namespace

QString formatSegmentStartTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    qint64 total = 0;
    if (!trimmed.isEmpty()) {
        const QStringList parts = trimmed.split(QLatin1Char(':'));
        const qsizetype n = parts.size();
        if (n == 1) {
            total = partValue(parts[0]);
        } else if (n == 2) {
            total = partValue(parts[0]) * 60 + partValue(parts[1]);
        } else {
            // Indexing from the end drops leading parts: "1:02:03:04" reads as 2 h 3 min 4 s.
            total = partValue(parts[n - 3]) * 3600 + partValue(parts[n - 2]) * 60 + partValue(parts[n - 1]);
        }
    }
    if (total < 0)
        total = 0;
    const qint64 hours = total / 3600;
    // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds.
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    if (hours < 1)
        return two(minutes) + QLatin1Char(':') + two(seconds);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

} // namespace vexo
