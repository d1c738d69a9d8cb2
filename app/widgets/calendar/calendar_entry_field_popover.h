#pragma once

#include <QRect>

class QWidget;

namespace vexo {

// The box, in overlay's coordinates, that a field popover opens against: the anchor's own box, or
// a 200 x 160 box in the middle of the overlay when the anchor is missing, hidden or has no size
// (a popover must still open somewhere sensible after its row was rebuilt away).
[[nodiscard]] QRect calendarEntryPopoverPosition(const QWidget *overlay, const QWidget *anchor);

} // namespace vexo
