/*
 * Paints the current-time mark from one stored optional row. setRow replaces the row and asks for
 * a repaint; paintEvent lays out label, dot and line from the left, then mirrors each box in a
 * right-to-left layout.
 */
#include "widgets/calendar/calendar_current_time_strip.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/calendar/calendar_timeline_hour_grid_style.h"

#include <QPainter>

namespace vexo {

CalendarCurrentTimeStrip::CalendarCurrentTimeStrip(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    VexoThemeScope::follow(this, [this] { update(); });
}

void CalendarCurrentTimeStrip::setRow(std::optional<Row> row)
{
    m_row = std::move(row);
    update();
}

void CalendarCurrentTimeStrip::paintEvent(QPaintEvent *)
{
    if (!m_row)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor danger = vexo(this).statusDanger.toQColor();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Reflects a box across the strip for right-to-left: at width 200, a box from 0 to 50 moves to
    // 150 to 200.
    auto mirrored = [&](QRectF box) {
        if (rtl)
            box.moveLeft(width() - box.right());
        return box;
    };
    const double middle = height() / 2.0;
    double x = 0;
    if (!m_row->label.isEmpty()) {
        const VexoTextStyle style = CalendarTimelineHourGridStyle::currentTimeLabelStyle(this);
        painter.setFont(style.toFont());
        painter.setPen(danger);
        // The side is already swapped by hand, so AlignAbsolute keeps Qt from swapping it again.
        const Qt::Alignment towardLine = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
        painter.drawText(mirrored(QRectF(0, 0, m_row->labelWidth, height())),
                         int(towardLine | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip, m_row->label);
        x = m_row->labelWidth + m_row->labelGap;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(danger);
    painter.drawEllipse(mirrored(QRectF(x, middle - m_row->dotSize / 2, m_row->dotSize, m_row->dotSize)));
    const double lineStart = x + m_row->dotSize;
    // Flooring keeps the line on one pixel row: at height 15 the middle is 7.5 and the line fills
    // 7 to 8. A strip too narrow for the line gets width 0, not a negative one.
    painter.fillRect(mirrored(QRectF(lineStart, std::floor(middle), std::max(0.0, width() - lineStart), 1)), danger);
}

} // namespace vexo
