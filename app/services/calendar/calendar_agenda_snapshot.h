#pragma once

#include "services/calendar/calendar_service.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// The cached agenda of one view request: the four fields of a CalendarAgendaResult, so a failed
// fetch is a snapshot too (only errorMessage set).
struct CalendarAgendaSnapshot
{
    std::optional<CalendarAgenda> agenda;
    std::optional<QList<CalendarMonthDaySummary>> monthDays;
    std::optional<CalendarYearBusyMap> yearBusy;
    std::optional<QString> errorMessage;

    [[nodiscard]] static CalendarAgendaSnapshot fromResult(const CalendarAgendaResult &result);
    // The payload of the disk copy: "agenda", "monthDays", "yearBusy", "errorMessage", each only
    // when set. Schedules keep their display fields only (no type data, attachments, attendees).
    [[nodiscard]] QCborMap toJson() const;
    // Agenda through CalendarAgenda::fromJson (sorted again, all-day entries moved), month days
    // skipping non-objects, a blank error as none.
    [[nodiscard]] static CalendarAgendaSnapshot fromJson(const QCborMap &json);
};

// False when first is none or the error texts differ; else the deep equality of the JSON forms.
[[nodiscard]] bool calendarAgendaSnapshotEquals(const std::optional<CalendarAgendaSnapshot> &first,
                                                const CalendarAgendaSnapshot &second);

// Each gives the value without the schedule (by scheduleId), or none when nothing was removed.
[[nodiscard]] std::optional<CalendarAgenda> calendarAgendaRemovingSchedule(const CalendarAgenda &agenda,
                                                                          const QString &scheduleId);
// A summary that loses an item counts one less (never below zero).
[[nodiscard]] std::optional<QList<CalendarMonthDaySummary>> calendarMonthDaysRemovingSchedule(
    const QList<CalendarMonthDaySummary> &monthDays, const QString &scheduleId);
[[nodiscard]] std::optional<CalendarAgendaSnapshot> calendarAgendaSnapshotRemovingSchedule(
    const CalendarAgendaSnapshot &snapshot, const QString &scheduleId);

} // namespace vexo
