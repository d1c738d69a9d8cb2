/*
 * Formats times as ISO 8601 text with a numeric UTC offset and puts such stamps in front of log
 * lines. The formatting entry points convert the time first and share formatWithOffset, while the
 * stampLogLine overloads use beginsWithStamp to leave empty or already stamped lines alone. The
 * layout written by formatWithOffset and the one in lineStampPattern must change together, or
 * lines would be stamped twice.
 */
#include "services/core/format_desktop_log_time.h"

namespace vexo {

namespace {

void appendPadded(QString &out, int value, int width)
{
    out += QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString formatWithOffset(const QDateTime &local, int offsetSeconds)
{
    const QDate date = local.date();
    const QTime time = local.time();
    QString out;
    // Ten characters of date, the T, eight of time and six of offset make 25, the minimum length
    // beginsWithStamp tests.
    out.reserve(25);
    appendPadded(out, date.year(), 4);
    out += QLatin1Char('-');
    appendPadded(out, date.month(), 2);
    out += QLatin1Char('-');
    appendPadded(out, date.day(), 2);
    out += QLatin1Char('T');
    appendPadded(out, time.hour(), 2);
    out += QLatin1Char(':');
    appendPadded(out, time.minute(), 2);
    out += QLatin1Char(':');
    appendPadded(out, time.second(), 2);
    // The sign is written first and the digits come from the absolute value: -12600 seconds gives
    // 3 hours and 1800 / 60 = 30 minutes, so "-03:30". Zero gives "+00:00".
    out += offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int absolute = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    appendPadded(out, absolute / 3600, 2);
    out += QLatin1Char(':');
    appendPadded(out, (absolute % 3600) / 60, 2);
    return out;
}

} // namespace

QString FormatDesktopLogTime::formatLocalIso8601(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return formatWithOffset(local, local.offsetFromUtc());
}

QString FormatDesktopLogTime::formatIso8601InZone(const QDateTime &time, const QTimeZone &zone)
{
    const QDateTime local = time.toTimeZone(zone);
    return formatWithOffset(local, local.offsetFromUtc());
}

QString FormatDesktopLogTime::linePrefix()
{
    return formatLocalIso8601(QDateTime::currentDateTime());
}

QString FormatDesktopLogTime::fileNameStamp()
{
    return fileNameStampOf(linePrefix());
}

QString FormatDesktopLogTime::fileNameStampOf(const QString &lineStamp)
{
    QString stamp = lineStamp;
    // Windows file names cannot contain colons: T09:30:05+08:00 becomes T09-30-05+08-00.
    return stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
}

const QRegularExpression &FormatDesktopLogTime::lineStampPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}[+-]\\d{2}:\\d{2}(?:\\s|$)"));
    return pattern;
}

bool FormatDesktopLogTime::beginsWithStamp(const QString &line)
{
    // Cheap shape test first: almost every line fails at its fifth character.
    if (line.size() < 25 || line.at(4) != QLatin1Char('-') || line.at(10) != QLatin1Char('T'))
        return false;
    return lineStampPattern().match(line).hasMatch();
}

QString FormatDesktopLogTime::stampLogLine(const QString &line)
{
    if (line.isEmpty() || beginsWithStamp(line))
        return line;
    return linePrefix() + QLatin1Char(' ') + line;
}

QString FormatDesktopLogTime::stampLogLine(const QString &line, const QString &stamp)
{
    if (line.isEmpty() || beginsWithStamp(line))
        return line;
    // The given stamp is used as it is; one that lineStampPattern rejects would be added again on
    // a second pass.
    return stamp + QLatin1Char(' ') + line;
}

} // namespace vexo
