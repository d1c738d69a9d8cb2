/*
 * Paints the shadow around a floating panel and, through a free function, a panel's filled and
 * bordered box. follow() grows the widget beyond the panel so the shadow has room, and
 * paintEvent() shrinks by the same margin to find the panel again.
 */
#include "widgets/base/vexo_floating_shadow.h"

#include "theme/vexo_theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace vexo {

VexoFloatingShadow::VexoFloatingShadow(QWidget *window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    VexoThemeScope::follow(this, [this] { update(); });
}

void VexoFloatingShadow::follow(const QRect &panel, double radius)
{
    m_radius = radius;
    // With a margin of 24, a 200 by 100 panel at (50, 40) gives a 248 by 148 widget at (26, 16).
    setGeometry(panel.adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

void VexoFloatingShadow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    m_painter.paint(p, box, m_radius, vexoEffects(this).floating);
}

void paintVexoPanelBox(QPainter &painter, const QRectF &box, double radius, const VexoColor &fill,
                       const VexoColor &border)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill.toQColor());
    painter.setPen(QPen(border.toQColor(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace vexo
