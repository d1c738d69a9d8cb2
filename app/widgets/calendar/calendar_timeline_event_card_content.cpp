/*
 * Lays out and paints the text of a schedule card, plus two line patterns used by the calendar
 * grids. paint() draws the title row, asks visibleLines() which further lines the card's layout
 * and height permit, then stacks those downwards while they fit. The line helpers keep font, row
 * height, shortening and mirroring the same for each row. Nothing is stored between calls, and
 * each painter state change is undone before returning.
 */
#include "widgets/calendar/calendar_timeline_event_card_content.h"

#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/start_edge.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace vexo {

namespace {

// A font with the height of the row it is drawn in; the text is centred vertically in that row.
struct CardLineStyle
{
    QFont font;
    double lineHeight = 0;
};

// An absent size or weight keeps the theme's value. The row height is the font size times the
// factor, so 6.5 at 1.15 gives 7.475.
CardLineStyle cardLineStyle(VexoTextStyle style, std::optional<double> size, std::optional<int> weight, double height,
                    bool mono = false)
{
    if (size)
        style.fontSize = *size;
    if (weight)
        style.fontWeight = *weight;
    if (mono) {
        style.fontFamily = QStringLiteral("JetBrains Mono");
        style.fontFamilyFallback = VexoFontFallbacks::mono();
    }
    const double px = style.fontSize.value_or(12);
    return {style.toFont(), px * height};
}

void drawCardLine(QPainter &painter, const QRectF &rect, const QString &text, const CardLineStyle &style,
              const VexoColor &color, Qt::LayoutDirection direction, bool strike = false)
{
    QFont font = style.font;
    font.setStrikeOut(strike);
    painter.setFont(font);
    painter.setPen(color.toQColor());
    // Measured with the very font that is painted, so the shortened text fits the row's width.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(startEdgeAlignment(direction) | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

// A box of width w at x inside rect, mirrored in right-to-left text.
QRectF placedInCard(const QRectF &rect, double x, double y, double w, double h, Qt::LayoutDirection direction)
{
    // x counts from the start edge. In a rect from 0 to 100, a box 40 wide at x 60 lands at 0 in
    // right-to-left text, which puts the status label left of the title.
    if (direction == Qt::RightToLeft)
        return {rect.right() - x - w, y, w, h};
    return {rect.left() + x, y, w, h};
}

} // namespace

QString CalendarTimelineEventCardContent::metaLine() const
{
    QStringList parts;
    // Isolated so a right-to-left line keeps the range's two times in reading order.
    if (!timeText.isEmpty())
        parts << isolatedText(timeText);
    // The place too: cut to fit in a right-to-left line, a Chinese one keeps its ellipsis at its own end.
    if (!locationLine.isEmpty())
        parts << isolatedText(locationLine);
    // The separator appears only between two parts. With both empty the result is empty, which
    // visibleLines() takes as no meta line.
    return parts.join(QStringLiteral(" · "));
}

CalendarTimelineCardLines CalendarTimelineEventCardContent::visibleLines() const
{
    // A first choice from the layout, the height given and the texts present. paint() checks the
    // real row heights afterwards and may drop more.
    return calendarTimelineCardLines(layout, availableHeight, !metaLine().isEmpty(), !attendeesLine.isEmpty(),
                                     !description.isEmpty());
}

bool CalendarTimelineEventCardContent::showsStatusLabel() const
{
    // paint() dereferences the label only after this test, so the check that one exists must stay
    // here.
    return showStatusLabel && style.statusLabel() && !compact;
}

void CalendarTimelineEventCardContent::paint(QPainter &painter, const QRectF &rect, const QWidget *context) const
{
    const VexoTextTheme &text = vexoText(context);
    const VexoTypeScale &type = vexoType(context);
    const double micro = type.supportingMicro().fontSize.value_or(10);
    const Qt::LayoutDirection direction = context->layoutDirection();

    const CardLineStyle titleStyle = compact ? cardLineStyle(text.bodySmall, 7.5, 600, 1.35) : cardLineStyle(text.bodySmall, {}, 600, 1.15);
    const CardLineStyle statusStyle = cardLineStyle(text.labelSmall, micro, 500, 1.15);
    const CardLineStyle metaStyle = compact ? cardLineStyle(text.labelSmall, 6.5, {}, 1.15, true) : cardLineStyle(text.labelSmall, micro, {}, 1.15);
    const CardLineStyle attendeesStyle = compact ? cardLineStyle(text.labelSmall, 6.5, {}, 1.15) : cardLineStyle(text.labelSmall, micro, {}, 1.15);
    const CardLineStyle descriptionStyle = compact ? cardLineStyle(text.labelSmall, 6.5, 500, 1.15)
                                               : cardLineStyle(text.labelSmall, {}, 500, text.labelSmall.height.value_or(1.15));

    painter.save();
    // Intersects with the clip already set, so a caller's rounded corners still hold.
    painter.setClipRect(rect, Qt::IntersectClip);
    double y = rect.top();
    // Title row: the title takes what the status label leaves.
    double titleWidth = rect.width();
    if (showsStatusLabel()) {
        const double gap = vexoSpace(context).inlineTight();
        const double labelWidth =
            std::min(QFontMetricsF(statusStyle.font).horizontalAdvance(*style.statusLabel()), rect.width() / 2);
        // The label gets at most half the row. In a row of 120 with a label of 30 and a gap of 4,
        // the title gets 86 and the label starts at 90; a 50 wide label in a row of 40 is cut to
        // 20.
        titleWidth = std::max(0.0, rect.width() - labelWidth - gap);
        drawCardLine(painter, placedInCard(rect, titleWidth + gap, y, labelWidth, titleStyle.lineHeight, direction),
                 *style.statusLabel(), statusStyle, style.textColor(), direction);
    }
    drawCardLine(painter, placedInCard(rect, 0, y, titleWidth, titleStyle.lineHeight, direction),
                 calendarTextInItsOwnDirection(title, direction), titleStyle, style.textColor(), direction,
                 style.struckThrough());
    // The title row is drawn without a height test, so in a very low card the clip cuts it.
    y += titleStyle.lineHeight;

    const CalendarTimelineCardLines lines = visibleLines();
    const double gap = compact ? 0 : 2;
    // Once a line fails to fit, this stays false and later ones are skipped even if they are
    // shorter. A line that is not shown takes neither height nor gap. The half-pixel tolerance
    // forgives fractional heights: with the bottom at 40, a line ending at 40.5 is still drawn.
    bool room = true;
    auto next = [&](bool shown, const QString &line, const CardLineStyle &lineStyle, const VexoColor &color) {
        if (!shown || !room)
            return;
        // A line the card cannot hold whole is left out with those after it: half a line reads as a fault.
        if (y + gap + lineStyle.lineHeight > rect.bottom() + 0.5) {
            room = false;
            return;
        }
        y += gap;
        drawCardLine(painter, placedInCard(rect, 0, y, rect.width(), lineStyle.lineHeight, direction), line, lineStyle, color,
                 direction);
        y += lineStyle.lineHeight;
    };
    next(lines.meta, metaLine(), metaStyle, style.secondaryTextColor());
    next(lines.attendees, attendeesLine, attendeesStyle, style.secondaryTextColor());
    next(lines.description, description, descriptionStyle,
         current ? style.textColor() : vexo(context).actionAccent);
    painter.restore();
}

void CalendarUnansweredPattern::paint(QPainter &painter, const QRectF &box, const VexoColor &accent)
{
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    QPen pen(accent.withAlpha(0.12).toQColor(), 4);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double h = box.height();
    // Each stripe moves right by the box height on its way down, so the first must start that far
    // left for the lower left corner to be covered. At height 40 it runs from -40 at the top to 0
    // at the bottom. What passes the sides is clipped.
    for (double x = -h; x < box.width() + h; x += 8)
        painter.drawLine(QPointF(box.left() + x, box.top()), QPointF(box.left() + x + h, box.top() + h));
    painter.restore();
}

void CalendarDashedHourLine::paint(QPainter &painter, double x, double y, double width, const VexoColor &color,
                                   double dash)
{
    // A dash of zero would leave the loop below without a step and never end.
    if (width <= 0 || dash <= 0)
        return;
    painter.save();
    QPen pen(color.toQColor(), 1);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // With dash 3 and width 8 the dashes run from 0 to 3 and from 6 to 8, the last one cut.
    for (double start = 0; start < width; start += 2 * dash) {
        const double end = std::min(start + dash, width);
        // The pixel at the end point is drawn too, hence the minus one: a dash from 0 to 3 is
        // drawn to 2 and covers pixels 0, 1 and 2.
        painter.drawLine(QPointF(x + start, y), QPointF(x + end - 1, y));
    }
    painter.restore();
}

} // namespace vexo
