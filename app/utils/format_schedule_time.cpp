/*
 * Builds the chat card's time text by naming each day relative to today and adding a clock. The
 * start of the current day is worked out once from now and passed down, so both ends are measured
 * against the same today.
 */
#include "utils/format_schedule_time.h"

#include "models/calendar_event_state.h"
#include "utils/calendar_date_format.h"

namespace vexo {

namespace {

QString chatCardDayWord(const S &texts, const QString &tag, const QDateTime &date, const QDateTime &today)
{
    // Calendar days: elapsed time over a 23-hour day would call tomorrow today.
    const qint64 days = today.toLocalTime().date().daysTo(calendarDayStart(date).date());
    if (days == 0)
        return texts.chatScheduleToday();
    if (days == 1)
        return texts.chatScheduleTomorrow();
    if (days == -1)
        return texts.chatScheduleYesterday();
    // Reached from two days away in either direction, where no relative word applies.
    return formatCalendarSkeleton(tag, date, QStringLiteral("MMMEd"));
}

QString chatCardClock(const QString &tag, const QDateTime &time) { return formatCalendarSkeleton(tag, time, QStringLiteral("Hm")); }

QString chatCardLabel(const S &texts, const QString &tag, const QDateTime &date, const QDateTime &today)
{
    return chatCardDayWord(texts, tag, date, today) + QLatin1Char(' ') + chatCardClock(tag, date);
}

} // namespace

QString formatScheduleTimeRange(const S &texts, const std::optional<QDateTime> &start,
                                const std::optional<QDateTime> &end, const QString &localeTag, const QDateTime &now)
{
    if (!start)
        return {};
    const QDateTime today = calendarDayStart(now);
    const QString startLabel = chatCardLabel(texts, localeTag, *start, today);
    if (!end)
        return startLabel;
    // An end on the start's local day shows its clock alone; otherwise it gets its own day word,
    // as in "Today 23:00 - Tomorrow 01:00".
    const bool sameDay = start->toLocalTime().date() == end->toLocalTime().date();
    return startLabel + QStringLiteral(" - ") + (sameDay ? chatCardClock(localeTag, *end) : chatCardLabel(texts, localeTag, *end, today));
}

} // namespace vexo
