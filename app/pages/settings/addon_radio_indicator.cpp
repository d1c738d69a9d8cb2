/*
 * Paints a radio ring whose inner dot grows or shrinks from the previous selection state to the
 * current one: the constructor starts the animation, each step stores a diameter in m_dot, and
 * paintEvent draws from it.
 */
#include "pages/settings/addon_radio_indicator.h"

#include "theme/vexo_theme_scope.h"

#include <QPainter>

namespace vexo {

AddonRadioIndicator::AddonRadioIndicator(bool selected, bool wasSelected, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_dot(wasSelected ? kDotSide : 0.0)
{
    setFixedSize(kSide, kSide);
    // Clicks fall through to the widget underneath, so this one never handles selection.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const double target = selected ? kDotSide : 0.0;
    // Equal when selected matches wasSelected: the dot already has its final size.
    if (m_dot == target)
        return;
    m_grow.setDuration(120);
    m_grow.setStartValue(m_dot);
    m_grow.setEndValue(target);
    connect(&m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dot = value.toDouble();
        update();
    });
    m_grow.start();
}

void AddonRadioIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VexoColors &c = vexo(this);
    const QColor accent = c.actionAccent.toQColor();
    constexpr double ring = 2.0;
    p.setPen(QPen(m_selected ? accent : c.borderDefault.toQColor(), ring));
    p.setBrush(Qt::NoBrush);
    const QRectF box(0, 0, kSide, kSide);
    // The pen straddles its path, so a 1 px inset keeps the 2 px ring unclipped.
    p.drawEllipse(box.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    if (m_dot <= 0.0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    // The radii are half of m_dot.
    p.drawEllipse(box.center(), m_dot / 2, m_dot / 2);
}

} // namespace vexo
