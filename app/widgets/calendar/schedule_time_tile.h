#pragma once

#include "widgets/calendar/calendar_widget_support.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace vexo {

// The entry form's time card: the start and the end with their days, or, after a refused save,
// why the range was refused. The whole card opens the time popover, anchored at the card.
class ScheduleTimeTile : public CalendarTapArea
{
    Q_OBJECT

public:
    struct Inputs
    {
        QDateTime start;
        QDateTime end;
        bool isAllDay = false;
        std::optional<QString> errorText;
        // The day the date labels count from (today, tomorrow, …).
        QDate today;
        std::function<void(QWidget *anchor)> onPressed;
    };

    ScheduleTimeTile(const QString &key, Inputs inputs, QWidget *parent = nullptr);

    // A time of day as the calendar's rows write it: 24-hour "HH:mm".
    [[nodiscard]] static QString formatTime(const QDateTime &at);
};

} // namespace vexo
