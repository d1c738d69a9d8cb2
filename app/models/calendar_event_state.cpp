/*
 * Computes local day and week boundaries, cuts schedules down to the part inside one day, and
 * reduces server fields to busy days and display states. Boundaries are built from a local QDate
 * at 00:00, so the week and segment functions build on calendarDayStart and agree on where a day
 * begins. scheduleOverlapsDay only asks whether scheduleDaySegment leaves anything, which keeps
 * the two answers consistent. Each JSON reader is one template behind two fromJson overloads, so
 * both input forms follow the same rules.
 */
#include "models/calendar_event_state.h"

#include "common/json_calendar_coercion.h"
#include "common/json_date_time.h"
#include "common/json_read.h"

namespace vexo {

using namespace json::calendar;

// The conversion to local time comes before the date is taken. In a zone two hours ahead of UTC,
// 23:30 UTC on the 4th is 01:30 on the 5th, so the result is midnight of the 5th.
QDateTime calendarDayStart(const QDateTime &time)
{
    return QDateTime(time.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

QDateTime calendarDayStartAfter(const QDateTime &time, int days)
{
    return QDateTime(time.toLocalTime().date().addDays(days), QTime(0, 0), Qt::LocalTime);
}

QDateTime calendarWeekStart(const QDateTime &time, int firstWeekday)
{
    const QDate day = calendarDayStart(time).date();
    // Days since the last firstWeekday, 0 to 6. For a Wednesday (3) and a Sunday start (7) it is
    // (3 + 7 - 7) % 7 = 3; for a Monday start (1) it is 9 % 7 = 2. Adding 7 keeps the left side of
    // % from going negative.
    const int shift = (day.dayOfWeek() + 7 - firstWeekday) % 7;
    // Calendar days: stepping back in 24-hour steps over a daylight-saving change lands an hour
    // off midnight, on the day before when the clocks went forward.
    return QDateTime(day.addDays(-shift), QTime(0, 0), Qt::LocalTime);
}

QList<QDateTime> calendarWeekDays(const QDateTime &time, int firstWeekday)
{
    const QDate first = calendarWeekStart(time, firstWeekday).date();
    QList<QDateTime> days;
    // Each day's own midnight: in 24-hour steps a week with a 25-hour day shows that day twice.
    for (int i = 0; i < 7; ++i)
        days.append(QDateTime(first.addDays(i), QTime(0, 0), Qt::LocalTime));
    return days;
}

std::optional<CalendarScheduleDaySegment> scheduleDaySegment(const CalendarSchedule &schedule, const QDateTime &day)
{
    const QDateTime dayStart = calendarDayStart(day);
    // The next day's own midnight: 24 hours on would cut a 25-hour day's last hour off every day
    // and give a 23-hour day the next day's first hour as well.
    const QDateTime dayEnd = calendarDayStartAfter(dayStart);
    // Both comparisons are strict, so the day is a half-open range: a schedule that ends exactly
    // at midnight does not reach into the day that begins there.
    if (!(schedule.startTime < dayEnd && schedule.endTime > dayStart))
        return std::nullopt;
    const QDateTime start = std::max(schedule.startTime, dayStart);
    const QDateTime end = std::min(schedule.endTime, dayEnd);
    // A schedule whose start equals its end passes the test above when it lies inside the day, for
    // example 10:00 to 10:00. It has no length to show and gives no segment.
    if (!(end > start))
        return std::nullopt;
    // The flags compare the uncut times with the day. From 22:00 to 02:00 the first day gets 22:00
    // to 24:00 with endsAfterDay, the second 00:00 to 02:00 with startsBeforeDay. An end exactly
    // on the next midnight sets no flag.
    return CalendarScheduleDaySegment { schedule, start, end, schedule.startTime < dayStart, schedule.endTime > dayEnd };
}

bool scheduleOverlapsDay(const CalendarSchedule &schedule, const QDateTime &day)
{
    return scheduleDaySegment(schedule, day).has_value();
}

// At the exact end time a schedule is neither past here nor current in scheduleIsCurrentAt, since
// both comparisons exclude that instant.
bool scheduleIsPastAt(const CalendarSchedule &schedule, const QDateTime &moment)
{
    return schedule.endTime < moment;
}

bool scheduleIsCurrentAt(const CalendarSchedule &schedule, const QDateTime &moment)
{
    return !(schedule.startTime > moment) && moment < schedule.endTime;
}

namespace {

CalendarMonthDaySummary readMonthDaySummary(const auto &json)
{
    CalendarMonthDaySummary summary;
    const auto date = json::parseIsoDateFields(asString(json.value(QLatin1String("date"))));
    // A date that cannot be parsed becomes the local midnight of the epoch's day, so the field
    // still holds a day start. West of Greenwich that day is 31 December 1969.
    summary.date = date ? QDateTime(*date, QTime(0, 0), Qt::LocalTime)
                        : calendarDayStart(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime));
    for (const auto &element : json::arrayOrEmpty(json.value(QLatin1String("items")))) {
        const auto object = asMap(element);
        if (!object)
            continue;
        CalendarMonthDayItem item { asString(object->value(QLatin1String("scheduleId"))),
            asString(object->value(QLatin1String("title"))) };
        // Either text is enough to keep an item; only one with both empty is dropped.
        if (!item.scheduleId.isEmpty() || !item.title.isEmpty())
            summary.items.append(item);
    }
    // Read after the items because their kept number is the fallback. A count that was sent is
    // taken as it stands and can exceed the list.
    summary.totalCount = asInt(json.value(QLatin1String("totalCount")), summary.items.size());
    return summary;
}

CalendarYearBusyMap readYearBusyMap(const auto &json)
{
    CalendarYearBusyMap map;
    json::visitFields(json::objectOrEmpty(json), [&](const QString &key, const auto &value) {
        // Only days with a true value are stored, so a day sent as false and a day not sent look
        // the same to isBusy.
        if (asBool(value))
            map.busyDays.insert(key);
        return true;
    });
    return map;
}

} // namespace

CalendarMonthDaySummary CalendarMonthDaySummary::fromJson(const QCborMap &json)
{
    return readMonthDaySummary(json);
}

CalendarMonthDaySummary CalendarMonthDaySummary::fromJson(const json::WireValue &json)
{
    return readMonthDaySummary(json);
}

CalendarYearBusyMap CalendarYearBusyMap::fromJson(const QCborValue &json)
{
    return readYearBusyMap(json);
}

CalendarYearBusyMap CalendarYearBusyMap::fromJson(const json::WireValue &json)
{
    return readYearBusyMap(json);
}

bool CalendarYearBusyMap::isBusy(const QDateTime &day) const
{
    const QDate date = day.toLocalTime().date();
    // The padding has to match the stored keys character for character: 7 March 2025 must give
    // 2025-03-07, as the set is searched by exact text.
    const QString key = QStringLiteral("%1-%2-%3")
                            .arg(date.year(), 4, 10, QLatin1Char('0'))
                            .arg(date.month(), 2, 10, QLatin1Char('0'))
                            .arg(date.day(), 2, 10, QLatin1Char('0'));
    return busyDays.contains(key);
}

// Case and surrounding spaces are ignored, so " Accepted " counts as accepted. A missing answer
// and an unknown word both give none, while tentative counts as unanswered.
std::optional<CalendarAttendanceResponse> attendanceFromRsvp(const std::optional<QString> &rsvp)
{
    if (!rsvp)
        return std::nullopt;
    const QString word = rsvp->trimmed().toLower();
    static const QStringList unanswered { QStringLiteral("needs_action"), QStringLiteral("tentative"),
        QStringLiteral("unanswered"), QStringLiteral("pending"), QStringLiteral("not_responded") };
    static const QStringList accepted { QStringLiteral("accepted"), QStringLiteral("yes"), QStringLiteral("going") };
    static const QStringList declined { QStringLiteral("declined"), QStringLiteral("rejected"), QStringLiteral("refuse") };
    if (unanswered.contains(word))
        return CalendarAttendanceResponse::unanswered;
    if (accepted.contains(word))
        return CalendarAttendanceResponse::accepted;
    if (declined.contains(word))
        return CalendarAttendanceResponse::declined;
    return std::nullopt;
}

CalendarEventResolvedState resolveCalendarEventState(const CalendarSchedule &schedule)
{
    CalendarEventResolvedState state;
    state.attendance = attendanceFromRsvp(schedule.rsvpStatus);
    // The order sets the priority: cancellation hides a conflict, and a conflict hides the answer.
    // A declined schedule with tag 2 therefore displays as conflict, though attendance still says
    // declined. Without a recognised answer the display falls through to accepted.
    if (schedule.status == 3)
        state.displayStatus = CalendarEventDisplayStatus::canceled;
    else if (schedule.hasConflict || schedule.tag == 2)
        state.displayStatus = CalendarEventDisplayStatus::conflict;
    else if (state.attendance == CalendarAttendanceResponse::declined)
        state.displayStatus = CalendarEventDisplayStatus::declined;
    else if (state.attendance == CalendarAttendanceResponse::unanswered)
        state.displayStatus = CalendarEventDisplayStatus::unanswered;
    else
        state.displayStatus = CalendarEventDisplayStatus::accepted;
    return state;
}

} // namespace vexo
