/*
 * Draws and drives one tappable schedule block, and holds the helpers that keep blocks alive
 * across rebuilds of a grid. A rebuild passes the old blocks to reuseOrCreate() by key, fills each
 * result with setBlock(), hands what is left over to retire(), then fixes the overlap with
 * stackInPaintOrder(). The paint event reads the content, the shape and, during a style change,
 * the style being left. Mouse and accessibility presses both end in the same stored callback.
 */
#include "widgets/calendar/calendar_timeline_block.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_corner_path.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vexo {

// Keeps the distance from the start edge when the layout flips: in a 200 wide widget a box from 10
// to 60 moves to 140 to 190, still 10 from its edge. Left-to-right boxes pass unchanged.
QRectF calendarMirroredRect(const QWidget *within, QRectF box)
{
    if (within->layoutDirection() == Qt::RightToLeft)
        box.moveLeft(within->width() - box.right());
    return box;
}

std::function<void()> CalendarTimelineBlock::openAction(std::function<void(const CalendarSchedule &)> open,
                                                        CalendarSchedule schedule)
{
    // The closure owns copies of the callback and the schedule, so a tap still works after the
    // caller's list has been replaced. An empty callback makes the tap do nothing.
    return [open = std::move(open), schedule = std::move(schedule)] {
        if (open)
            open(schedule);
    };
}

CalendarTimelineBlock *CalendarTimelineBlock::reuseOrCreate(QHash<QString, CalendarTimelineBlock *> &previous,
                                                            const QString &key, QWidget *parent)
{
    // take() also removes the entry, so whatever stays in the hash after all keys are asked for is
    // stale and ready for retire(). A missing key gives null and falls through to a new block.
    if (CalendarTimelineBlock *block = previous.take(key))
        return block;
    auto *block = new CalendarTimelineBlock(parent);
    block->setObjectName(key);
    return block;
}

void CalendarTimelineBlock::retire(const QHash<QString, CalendarTimelineBlock *> &stale)
{
    for (CalendarTimelineBlock *block : stale) {
        block->hide();
        // The name is the lookup key, so it is cleared at once: a block waiting for deletion must
        // not be found under it. Deletion is deferred because the rebuild may run inside this
        // block's own tap.
        block->setObjectName(QString());
        block->deleteLater();
    }
}

void CalendarTimelineBlock::stackInPaintOrder(const QList<CalendarTimelineBlock *> &blocks, QWidget *currentTimeMark)
{
    // Each raise puts a block above the earlier ones, so the list order becomes the paint order.
    // The time mark goes last to end above them all.
    for (CalendarTimelineBlock *block : blocks) {
        block->raise();
        block->show();
    }
    currentTimeMark->raise();
}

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
    // Dropping the old style ends the blend, and painting then uses the current style alone.
    // stop() does not emit finished, so restarting a running fade keeps the style just stored.
    connect(&m_styleFade, &QVariantAnimation::finished, this, [this] {
        m_fromStyle.reset();
        update();
    });
}

void CalendarTimelineBlock::setBlock(const CalendarTimelineEventCardContent &content, const Shape &shape,
                                     std::function<void()> onTap)
{
    // Fades only a block that is on screen and was filled before; a null title marks one that
    // never had content. A change during a fade starts from the last target style, not from the
    // mixed colours then showing.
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

void CalendarTimelineBlock::setFit(double availableHeight, const Shape &shape)
{
    // For a resize: the text, style and tap action stay, and no fade starts.
    m_content.availableHeight = availableHeight;
    m_shape = shape;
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
    // Without an old style t is 1 and the values are used as they are. Halfway from opacity 1.0 to
    // 0.5 the block paints at 0.75.
    const double t = m_fromStyle ? m_styleFade.currentValue().toDouble() : 1.0;
    auto mix = [&](const VexoColor &from, const VexoColor &to) { return m_fromStyle ? VexoColor::lerp(from, to, t) : to; };
    const VexoColor background = mix(m_fromStyle ? m_fromStyle->backgroundColor() : style.backgroundColor(),
                                     style.backgroundColor());
    const VexoColor border = mix(m_fromStyle ? m_fromStyle->borderColor() : style.borderColor(), style.borderColor());
    const double opacity = m_fromStyle ? m_fromStyle->opacity() + (style.opacity() - m_fromStyle->opacity()) * t
                                       : style.opacity();
    painter.setOpacity(opacity);

    // The half-pixel inset centres the 1-pixel border on the outermost pixels, so it is not cut by
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double top = m_shape.squareTop ? 0 : m_shape.radius;
    const double bottom = m_shape.squareBottom ? 0 : m_shape.radius;
    const QPainterPath path = vexoCornerPath(box, {top, top, bottom, bottom});
    painter.fillPath(path, background.toQColor());
    painter.save();
    painter.setClipPath(path);
    if (style.unanswered())
        CalendarUnansweredPattern::paint(painter, rect(), style.accentColor());
    const QRectF inner = QRectF(rect()).adjusted(m_shape.horizontalMargin, m_shape.verticalMargin,
                                                 -m_shape.horizontalMargin, -m_shape.verticalMargin);
    // Margins can use up a small block: with 4 above and below, one 8 high has no room left and
    // shows its surface only.
    if (inner.width() > 0 && inner.height() > 0)
        m_content.paint(painter, inner, this);
    if (m_pressed)
        painter.fillRect(rect(), vexo(this).textPrimary.withAlpha(0.08).toQColor());
    // Ends the rounded clip before the border is stroked, or the outer half of the line would be
    // cut away.
    painter.restore();
    painter.setPen(QPen(border.toQColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void CalendarTimelineBlock::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The base handler is left out on purpose: it would ignore the press and let it travel on to
    // the parent.
    m_pressed = true;
    update();
}

void CalendarTimelineBlock::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the callback, which may rebuild the view. A release outside the block only
    // removes the tint and opens nothing.
    m_pressed = false;
    update();
    // A copy: the page may rebuild the view, and this block with it, inside the call.
    if (rect().contains(event->position().toPoint()))
        accessiblePress();
}

} // namespace vexo
