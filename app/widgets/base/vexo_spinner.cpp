/*
 * Paints a ring and a quarter arc whose angle comes from elapsed time, so late or skipped frames
 * do not slow the turn. Showing the widget attaches it to the frame clock and hiding detaches it,
 * while the elapsed timer runs on from construction. Size and color fall back to the theme unless
 * set.
 */
#include "widgets/base/vexo_spinner.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"

#include <QPainter>

#include <cmath>

namespace vexo {

namespace {

constexpr int kPeriodMs = 900;

} // namespace

VexoSpinner::VexoSpinner(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_clock.start();
    VexoThemeScope::follow(this, [this] { update(); });
}

bool VexoSpinner::isSpinning() const { return m_frameClock.isRunning(); }

void VexoSpinner::setSize(std::optional<double> size)
{
    m_size = size;
    updateGeometry();
    update();
}

void VexoSpinner::setColor(std::optional<VexoColor> color)
{
    m_color = color;
    update();
}

double VexoSpinner::effectiveSize() const { return m_size.value_or(vexoIconSize(this).inlineSize()); }

VexoColor VexoSpinner::effectiveColor() const
{
    // An explicit color wins, then the icon theme around the parent, then the primary text color.
    if (m_color)
        return *m_color;
    return VexoIconTheme::of(parentWidget()).color.value_or(vexo::vexo(this).textPrimary);
}

QSize VexoSpinner::sizeHint() const
{
    // Rounds up so a fractional size is not cut off: 14.2 asks for 15 pixels.
    const int s = int(std::ceil(effectiveSize()));
    return {s, s};
}

void VexoSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frameClock.attach(); // keeps turning under reduced motion too
}

void VexoSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frameClock.detach();
}

void VexoSpinner::paintEvent(QPaintEvent *)
{
    m_frameClock.follow(); // an ancestor may have moved into another window
    const double s = effectiveSize();
    const double w = strokeWidth(s);
    // At size 24 the stroke is 1.8 and the radius 8 - 0.9 = 7.1, which puts the ring's outer edge
    // at 8.
    const double r = ringRadius(s);
    const QColor color = effectiveColor().toQColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // The remainder restarts the turn each period: 225 ms and 1125 ms both give 90 degrees.
    p.rotate(360.0 * double(m_clock.elapsed() % kPeriodMs) / kPeriodMs);
    QColor faint = color;
    faint.setAlphaF(color.alphaF() * 0.25f);
    p.setPen(QPen(faint, w));
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap));
    // Qt angles run counter-clockwise from three o'clock, in sixteenths of a degree.
    p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 90 * 16, -90 * 16);
}

} // namespace vexo
