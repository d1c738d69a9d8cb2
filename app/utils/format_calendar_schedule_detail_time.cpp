/*
 * Writes the time line of a schedule's detail header. The language is cut from the locale tag once
 * and then selects day suffixes, separators and clock style in the helpers. The entry function
 * picks one of four shapes, all-day or timed, within one local day or across several, and joins a
 * date part with a clock or the all-day text.
 */
#include "utils/format_calendar_schedule_detail_time.h"

#include "utils/calendar_date_format.h"

namespace vexo {

namespace {

// Accepts both tag styles: "zh_CN" and "zh-CN" each give "zh".
QString detailLanguageOf(const QString &tag) { return tag.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0); }

QString detailJoined(const QString &a, const QString &b) { return a + QStringLiteral(" · ") + b; }

QString detailDatePart(const QString &tag, const QString &language, const QDateTime &date)
{
    QString text = formatCalendarSkeleton(tag, date, QStringLiteral("EEE")) + QStringLiteral(" · ")
        + QString::number(date.toLocalTime().date().day());
    // Chinese and Japanese set a space before the day sign, Korean attaches it directly: "5 日" but
    // "5일".
    if (language == QLatin1String("zh") || language == QLatin1String("ja"))
        text += QStringLiteral(" 日");
    else if (language == QLatin1String("ko"))
        text += QStringLiteral("일");
    return text;
}

// A day of a span names its month as well once the span leaves the month, so "5 – 5" cannot
// stand for a month-long schedule.
QString detailSpanDatePart(const QString &tag, const QString &language, const QDateTime &date, const QDateTime &otherEnd)
{
    const QDate day = date.toLocalTime().date();
    const QDate other = otherEnd.toLocalTime().date();
    // The year is compared too; otherwise 5 March 2026 and 5 March 2027 would pass for one month
    // and lose their month names.
    if (day.year() == other.year() && day.month() == other.month())
        return detailDatePart(tag, language, date);
    // 31 January to 2 February names the months; 31 December to 1 January adds the years as well.
    return formatCalendarSkeleton(tag, date, day.year() == other.year() ? QStringLiteral("MMMEd") : QStringLiteral("yMMMEd"));
}

QString detailClock(const QString &tag, const QString &language, const QDateTime &time)
{
    return language == QLatin1String("en") ? formatCalendarSkeleton(tag, time, QStringLiteral("jm"))
                                           : formatCalendarPattern(tag, time, QStringLiteral("HH:mm"));
}

QString detailTimeRange(const QString &tag, const QString &language, const QDateTime &start, const QDateTime &end)
{
    const QString separator = language == QLatin1String("ja") ? QStringLiteral("〜") : QStringLiteral("–");
    if (language != QLatin1String("en"))
        return detailClock(tag, language, start) + separator + detailClock(tag, language, end);
    const QString startMarker = formatCalendarPattern(tag, start, QStringLiteral("a"));
    // When both times fall in the same half of the day the marker is written once, as in
    // 9:00–10:30 AM. From 11:30 AM to 1:00 PM the markers differ, so both times keep their own.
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
    const QString language = detailLanguageOf(localeTag);
    const QString separator = language == QLatin1String("ja") ? QStringLiteral(" 〜 ") : QStringLiteral(" – ");
    if (allDay) {
        // An all-day end is the midnight after its last day; a span of days names both ends.
        const QDateTime lastMoment = end > start ? end.addMSecs(-1) : start;
        // From 5 March 00:00 to 6 March 00:00 the last moment is 5 March 23:59:59.999, so this is
        // a single day. An end that is not after the start also collapses to the start's day.
        if (lastMoment.toLocalTime().date() == start.toLocalTime().date())
            return detailJoined(detailDatePart(localeTag, language, start), texts.calendarAllDay());
        return detailJoined(detailSpanDatePart(localeTag, language, start, lastMoment) + separator
                                + detailSpanDatePart(localeTag, language, lastMoment, start),
                            texts.calendarAllDay());
    }
    // No millisecond is taken off a timed end, so 22:00 to midnight falls on two dates and is
    // written with both ends in full.
    if (start.toLocalTime().date() == end.toLocalTime().date())
        return detailJoined(detailDatePart(localeTag, language, start), detailTimeRange(localeTag, language, start, end));
    return detailJoined(detailSpanDatePart(localeTag, language, start, end), detailClock(localeTag, language, start)) + separator
        + detailJoined(detailSpanDatePart(localeTag, language, end, start), detailClock(localeTag, language, end));
}

} // namespace vexo
