#pragma once

#include "models/calendar_entry_draft.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

// Where a composer popover of size opens for an anchor box (both in window coordinates): under
// the anchor 8 px down, above it when it would pass the window's bottom, held 8 px inside the
// window. Lists line up with the anchor's right edge, the time and date popovers with its left.
[[nodiscard]] QPoint calendarComposerPopoverPosition(const QRect &anchor, QSize popover, QSize window, bool alignRight);

struct CalendarComposerOption
{
    QVariant value;
    QString label;
    // Names the option's row "<row key>-<identifier>"; rows without one are named by their place.
    QString identifier;
};

// A single-choice list under anchor; the chosen value, none for a click outside. The layer is
// named key for tests and tools; its rows are named after rowKey, or after key when it is empty.
QCoro::Task<std::optional<QVariant>> showComposerSingleSelectPopover(QWidget *anchor,
                                                                      QList<CalendarComposerOption> options,
                                                                      QVariant selected, QString semanticLabel,
                                                                      QString key, QString rowKey = {});
// The 48 half hours of the day; a selected time off that grid marks none.
QCoro::Task<std::optional<QTime>> showComposerTimePopover(QWidget *anchor, QTime selected, QString key);
// The meeting notes a schedule links to: a checkbox row per offered reference, at most ten
// ticked; the new list in the offered order, none for a click outside.
QCoro::Task<std::optional<QList<CalendarMeetingReference>>> showCalendarMeetingReferencePopover(
    QWidget *anchor, QList<CalendarMeetingReference> offered, QList<CalendarMeetingReference> linked, QString key);
// A compact month from firstWeekday (1 Monday, 7 Sunday) with a Today button; its period button
// swaps the days for the year's twelve months and back.
QCoro::Task<std::optional<QDate>> showComposerDatePopover(QWidget *anchor, QDate selected, QString key,
                                                          QDate today, int firstWeekday);

} // namespace vexo
