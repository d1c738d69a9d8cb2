/*
 * Builds local times, schedules and one-day segments from a few arguments, leaving the schedule
 * fields it does not set at their defaults.
 */
#pragma once

#include "models/calendar_event_state.h"
#include "models/calendar_models.h"

#include <QDateTime>

namespace vexo::test {

// Local wall-clock times of 16 December 2026 (a Wednesday) unless another day is given.
inline QDateTime at(int hour, int minute = 0, int day = 16, int month = 12, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

inline QDateTime dayOf(int day, int month = 12, int year = 2026)
{
    // Midnight at the start of the day: dayOf(20) is 20 December 2026, 00:00.
    return at(0, 0, day, month, year);
}

inline CalendarSchedule schedule(const QString &id, const QDateTime &start, const QDateTime &end,
                                 const QString &title = {})
{
    CalendarSchedule s;
    s.scheduleId = id;
    // Only a null title falls back to the id; an empty one that is not null stays empty.
    s.title = title.isNull() ? id : title;
    s.startTime = start;
    s.endTime = end;
    return s;
}

inline CalendarScheduleDaySegment segment(const QString &id, const QDateTime &start, const QDateTime &end)
{
    return {schedule(id, start, end), start, end, false, false};
}

} // namespace vexo::test
