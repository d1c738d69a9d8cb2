/*
 * Declares the day arithmetic and derived states that sit on top of the CalendarSchedule record.
 * The functions are free and keep no state: callers pass a schedule with a day or moment and get a
 * new value back. Days are exchanged as QDateTime at local midnight, while the busy map holds text
 * keys and converts a day to that form on lookup.
 */
#pragma once

#include "common/wire_tree.h"

#include "models/calendar_models.h"

#include <QDateTime>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vexo {

// The part of a schedule that falls inside one day.
struct CalendarScheduleDaySegment
{
    // The whole schedule with its uncut times; start and end below are the cut ones.
    CalendarSchedule schedule;
    QDateTime start;
    QDateTime end;
    // True only when the schedule begins strictly before the day's midnight.
    bool startsBeforeDay = false;
    bool endsAfterDay = false;
};

// One entry of a month cell; at least one of the two texts is filled when it comes from
// CalendarMonthDaySummary::fromJson.
struct CalendarMonthDayItem
{
    QString scheduleId;
    QString title;

    bool operator==(const CalendarMonthDayItem &) const = default;
};

struct CalendarMonthDaySummary
{
    QDateTime date; // local midnight
    // Can be larger than items.size() when the server sends a count along with a shorter list.
    qint64 totalCount = 0;
    QList<CalendarMonthDayItem> items;

    [[nodiscard]] static CalendarMonthDaySummary fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarMonthDaySummary fromJson(const json::WireValue &json);

    bool operator==(const CalendarMonthDaySummary &) const = default;
};

struct CalendarYearBusyMap
{
    QSet<QString> busyDays; // "yyyy-MM-dd" as the server sends them

    [[nodiscard]] static CalendarYearBusyMap fromJson(const QCborValue &json);
    [[nodiscard]] static CalendarYearBusyMap fromJson(const json::WireValue &json);
    [[nodiscard]] bool isBusy(const QDateTime &day) const;
};

enum class CalendarLifecycleState { active, canceled };
enum class CalendarConflictState { none, conflicting };
enum class CalendarAttendanceResponse { accepted, unanswered, declined };
enum class CalendarEventDisplayStatus { normal, unanswered, accepted, declined, conflict, canceled };

struct CalendarEventResolvedState
{
    // None when no answer was sent or its word is not recognised; displayStatus is then not
    // affected by attendance.
    std::optional<CalendarAttendanceResponse> attendance;
    CalendarEventDisplayStatus displayStatus = CalendarEventDisplayStatus::accepted;
};

[[nodiscard]] QDateTime calendarDayStart(const QDateTime &time);
// The local midnight `days` calendar days after the day of time: 23 or 25 hours on where the
// clocks change, never a fixed 86,400 s.
[[nodiscard]] QDateTime calendarDayStartAfter(const QDateTime &time, int days = 1);
// firstWeekday 1 (Monday) to 7 (Sunday).
[[nodiscard]] QDateTime calendarWeekStart(const QDateTime &time, int firstWeekday = 1);
// Seven local midnights in order, starting with the one calendarWeekStart gives.
[[nodiscard]] QList<QDateTime> calendarWeekDays(const QDateTime &time, int firstWeekday);

// None when the schedule has no length inside the day, which includes one that starts and ends at
// the same instant.
[[nodiscard]] std::optional<CalendarScheduleDaySegment> scheduleDaySegment(
    const CalendarSchedule &schedule, const QDateTime &day);
[[nodiscard]] bool scheduleOverlapsDay(const CalendarSchedule &schedule, const QDateTime &day);
[[nodiscard]] bool scheduleIsPastAt(const CalendarSchedule &schedule, const QDateTime &moment);
// The start instant counts as current, the end instant does not.
[[nodiscard]] bool scheduleIsCurrentAt(const CalendarSchedule &schedule, const QDateTime &moment);

[[nodiscard]] std::optional<CalendarAttendanceResponse> attendanceFromRsvp(const std::optional<QString> &rsvp);
[[nodiscard]] CalendarEventResolvedState resolveCalendarEventState(const CalendarSchedule &schedule);

} // namespace vexo
