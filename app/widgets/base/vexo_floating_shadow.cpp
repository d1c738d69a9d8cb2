#include "widgets/base/vexo_floating_shadow.h"

#include "theme/vexo_theme_scope.h"

#include <QPainter>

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
    setGeometry(panel.adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

void VexoFloatingShadow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    m_painter.paint(p, box, m_radius, vexoEffects(this).floating);
}

} // namespace vexo
