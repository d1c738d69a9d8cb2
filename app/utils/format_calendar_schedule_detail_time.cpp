#include "utils/format_calendar_schedule_detail_time.h"

#include "utils/calendar_date_format.h"

namespace vexo {

namespace {

QString languageOf(const QString &tag) { return tag.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0); }

QString joined(const QString &a, const QString &b) { return a + QStringLiteral(" · ") + b; }

QString datePart(const QString &tag, const QString &language, const QDateTime &date)
{
    QString text = formatCalendarSkeleton(tag, date, QStringLiteral("EEE")) + QStringLiteral(" · ")
        + QString::number(date.toLocalTime().date().day());
    if (language == QLatin1String("zh") || language == QLatin1String("ja"))
        text += QStringLiteral(" 日");
    else if (language == QLatin1String("ko"))
        text += QStringLiteral("일");
    return text;
}

QString clock(const QString &tag, const QString &language, const QDateTime &time)
{
    return language == QLatin1String("en") ? formatCalendarSkeleton(tag, time, QStringLiteral("jm"))
                                           : formatCalendarPattern(tag, time, QStringLiteral("HH:mm"));
}

QString timeRange(const QString &tag, const QString &language, const QDateTime &start, const QDateTime &end)
{
    const QString separator = language == QLatin1String("ja") ? QStringLiteral("〜") : QStringLiteral("–");
    if (language != QLatin1String("en"))
        return clock(tag, language, start) + separator + clock(tag, language, end);
    const QString startMarker = formatCalendarPattern(tag, start, QStringLiteral("a"));
    if (startMarker == formatCalendarPattern(tag, end, QStringLiteral("a"))) {
        return formatCalendarPattern(tag, start, QStringLiteral("h:mm")) + separator
            + formatCalendarPattern(tag, end, QStringLiteral("h:mm")) + QLatin1Char(' ') + startMarker;
    }
    return formatCalendarSkeleton(tag, start, QStringLiteral("jm")) + separator
        + formatCalendarSkeleton(tag, end, QStringLiteral("jm"));
}

} // namespace

QString formatCalendarScheduleDetailTime(const S &texts, const QDateTime &start, const QDateTime &end, bool allDay,
                                         const QString &localeTag)
{
    const QString language = languageOf(localeTag);
    if (allDay)
        return joined(datePart(localeTag, language, start), texts.calendarAllDay());
    if (start.toLocalTime().date() == end.toLocalTime().date())
        return joined(datePart(localeTag, language, start), timeRange(localeTag, language, start, end));
    const QString separator = language == QLatin1String("ja") ? QStringLiteral(" 〜 ") : QStringLiteral(" – ");
    return joined(datePart(localeTag, language, start), clock(localeTag, language, start)) + separator
        + joined(datePart(localeTag, language, end), clock(localeTag, language, end));
}

} // namespace vexo
