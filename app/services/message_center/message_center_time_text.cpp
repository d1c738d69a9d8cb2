/*
 * Turns a message's creation time into the short text shown beside it, in local time.
 * messageCenterDayGroup sorts times into today, yesterday and earlier; both text functions build
 * on it and fall back to messageCenterDateText for earlier days. The current time is passed in, so
 * results depend only on the arguments.
 */
#include "services/message_center/message_center_time_text.h"

#include "generated/l10n.h"
#include "utils/calendar_date_format.h"

namespace vexo {

namespace {

// The Arabic catalogue glues the words for "month" and "day" after the numbers, a form no Arabic
// reader writes: the day and the month's name read as the chat's dates do.
bool writesDayInWords(const QString &localeName)
{
    return localeName.startsWith(QLatin1String("ar"));
}

} // namespace

QString messageCenterDateText(const S &s, const QString &localeName, const QDate &date, const QDate &today)
{
    if (writesDayInWords(localeName)) {
        const QString pattern =
            date.year() == today.year() ? s.chatMessageMonthDayPattern() : s.chatMessageFullDatePattern();
        return formatCalendarPattern(localeName, date.startOfDay(), pattern);
    }
    // The calendar year decides, not the distance: with today on 2 January, 31 December is two
    // days back and still shows its year.
    if (date.year() == today.year())
        return s.messageCenterMonthDay(date.month(), date.day());
    return s.messageCenterYearMonthDay(date.year(), date.month(), date.day());
}

MessageCenterDayGroup messageCenterDayGroup(const std::optional<QDateTime> &created, const QDateTime &now)
{
    if (!created)
        return MessageCenterDayGroup::earlier;
    // Counts local calendar days, not spans of 24 hours: 23:50 seen at 00:10 is 1 day back and so
    // yesterday, after only 20 minutes.
    const qint64 days = created->toLocalTime().date().daysTo(now.toLocalTime().date());
    // A time a little ahead of this clock still counts as today.
    if (days <= 0)
        return MessageCenterDayGroup::today;
    return days == 1 ? MessageCenterDayGroup::yesterday : MessageCenterDayGroup::earlier;
}

QString notificationPanelTimeText(const S &s, const QString &localeName, const std::optional<QDateTime> &created,
                                  const QDateTime &now)
{
    if (!created)
        return {};
    const QDateTime local = created->toLocalTime();
    // The elapsed time is tested before the day, so 23:50 seen at 00:10 reads as 20 minutes ago,
    // not as yesterday. Integer division gives 1 for 60 to 119 seconds and 59 for 3599; a time
    // ahead of now is negative and falls under the first case.
    const qint64 seconds = local.secsTo(now);
    if (seconds < 60)
        return s.shellJustNow();
    if (seconds < 3600)
        return s.shellMinutesAgo(seconds / 60);
    const QString hm = local.toString(QStringLiteral("HH:mm"));
    switch (messageCenterDayGroup(created, now)) {
    case MessageCenterDayGroup::today:
        return s.shellTodayTime(hm);
    case MessageCenterDayGroup::yesterday:
        return s.shellYesterdayTime(hm);
    case MessageCenterDayGroup::earlier:
        break;
    }
    return messageCenterDateText(s, localeName, local.date(), now.toLocalTime().date());
}

QString messageCenterTimeText(const S &s, const QString &localeName, const std::optional<QDateTime> &created,
                              const QDateTime &now)
{
    if (!created)
        return {};
    const QDateTime local = created->toLocalTime();
    // Today and yesterday both give the bare time, so the text alone does not tell them apart;
    // messageCenterDayGroup does.
    if (messageCenterDayGroup(created, now) != MessageCenterDayGroup::earlier)
        return local.toString(QStringLiteral("HH:mm"));
    return messageCenterDateText(s, localeName, local.date(), now.toLocalTime().date());
}

} // namespace vexo
