/*
 * Draws a rounded thumb and turns mouse input into values of a followed QScrollBar, which remains
 * the single holder of the scroll position. The mouse handlers write to that bar, whose signals
 * trigger a repaint, and the thumb's place is worked out again from the bar at each paint. Press,
 * move and release share m_dragX, which has a value only while a drag runs.
 */
#include "widgets/base/vexo_thin_scrollbar.h"

#include "utils/thin_scrollbar_metrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace vexo {

VexoThinScrollbar::VexoThinScrollbar(QScrollBar *follows, Look look, QWidget *parent)
    : QWidget(parent)
    , m_bar(follows)
    , m_look(look)
{
    setFixedHeight(int(m_look.trackHeight));
    setCursor(Qt::ArrowCursor);
    connect(follows, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(follows, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
}

void VexoThinScrollbar::setRevealed(bool revealed, int fadeMs)
{
    const double target = revealed ? 1.0 : 0.0;
    m_fade.stop();
    // The running fade is stopped first, so none of its later steps can overwrite an opacity set
    // directly here.
    if (fadeMs <= 0 || m_opacity == target) {
        m_opacity = target;
        update();
        return;
    }
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(target);
    m_fade.setDuration(fadeMs);
    m_fade.start();
}

void VexoThinScrollbar::setLook(Look look)
{
    m_look = look;
    setFixedHeight(int(m_look.trackHeight));
    update();
}

bool VexoThinScrollbar::mirrored() const
{
    // A right-to-left area starts at its right edge: offset 0 shows the content's right end.
    return m_bar && m_bar->isRightToLeft();
}

QRectF VexoThinScrollbar::thumbRect() const
{
    // A destroyed bar or one without range gives an empty rectangle, which paintEvent takes as
    // nothing to draw.
    if (!m_bar || m_bar->maximum() <= 0)
        return {};
    const ThinScrollbarThumb thumb =
        thinScrollbarThumb(m_bar->pageStep(), m_bar->maximum(), width(), m_bar->value(), m_look.minThumbWidth);
    // The metrics count from the start of the content, so a mirrored thumb is flipped: width 200,
    // left 30 and thumb width 50 give 120.
    const double left = mirrored() ? width() - thumb.left - thumb.width : thumb.left;
    return {left, (height() - m_look.thumbHeight) / 2.0, thumb.width, m_look.thumbHeight};
}

void VexoThinScrollbar::paintEvent(QPaintEvent *)
{
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty() || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.thumbColor);
    painter.drawRoundedRect(thumb, m_look.thumbHeight / 2.0, m_look.thumbHeight / 2.0);
}

void VexoThinScrollbar::mousePressEvent(QMouseEvent *event)
{
    if (!m_bar || m_bar->maximum() <= 0)
        return;
    const double x = event->position().x();
    const double fromStart = mirrored() ? width() - x : x;
    m_bar->setValue(int(std::lround(thinScrollbarOffsetForPress(fromStart, width(), m_bar->maximum()))));
    m_dragX = x;
}

void VexoThinScrollbar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragX || !m_bar)
        return;
    const double x = event->position().x();
    const ThinScrollbarThumb thumb =
        thinScrollbarThumb(m_bar->pageStep(), m_bar->maximum(), width(), m_bar->value(), m_look.minThumbWidth);
    // The step is measured from the previous event, because the bar's value already contains the
    // earlier ones. Mirrored, moving from x 120 to 110 gives dx 10, a move forward.
    const double dx = mirrored() ? *m_dragX - x : x - *m_dragX;
    m_bar->setValue(int(std::lround(thinScrollbarOffsetForDrag(m_bar->value(), dx, thumb.travel, m_bar->maximum()))));
    m_dragX = x;
}

void VexoThinScrollbar::mouseReleaseEvent(QMouseEvent *)
{
    m_dragX.reset();
}

} // namespace vexo
