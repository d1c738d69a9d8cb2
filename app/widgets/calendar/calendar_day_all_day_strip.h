#pragma once

#include "models/calendar_models.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace vexo {

class CalendarAllDayEventChip;

// The all-day schedules of the day view: full-width chips one under the other, each followed
// by a gap of space.inlineTight.
class CalendarDayAllDayStrip : public QWidget
{
    Q_OBJECT

public:
    CalendarDayAllDayStrip(const QList<CalendarSchedule> &schedules,
                           std::function<void(const CalendarSchedule &)> onOpenSchedule, QWidget *parent = nullptr);

    [[nodiscard]] QList<CalendarAllDayEventChip *> chips() const { return m_chips; }

private:
    QList<CalendarAllDayEventChip *> m_chips;
};

} // namespace vexo
