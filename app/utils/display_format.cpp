/*
 * Holds small, stateless rules that turn stored or received values into what is shown: avatar
 * addresses, durations, segment times, titles and validation messages. Segment texts are parsed to
 * milliseconds and then formatted from that number, so differently written inputs come out in one
 * form. Wording comes from the catalogue object passed in.
 */
#include "utils/display_format.h"

#include <QStringList>

#include <algorithm>

namespace vexo {

bool isUserUploadedAvatarUrl(const QString &address)
{
    // Both markers must be present, in any letter case; the lower-cased copy serves only this
    // test.
    const QString lower = address.trimmed().toLower();
    return lower.contains(QLatin1String("quarnasst/")) && lower.contains(QLatin1String("avatar"));
}

QString normalizeProfileAvatarUrl(const QString &address)
{
    QString out = address.trimmed();
    if (out.isEmpty())
        return out;
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Case-sensitive on purpose: only the plain lower-case prefix is rewritten.
    if (out.startsWith(QLatin1String("http://")))
        out = QLatin1String("https://") + out.mid(7);
    return out;
}

QString resolveProfileAvatarUrl(const QString &primary, const QString &fallback)
{
    // The primary address is taken whatever it points to, while the fallback counts only if it
    // looks like an uploaded avatar. Otherwise the result is empty.
    const QString first = primary.trimmed();
    if (!first.isEmpty())
        return normalizeProfileAvatarUrl(first);
    const QString second = fallback.trimmed();
    if (!second.isEmpty() && isUserUploadedAvatarUrl(second))
        return normalizeProfileAvatarUrl(second);
    return {};
}

QString formatArchiveDuration(const S &s, qint64 milliseconds)
{
    // Part seconds are dropped, not rounded: 1999 ms counts as 1 second.
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    // From one hour up the seconds are left out, so 3725000 ms reads as 1 hour 2 minutes. Zero
    // falls to the seconds text below.
    if (hours > 0)
        return minutes > 0 ? s.archiveDurationHoursMinutes(hours, minutes) : s.archiveDurationHours(hours);
    if (minutes == 0)
        return s.archiveDurationSeconds(rest);
    return rest != 0 ? s.archiveDurationMinutesSeconds(minutes, rest) : s.archiveDurationMinutes(minutes);
}

QString formatArchiveDurationSec(const S &s, qint64 seconds)
{
    return formatArchiveDuration(s, seconds * 1000);
}

namespace {
// One unreadable part counts as zero without spoiling the others: "x:05" still gives 5 seconds.
qint64 intOrZero(const QString &part)
{
    bool ok = false;
    const qint64 value = part.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}
} // namespace

qint64 parseSegmentStartMs(const QString &text)
{
    // split() keeps empty parts, so even an empty text yields one part and parts[0] exists.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    qint64 total = 0;
    if (parts.size() == 1) {
        if (parts[0].isEmpty())
            return 0;
        total = intOrZero(parts[0]);
    } else if (parts.size() == 2) {
        total = intOrZero(parts[0]) * 60 + intOrZero(parts[1]);
    } else {
        // Counts from the end, so with more than three parts the leading ones are ignored:
        // "9:1:02:03" reads as 1:02:03.
        const qsizetype n = parts.size();
        total = intOrZero(parts[n - 3]) * 3600 + intOrZero(parts[n - 2]) * 60 + intOrZero(parts[n - 1]);
    }
    return total < 0 ? 0 : total * 1000;
}

QString formatSegmentStartTime(const QString &text)
{
    // Parts are not limited to 59 when parsed, and the total is split afresh here: "1:75" is 135
    // seconds and shows as "02:15". Hours appear only from 1 up, so "3725" shows as "01:02:05".
    const qint64 total = parseSegmentStartMs(text) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (hours < 1)
        return two(minutes) + QLatin1Char(':') + two(seconds);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

QString meetingDisplayTitle(const S &s, const QString &title)
{
    // The trimmed title is also the one shown, so a title of blanks gets the untitled text.
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? s.calendarUntitledMeeting() : trimmed;
}

QString calendarScheduleDisplayTitle(const S &s, const QString &title)
{
    // Not trimmed: a title of blanks is shown as written.
    return title.isEmpty() ? s.calendarUntitledSchedule() : title;
}

std::optional<QString> calendarEntryValidationMessage(const S &s, const std::optional<CalendarEntryValidationError> &error)
{
    if (!error)
        return std::nullopt;
    switch (*error) {
    case CalendarEntryValidationError::titleRequired:
        return s.calendarTitleRequired();
    case CalendarEntryValidationError::startTimeRequired:
        return s.calendarStartTimeRequired();
    case CalendarEntryValidationError::invalidRange:
        return s.calendarInvalidRange();
    }
    return std::nullopt;
}

} // namespace vexo
