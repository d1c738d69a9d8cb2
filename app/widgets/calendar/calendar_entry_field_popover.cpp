#include "widgets/calendar/calendar_entry_field_popover.h"

#include <QWidget>

namespace vexo {

QRect calendarEntryPopoverPosition(const QWidget *overlay, const QWidget *anchor)
{
    if (!overlay)
        return {};
    if (!anchor || !anchor->isVisibleTo(overlay) || anchor->width() <= 0 || anchor->height() <= 0 ||
        !overlay->isAncestorOf(anchor))
        return QRect(overlay->width() / 2 - 100, overlay->height() / 2 - 80, 200, 160);
    return QRect(anchor->mapTo(overlay, QPoint(0, 0)), anchor->size());
}

} // namespace vexo
