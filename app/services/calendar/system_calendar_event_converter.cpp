/*
 * Maps one server schedule event to the key and value arguments of the device calendar bridge. The
 * conversion first requires the basic part, the schedule part and two parseable times, and gives
 * up with none before building anything if one is missing. After that, optional parts only add
 * keys: an absent or unusable one leaves its key out instead of failing the event. The helpers in
 * the unnamed namespace shape the description, recurrence and availability values, and nothing is
 * kept between calls.
 */
#include "services/calendar/system_calendar_event_converter.h"

#include "common/json_date_time.h"

#include <QStringList>
#include <QVariantList>

namespace vexo {

namespace {

// Values outside 1 to 3, including 0 and negative ones, fall back to BUSY.
QString availabilityWord(qint64 availability)
{
    switch (availability) {
    case 1:
        return QStringLiteral("FREE");
    case 2:
        return QStringLiteral("TENTATIVE");
    case 3:
        return QStringLiteral("UNAVAILABLE");
    default:
        return QStringLiteral("BUSY");
    }
}

// Joins description, link and memo with one line break between them. Parts are trimmed and blank
// ones dropped, so a description of "  Standup " with the memo "room 4" and no url gives "Standup"
// and then "Memo: room 4", with no empty line.
QString eventDescription(const SysScheduleBasicInfo &basic)
{
    QStringList lines{basic.description.value_or(QString())};
    if (basic.url)
        lines.append(QStringLiteral("Link: ") + *basic.url);
    if (basic.appMemo)
        lines.append(QStringLiteral("Memo: ") + *basic.appMemo);
    QStringList kept;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(QLatin1Char('\n'));
}

// None without a frequency, in which case the caller leaves out the whole rule and the event goes
// out as a single one. A missing interval counts as 1.
std::optional<QVariantMap> recurrenceRule(const SysScheduleRecurrence &recurrence)
{
    if (!recurrence.frequency)
        return std::nullopt;
    QVariantMap rule;
    rule.insert(QStringLiteral("recurrenceFrequency"), *recurrence.frequency);
    rule.insert(QStringLiteral("interval"), recurrence.interval.value_or(1));
    if (recurrence.daysOfWeek && !recurrence.daysOfWeek->isEmpty()) {
        QVariantList days;
        for (const std::optional<qint64> &day : *recurrence.daysOfWeek) {
            // Day 7 becomes 0 and other numbers pass unchanged, so 1, 7 turns into 1, 0. Null
            // entries are skipped.
            if (day)
                days.append(*day == 7 ? qint64(0) : *day);
        }
        rule.insert(QStringLiteral("daysOfWeek"), days);
    }
    // The end value is text whose meaning depends on the type: a count for 1, a server time for 2.
    // Another type, or no value, leaves the rule without an end.
    if (const auto &end = recurrence.endCondition; end && end->value && !end->value->isEmpty()) {
        if (end->type == 1) {
            bool parsed = false;
            const qint64 count = end->value->trimmed().toLongLong(&parsed);
            // Text that is not a whole number is sent as 0, whereas an end date that does not
            // parse leaves its key out.
            rule.insert(QStringLiteral("totalOccurrences"), parsed ? count : qint64(0));
        } else if (end->type == 2) {
            if (const std::optional<QDateTime> date = json::parseServerTime(*end->value))
                rule.insert(QStringLiteral("endDate"), date->toMSecsSinceEpoch());
        }
    }
    return rule;
}

} // namespace

std::optional<QVariantMap> SystemCalendarEventConverter::toDeviceEventArgs(const SysScheduleVal &value,
                                                                           const QString &calendarId)
{
    if (!value.basicInfo || !value.scheduleInfo)
        return std::nullopt;
    const SysScheduleBasicInfo &basic = *value.basicInfo;
    const SysScheduleInfo &schedule = *value.scheduleInfo;
    const std::optional<QDateTime> start = json::parseServerTime(schedule.startTime.value_or(QString()));
    const std::optional<QDateTime> end = json::parseServerTime(schedule.endTime.value_or(QString()));
    // Both times are needed, because the start and end keys below are written unconditionally from
    // them, as milliseconds since the epoch.
    if (!start || !end)
        return std::nullopt;
    QVariantMap args;
    args.insert(QStringLiteral("calendarId"), calendarId);
    // An event without a local id goes out with no eventId key at all, not with an empty one.
    if (value.localSystemId && !value.localSystemId->isEmpty())
        args.insert(QStringLiteral("eventId"), *value.localSystemId);
    args.insert(QStringLiteral("eventTitle"), basic.title.value_or(QString()));
    args.insert(QStringLiteral("eventDescription"), eventDescription(basic));
    args.insert(QStringLiteral("eventStartDate"), start->toMSecsSinceEpoch());
    args.insert(QStringLiteral("eventEndDate"), end->toMSecsSinceEpoch());
    args.insert(QStringLiteral("eventAllDay"), schedule.isAllDay);
    if (basic.locationName && !basic.locationName->isEmpty())
        args.insert(QStringLiteral("eventLocation"), *basic.locationName);
    if (basic.url && !basic.url->isEmpty())
        args.insert(QStringLiteral("eventURL"), *basic.url);
    if (schedule.ianaTimezone && !schedule.ianaTimezone->isEmpty())
        args.insert(QStringLiteral("eventStartTimeZone"), *schedule.ianaTimezone);
    if (value.reminders) {
        QVariantList reminders;
        for (const std::optional<qint64> &minutes : *value.reminders) {
            // Null, zero and negative lead times are dropped: null, 0, 15 leaves the single entry
            // of 15 minutes. If nothing is left, the reminders key is omitted.
            if (minutes && *minutes > 0)
                reminders.append(QVariantMap{{QStringLiteral("minutes"), *minutes}});
        }
        if (!reminders.isEmpty())
            args.insert(QStringLiteral("reminders"), reminders);
    }
    if (value.recurrence) {
        if (std::optional<QVariantMap> rule = recurrenceRule(*value.recurrence))
            args.insert(QStringLiteral("recurrenceRule"), *rule);
    }
    if (value.extInfo && value.extInfo->availability)
        args.insert(QStringLiteral("availability"), availabilityWord(*value.extInfo->availability));
    return args;
}

} // namespace vexo
