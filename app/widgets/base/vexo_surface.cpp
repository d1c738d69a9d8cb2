/*
 * Paints a rounded panel that holds a child widget, and a one-unit divider line. Colours, border
 * and corner radius are worked out from the options and the current theme whenever they are asked
 * for, so nothing themed is cached here. A theme change therefore only has to redo the layout
 * margins and fixed size in restyle() and schedule a repaint. Layout, clip mask and painting all
 * inset by the same shadowMargin, which keeps the child aligned with the drawn box.
 */
#include "widgets/base/vexo_surface.h"

#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

VexoSurface::VexoSurface(Options options, QWidget *parent)
    : QWidget(parent), m_options(options), m_shadows(std::make_unique<VexoShadowPainter>())
{
    // restyle() reaches this through layout(), so it must exist before the first call.
    auto *l = new QVBoxLayout(this); // owned by this
    l->setSpacing(0);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

// Defined here because the unique_ptr needs the complete VexoShadowPainter, which the header only
// forward-declares.
VexoSurface::~VexoSurface() = default;

void VexoSurface::setChild(QWidget *child)
{
    // takeAt() hands over the item but not its widget, hence two deletes. The old child dies at
    // once, so callers must not keep using it; null just empties the surface.
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (child)
        layout()->addWidget(child);
}

VexoColor VexoSurface::fillColor() const
{
    const VexoColors &c = vexo::vexo(this);
    switch (m_options.variant) {
    case VexoSurfaceVariant::card:
    case VexoSurfaceVariant::outline: return c.backgroundSurface;
    case VexoSurfaceVariant::subtle: return c.backgroundSubtle;
    case VexoSurfaceVariant::elevated: return c.backgroundElevated;
    }
    return c.backgroundSurface;
}

std::optional<VexoColor> VexoSurface::borderColor() const
{
    if (m_options.accentBorder)
        return vexo::vexo(this).actionAccent;
    if (m_options.variant == VexoSurfaceVariant::outline || m_options.border)
        return vexo::vexo(this).borderDefault;
    return std::nullopt;
}

double VexoSurface::borderWidth() const
{
    if (!borderColor())
        return 0;
    return m_options.accentBorder ? 1.5 : 1.0;
}

double VexoSurface::radius() const
{
    // An explicit radius wins over both theme shapes.
    if (m_options.radius)
        return *m_options.radius;
    // A bordered panel is a card whatever its fill.
    return m_options.variant == VexoSurfaceVariant::card || m_options.border || m_options.accentBorder
               ? vexoShape(this).containerCard()
                                                                             : vexoShape(this).overlayDialog();
}

QRectF VexoSurface::boxRect() const
{
    const int m = m_options.shadowMargin;
    return QRectF(rect()).adjusted(m, m, -m, -m);
}

void VexoSurface::restyle()
{
    const int inset = int(std::lround(vexoSpace(this).insetCard()));
    const QMargins pad = m_options.padding.value_or(QMargins(inset, inset, inset, inset));
    const int m = m_options.shadowMargin;
    layout()->setContentsMargins(pad + QMargins(m, m, m, m));
    // The option measures the box alone: width 300 with shadowMargin 8 fixes the widget at 316,
    // and boxRect() is 300 again.
    if (m_options.width)
        setFixedWidth(int(std::lround(*m_options.width)) + 2 * m);
    if (m_options.height)
        setFixedHeight(int(std::lround(*m_options.height)) + 2 * m);
    update();
}

void VexoSurface::resizeEvent(QResizeEvent *)
{
    // A mask on the box would also cut away the shadow drawn in the margin around it.
    if (!m_options.clip || m_options.shadowMargin > 0)
        return;
    // Children are clipped to the rounded box; the surface's own paint is anti-aliased.
    QPainterPath path;
    path.addRoundedRect(boxRect(), radius(), radius());
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void VexoSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    // Limits the radius to half the shorter side: a 100 by 20 box with radius 16 is drawn with 10.
    const double r = std::min(radius(), std::min(box.width(), box.height()) / 2);
    const VexoEffects &effects = vexoEffects(this);
    // Painted before the fill, which then covers the part under the box.
    if (m_options.shadow && m_options.variant == VexoSurfaceVariant::card)
        m_shadows->paint(p, box, r, effects.card);
    else if (m_options.shadow && m_options.variant == VexoSurfaceVariant::elevated)
        m_shadows->paint(p, box, r, effects.floating);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    p.fillPath(path, fillColor().toQColor());
    if (const auto border = borderColor()) {
        const double width = borderWidth();
        // A pen straddles its path, so a 1.5 line moves in by 0.75 to stay inside the box.
        const double half = width / 2;
        p.setPen(QPen(border->toQColor(), width));
        p.drawRoundedRect(box.adjusted(half, half, -half, -half), r, r);
    }
}

VexoDivider::VexoDivider(Qt::Orientation axis, std::optional<VexoColor> color, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    if (axis == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    // Repainting is enough, as lineColor() reads the theme on each paint unless a colour was
    // given.
    VexoThemeScope::follow(this, [this] { update(); });
}

VexoColor VexoDivider::lineColor() const { return m_color.value_or(vexo::vexo(this).borderDefault); }

void VexoDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), lineColor().toQColor());
}

} // namespace vexo
