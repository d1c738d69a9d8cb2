#pragma once

#include "models/calendar_models.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace vexo {

// The head of a schedule's detail: its title and the labelled time, room and attendee rows.
class CalendarEntryScheduleDetailHeader : public QWidget
{
    Q_OBJECT

public:
    CalendarEntryScheduleDetailHeader(const CalendarSchedule &schedule, const QString &timeText, QWidget *parent = nullptr);
};

// The room row's text: the place's name or address, else the plain location text, else the
// schedule's auxiliary info; empty when none of them says anything.
[[nodiscard]] QString calendarScheduleDetailLocationText(const CalendarSchedule &schedule);

// The attendee row's text, or none when the row is left out: the attendees joined by "、" when
// there are any, else the trimmed participant text.
[[nodiscard]] std::optional<QString> calendarScheduleDetailAttendeesText(const CalendarSchedule &schedule);

} // namespace vexo
