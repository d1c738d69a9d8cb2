#pragma once

#include "models/calendar_entry_form.h"
#include "models/calendar_models.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexo {

// The box, in overlay's coordinates, that a field popover opens against: the anchor's own box, or
// a 200 x 160 box in the middle of the overlay when the anchor is missing, hidden or has no size
// (a popover must still open somewhere sensible after its row was rebuilt away).
[[nodiscard]] QRect calendarEntryPopoverPosition(const QWidget *overlay, const QWidget *anchor);

// Where a field card of size card opens in a window of size window: its left edge on the
// anchor's, 6 px under the anchor, above it when it would pass 8 px from the bottom, and always
// 8 px inside the window.
[[nodiscard]] QPoint calendarEntryCardPosition(const QRect &anchor, QSize card, QSize window);

// The schedule's start and end on one card: a row per date and, unless all day, per time, each
// through our own pickers (dates from 2020-01-01 to 2100-01-01); Done is off while the end is not
// after the start. None for a click outside.
QCoro::Task<std::optional<CalendarEntryTimeChoice>> showCalendarEntryTimePopover(QWidget *anchor, QDateTime start,
                                                                                 QDateTime end, bool isAllDay,
                                                                                 QDate today, int firstWeekday);

// Place name and address, with the first four recent places to fill both from. Typing keeps the
// coordinates: those given, or the last recent place's. None for a click outside.
QCoro::Task<std::optional<CalendarLocationInfo>> showCalendarEntryLocationPopover(QWidget *anchor,
                                                                                  CalendarLocationInfo current,
                                                                                  QList<CalendarLocationInfo> recent);

struct CalendarEntryPopoverOption
{
    QString identifier;
    QString label;
    QVariant value;
};

// A single-choice list whose rows are named "<prefix>-<identifier>"; the chosen value.
QCoro::Task<std::optional<QVariant>> showCalendarEntryOptionPopover(QWidget *anchor, QString prefix,
                                                                    QList<CalendarEntryPopoverOption> options,
                                                                    QVariant selected, QString semanticLabel);

} // namespace vexo
