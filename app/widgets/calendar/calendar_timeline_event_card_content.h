#pragma once

#include "services/calendar/calendar_timeline_layout.h"
#include "widgets/calendar/calendar_event_card_style.h"

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace vexo {

// The text of a timed block: the title row, then the meta, attendees and description lines as
// far as the card layout and the available height allow. Painted, never measured for placement.
struct CalendarTimelineEventCardContent
{
    CalendarEventCardStyle style;
    QString title;
    QString timeText;
    QString locationLine;
    QString attendeesLine;
    QString description;
    CalendarTimelineCardLayout layout = CalendarTimelineCardLayout::short_;
    double availableHeight = 0;
    bool compact = false;
    bool current = false;
    bool showStatusLabel = true;

    // The time text and the location line, the non-empty ones joined by " · ".
    [[nodiscard]] QString metaLine() const;
    [[nodiscard]] CalendarTimelineCardLines visibleLines() const;
    // Whether the status label follows the title.
    [[nodiscard]] bool showsStatusLabel() const;

    // Paints inside rect (its margins already taken) with context's theme and direction.
    void paint(QPainter &painter, const QRectF &rect, const QWidget *context) const;
};

// The diagonal stripes of a schedule that waits for an answer: 4-pixel strokes at 45 degrees,
// 8 apart, in the accent at alpha 0.12. Painted under the content.
struct CalendarUnansweredPattern
{
    static void paint(QPainter &painter, const QRectF &box, const VexoColor &accent);
};

// A horizontal dashed rule: dashes and gaps of `dash` pixels from the rule's start, the last dash
// cut at its end.
struct CalendarDashedHourLine
{
    static void paint(QPainter &painter, double x, double y, double width, const VexoColor &color, double dash);
};

} // namespace vexo
