/*
 * Draws the round mark of a minutes task and passes a press on to the callback it was given. A
 * press does not flip the mark by itself: the picture follows m_done, which the constructor and
 * setDone write, so the owner has to report the new state back. relabel keeps the label and
 * checked state in step with m_done and runs again when followWindowTexts calls back.
 */
#include "widgets/minutes/meeting_minutes_task_checkbox.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QPainter>

namespace vexo {

MeetingMinutesTaskCheckbox::MeetingMinutesTaskCheckbox(bool done, bool enabled, std::function<void()> onToggle, QWidget *parent)
    : VexoPressable(parent)
    , m_done(done)
{
    setCursor(Qt::PointingHandCursor);
    setOnTap(std::move(onToggle));
    setEnabledFlag(enabled);
    setFixedSize(sizeHint());
    relabel();
    followWindowTexts(this, [this] { relabel(); });
}

void MeetingMinutesTaskCheckbox::setDone(bool done)
{
    if (m_done == done)
        return;
    m_done = done;
    relabel();
    update();
}

void MeetingMinutesTaskCheckbox::relabel()
{
    const S texts = windowTexts(this);
    // The label names what pressing does.
    setSemanticLabel(m_done ? texts.meetingMarkIncomplete() : texts.meetingMarkComplete());
    setCheckedState(m_done);
}

QSize MeetingMinutesTaskCheckbox::sizeHint() const
{
    // Four pixels more than the icon, so the centred circle keeps 2 px free on each side: an
    // inline size of 16 gives a 20 by 20 widget.
    const int side = static_cast<int>(vexoIconSize(this).inlineSize()) + 4;
    return { side, side };
}

void MeetingMinutesTaskCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VexoColors &colors = vexo(this);
    const double diameter = vexoIconSize(this).inlineSize();
    const QRectF circle((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    if (m_done) {
        painter.setPen(QPen(colors.actionAccent.toQColor(), 1));
        painter.setBrush(colors.actionAccent.toQColor());
        painter.drawEllipse(circle);
        const double tick = vexoSpace(this).insetControl();
        const QRectF mark(circle.center().x() - tick / 2, circle.center().y() - tick / 2, tick, tick);
        painter.setPen(QPen(colors.textInverse.toQColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // In a 10 px square the tick runs from (0, 5) to (4, 9) and up to (10, 1).
        painter.drawPolyline(QPolygonF({ QPointF(mark.left(), mark.center().y()), QPointF(mark.left() + mark.width() * 0.4, mark.bottom() - 1),
            QPointF(mark.right(), mark.top() + 1) }));
        return;
    }
    painter.setPen(QPen((hovered() ? colors.textSecondary : colors.borderStrong).toQColor(), 1));
    painter.setBrush(colors.backgroundSurface.toQColor());
    // The pen is centred on the path, so half a pixel inwards keeps the 1 px outline within the
    // diameter.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace vexo
