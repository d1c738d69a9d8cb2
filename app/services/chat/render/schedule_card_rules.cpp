/*
 * Decides how a schedule card is labelled and how its times read. The status selects the wording
 * group, and the row count together with the status selects the button layout. The time range
 * turns start, end and now into one zone first, then names each day relative to today.
 */
#include "services/chat/render/schedule_card_rules.h"

namespace vexo {

namespace {

QString scheduleDayWord(const ChatScheduleDayWords &words, const QDate &day, const QDate &today, const QLocale &locale)
{
    // Positive when day lies after today, so 1 is tomorrow and -1 yesterday.
    const qint64 offset = today.daysTo(day);
    if (offset == 0)
        return words.today;
    if (offset == 1)
        return words.tomorrow;
    if (offset == -1)
        return words.yesterday;
    // The locale's abbreviated month, day and weekday.
    if (locale.language() == QLocale::Chinese)
        return locale.toString(day, QStringLiteral("M月d日ddd"));
    // Neither date pattern holds a year, so the same day of another year differs only by its
    // weekday.
    return locale.toString(day, QStringLiteral("ddd, MMM d"));
}

} // namespace

ChatScheduleCardGroup chatScheduleCardGroup(ChatScheduleCardStatus status)
{
    switch (status) {
    case ChatScheduleCardStatus::pendingUpdate:
    case ChatScheduleCardStatus::updated:
        return ChatScheduleCardGroup::modify;
    case ChatScheduleCardStatus::pendingDelete:
        return ChatScheduleCardGroup::remove;
    case ChatScheduleCardStatus::query:
        return ChatScheduleCardGroup::query;
    case ChatScheduleCardStatus::notCreated:
    case ChatScheduleCardStatus::created:
    case ChatScheduleCardStatus::completed:
        break;
    }
    // Statuses that break out of the switch, and values it does not list, count as create.
    return ChatScheduleCardGroup::create;
}

bool chatScheduleCardIsMultiRow(const ChatScheduleCardData &data)
{
    return data.items.size() >= 2 && data.status != ChatScheduleCardStatus::query;
}

QString formatScheduleTimeRange(const ChatScheduleDayWords &words, std::optional<QDateTime> start,
                                std::optional<QDateTime> end, const QDateTime &now, const QLocale &locale,
                                const QTimeZone &zone)
{
    if (!start)
        return {};
    // The date must be taken after the conversion: 23:30 UTC is already 07:30 of the next day in a
    // UTC+8 zone.
    const QDateTime from = start->toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    const QString clock = QStringLiteral("HH:mm");
    QString text = scheduleDayWord(words, from.date(), today, locale) + u' ' + locale.toString(from.time(), clock);
    if (!end)
        return text;
    const QDateTime to = end->toTimeZone(zone);
    text += QStringLiteral(" - ");
    // An end on the start's day shows its clock alone; otherwise its day word is added, as in
    // today's word 23:00 - tomorrow's word 01:00.
    if (to.date() == from.date())
        return text + locale.toString(to.time(), clock);
    return text + scheduleDayWord(words, to.date(), today, locale) + u' ' + locale.toString(to.time(), clock);
}

} // namespace vexo
