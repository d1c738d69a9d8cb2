#include "widgets/chat/composer_surface_panel.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_floating_shadow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vexo {

ComposerSurfacePanel::ComposerSurfacePanel(double width, double padding, QWidget *child, std::optional<double> maxHeight,
                                           QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setFixedWidth(rounded(width));
    if (maxHeight)
        setMaximumHeight(rounded(*maxHeight));
    auto *layout = new QVBoxLayout(this); // owned by this
    const int pad = rounded(padding);
    layout->setContentsMargins(pad, pad, pad, pad);
    child->setParent(this);
    layout->addWidget(child);
    VexoThemeScope::follow(this, [this] { update(); });
}

void ComposerSurfacePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VexoColors &c = vexo(this);
    paintVexoPanelBox(p, QRectF(rect()), vexoShape(this).overlayDialog(), c.backgroundSurface, c.borderDefault);
}

void ComposerSurfacePanel::resizeEvent(QResizeEvent *)
{
    // The child never draws over the rounded corners.
    const double r = vexoShape(this).overlayDialog();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r, r);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void ComposerSurfacePanel::mousePressEvent(QMouseEvent *event)
{
    // A press on the card's own background stays on the card (it never reaches the barrier).
    event->accept();
}

} // namespace vexo
