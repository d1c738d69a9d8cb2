/*
 * Maps the entry form's option identifiers, schedule facts and file sizes to display text. Most
 * labels end in localizeEntryOptionLabel(), one flat table for the identifiers of all option
 * groups. The repeat and reminder labels first turn the form's enum value into its identifier and
 * then use that table, except for kept values, which have texts of their own. Durations go through
 * calendarSportDurationLabel(), so the table and direct callers word them alike.
 */
#include "utils/calendar_entry_option_label.h"

#include "generated/l10n.h"

namespace vexo {

// Matching is exact and case-sensitive, and the first match wins. An identifier must therefore
// mean the same thing in every group that uses it.
QString localizeEntryOptionLabel(const S &s, const QString &id)
{
    if (id == QLatin1String("regular"))
        return s.calendarTypeRegular();
    if (id == QLatin1String("meeting"))
        return s.calendarTypeMeeting();
    if (id == QLatin1String("exercise"))
        return s.calendarTypeExercise();
    if (id == QLatin1String("flight"))
        return s.calendarTypeFlight();
    if (id == QLatin1String("train"))
        return s.calendarTypeTrain();
    if (id == QLatin1String("none"))
        return s.calendarHrNone();
    if (id == QLatin1String("warm-up"))
        return s.calendarHrWarmUp();
    if (id == QLatin1String("fat-burn"))
        return s.calendarHrFatBurn();
    if (id == QLatin1String("aerobic"))
        return s.calendarHrAerobic();
    if (id == QLatin1String("anaerobic"))
        return s.calendarHrAnaerobic();
    if (id == QLatin1String("daily"))
        return s.calendarRepeatDaily();
    if (id == QLatin1String("weekly"))
        return s.calendarRepeatWeekly();
    if (id == QLatin1String("monthly"))
        return s.calendarRepeatMonthly();
    if (id == QLatin1String("yearly"))
        return s.calendarRepeatYearly();
    if (id == QLatin1String("at-start"))
        return s.calendarReminderAtStart();
    // Built once, on the first call that gets this far. The count is passed to the message, so
    // "fifteen-minutes" gives the minutes-before text with 15.
    static const QList<std::pair<QString, int>> minutes{{QStringLiteral("five-minutes"), 5},
                                                        {QStringLiteral("ten-minutes"), 10},
                                                        {QStringLiteral("fifteen-minutes"), 15},
                                                        {QStringLiteral("thirty-minutes"), 30}};
    for (const auto &[key, count] : minutes)
        if (id == key)
            return s.calendarRemindMinutesBefore(count);
    if (id == QLatin1String("one-hour"))
        return s.calendarRemindHoursBefore(1);
    if (id == QLatin1String("two-hours"))
        return s.calendarRemindHoursBefore(2);
    // Only the listed numerals count as durations. Another number, such as "100", falls through to
    // the end and is shown as it stands.
    if (id == QLatin1String("30") || id == QLatin1String("45"))
        return s.calendarDurationMinutes(id.toInt());
    if (id == QLatin1String("60") || id == QLatin1String("90") || id == QLatin1String("120") ||
        id == QLatin1String("180"))
        return calendarSportDurationLabel(s, id.toInt());
    return id;
}

QString calendarScheduleFactLabel(const S &s, CalendarScheduleFact fact)
{
    switch (fact) {
    case CalendarScheduleFact::exerciseDuration: return s.calendarExerciseDuration();
    case CalendarScheduleFact::heartRateZone: return s.calendarHeartRateZone();
    case CalendarScheduleFact::cinema: return s.calendarCinemaInfo();
    case CalendarScheduleFact::flightNumber: return s.calendarFlightNumber();
    case CalendarScheduleFact::trainNumber: return s.calendarTrainNumber();
    case CalendarScheduleFact::departureStation: return s.calendarDepartureStation();
    case CalendarScheduleFact::arrivalStation: return s.calendarArrivalStation();
    case CalendarScheduleFact::seat: return s.calendarSeatNumber();
    case CalendarScheduleFact::boardingGate: return s.calendarBoardingGate();
    case CalendarScheduleFact::ticketGate: return s.calendarTicketGate();
    }
    // Reached only by a value outside the listed facts. With no default case above, compilers can
    // warn when a new fact lacks a label.
    return {};
}

QString calendarSportDurationLabel(const S &s, int minutes)
{
    if (minutes < 60)
        return s.calendarDurationMinutes(minutes);
    // Must come before the general split, which would word 90 as 1 hour 30 minutes instead of 1.5
    // hours.
    if (minutes == 90)
        return s.calendarDurationHours(1.5);
    if (minutes % 60 == 0)
        return s.calendarDurationHours(minutes / 60);
    // Whole hours have returned by now, so both parts are above zero: 100 minutes gives 1 and 40.
    return s.calendarDurationHoursMinutes(minutes / 60, minutes % 60);
}

QString calendarHeartRateLabel(const S &s, const QString &zone)
{
    return localizeEntryOptionLabel(s, calendarEntryHeartRateIdentifier(zone));
}

QString calendarEntryRepeatLabel(const S &s, const CalendarEntryForm &form)
{
    // A kept rule gets a generic text instead of a table lookup.
    if (form.repeatOption() != CalendarEntryRepeat::kept)
        return localizeEntryOptionLabel(s, calendarEntryOptionIdentifier(calendarEntryRepeatOptions(), form.repeatOption()));
    return s.calendarRepeatGeneric();
}

QString calendarEntryReminderLabel(const S &s, const CalendarEntryForm &form)
{
    if (form.reminderOption() != CalendarEntryReminder::kept)
        return localizeEntryOptionLabel(s,
                                        calendarEntryOptionIdentifier(calendarEntryReminderOptions(), form.reminderOption()));
    // The kept reminder's number is used unconverted. Only a unit of exactly "H" selects the hours
    // text; other units take the minutes text.
    const CalendarEntryDraft &base = form.base();
    return base.remindUnit == QLatin1String("H") ? s.calendarRemindHoursBefore(base.remindTime)
                                                  : s.calendarRemindMinutesBefore(base.remindTime);
}

QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // Steps are of 1024: 1023 bytes shows "1023 B", 1024 shows "1.0 KB" and 1572864 shows "1.5
    // MB". QString::number writes a point as decimal sign in every locale.
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

} // namespace vexo
