#include "widgets/calendar/calendar_timeline_block.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_accessibility.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vexo {

namespace {

QPainterPath timelineBlockPath(const QRectF &box, double radius, bool squareTop, bool squareBottom)
{
    const double r = std::min({radius, box.width() / 2, box.height() / 2});
    const double top = squareTop ? 0 : r;
    const double bottom = squareBottom ? 0 : r;
    QPainterPath path;
    path.moveTo(box.left() + top, box.top());
    path.lineTo(box.right() - top, box.top());
    path.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottom);
    path.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(box.left() + bottom, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(box.left(), box.top() + top);
    path.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

CalendarTimelineBlock::CalendarTimelineBlock(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover, false);
    setCursor(Qt::PointingHandCursor);
    VexoAccessibility::setRole(this, QAccessible::Button);
    m_styleFade.setDuration(200);
    m_styleFade.setStartValue(0.0);
    m_styleFade.setEndValue(1.0);
    connect(&m_styleFade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_styleFade, &QVariantAnimation::finished, this, [this] {
        m_fromStyle.reset();
        update();
    });
}

void CalendarTimelineBlock::setBlock(const CalendarTimelineEventCardContent &content, const Shape &shape,
                                     std::function<void()> onTap)
{
    const bool restyled = isVisible() && !m_content.title.isNull() && !(m_content.style == content.style);
    if (restyled) {
        m_fromStyle = m_content.style;
        m_styleFade.stop();
        m_styleFade.start();
    }
    m_content = content;
    m_shape = shape;
    m_onTap = std::move(onTap);
    setAccessibleName(m_content.style.semanticLabel(m_content.title));
    update();
}

void CalendarTimelineBlock::accessiblePress()
{
    // A copy: the page may rebuild the view, and this block with it, inside the call.
    if (auto call = m_onTap)
        call();
}

void CalendarTimelineBlock::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const CalendarEventCardStyle &style = m_content.style;
    const double t = m_fromStyle ? m_styleFade.currentValue().toDouble() : 1.0;
    auto mix = [&](const VexoColor &from, const VexoColor &to) { return m_fromStyle ? VexoColor::lerp(from, to, t) : to; };
    const VexoColor background = mix(m_fromStyle ? m_fromStyle->backgroundColor() : style.backgroundColor(),
                                     style.backgroundColor());
    const VexoColor border = mix(m_fromStyle ? m_fromStyle->borderColor() : style.borderColor(), style.borderColor());
    const double opacity = m_fromStyle ? m_fromStyle->opacity() + (style.opacity() - m_fromStyle->opacity()) * t
                                       : style.opacity();
    painter.setOpacity(opacity);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = timelineBlockPath(box, m_shape.radius, m_shape.squareTop, m_shape.squareBottom);
    painter.fillPath(path, background.toQColor());
    painter.save();
    painter.setClipPath(path);
    if (style.unanswered())
        CalendarUnansweredPattern::paint(painter, rect(), style.accentColor());
    const QRectF inner = QRectF(rect()).adjusted(m_shape.horizontalMargin, m_shape.verticalMargin,
                                                 -m_shape.horizontalMargin, -m_shape.verticalMargin);
    if (inner.width() > 0 && inner.height() > 0)
        m_content.paint(painter, inner, this);
    if (m_pressed)
        painter.fillRect(rect(), vexo(this).textPrimary.withAlpha(0.08).toQColor());
    painter.restore();
    painter.setPen(QPen(border.toQColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void CalendarTimelineBlock::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void CalendarTimelineBlock::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    // A copy: the page may rebuild the view, and this block with it, inside the call.
    if (rect().contains(event->position().toPoint()))
        accessiblePress();
}

} // namespace vexo
