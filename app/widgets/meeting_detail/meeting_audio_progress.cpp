/*
 * Draws a horizontal seek bar by hand and maps mouse positions to slider values. Painting and
 * valueAt() share one geometry and have to change together: the thumb's centre travels between
 * points half a thumb inside each edge. Press, move and release drive QSlider's own down state and
 * position, which painting reads back through fraction().
 */
#include "widgets/meeting_detail/meeting_audio_progress.h"

#include "theme/vexo_foundation.h"
#include "theme/vexo_theme_scope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vexo {

MeetingAudioProgress::MeetingAudioProgress(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The size hints read the theme as well as the painting, so a theme change needs a new layout
    // pass and not just a repaint.
    VexoThemeScope::follow(this, [this] {
        updateGeometry();
        update();
    });
}

QSize MeetingAudioProgress::sizeHint() const
{
    return {int(std::ceil(thumbDiameter() * 8)), int(std::ceil(vexoGeometry(this).minimumTarget()))};
}

QSize MeetingAudioProgress::minimumSizeHint() const
{
    return {int(std::ceil(thumbDiameter() * 2)), int(std::ceil(vexoGeometry(this).minimumTarget()))};
}

double MeetingAudioProgress::thumbDiameter() const
{
    return vexoSpace(this).insetControl();
}

// Uses sliderPosition(), so the share follows a drag. The ends are widened to double before
// subtracting, so a wide range cannot overflow int; an empty range gives 0.
double MeetingAudioProgress::fraction() const
{
    const double span = double(maximum()) - double(minimum());
    if (span <= 0)
        return 0;
    return std::clamp((double(sliderPosition()) - double(minimum())) / span, 0.0, 1.0);
}

void MeetingAudioProgress::paintEvent(QPaintEvent *)
{
    const VexoColors &colors = vexo(this);
    const double thumb = thumbDiameter();
    const double thickness = vexoSpace(this).inlineTight();
    // With a width of 212, a thumb of 12 and a share of 0.25, travel is 200 and the knob's left
    // edge is at 50, its centre at 56, where the played part ends. Right to left, the knob's left
    // edge is at 150 and its centre at 156, 50 before the track's right end at 206.
    const double travel = std::max(0.0, width() - thumb);
    const double share = fraction();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double midY = height() / 2.0;
    const QColor fill = (isEnabled() ? colors.actionAccent : colors.textTertiary).toQColor();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(thumb / 2, midY - thickness / 2, travel, thickness);
    QPainterPath round;
    round.addRoundedRect(track, thickness / 2, thickness / 2);
    p.fillPath(round, colors.borderSubtle.toQColor());
    const double played = travel * share;
    if (played > 0) {
        const QRectF part(rtl ? track.right() - played : track.left(), track.top(), played, thickness);
        // Filling the whole rounded track through a clip keeps the start round and cuts the other
        // end straight at the thumb's centre.
        p.save();
        p.setClipRect(part);
        p.fillPath(round, fill);
        p.restore();
    }
    const double leading = travel * share;
    const QRectF knob(rtl ? width() - thumb - leading : leading, midY - thumb / 2, thumb, thumb);
    p.setBrush(colors.textInverse.toQColor());
    p.drawEllipse(knob);
    p.setBrush(fill);
    p.drawEllipse(knob.adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2));
}

// The inverse of the painting: at width 212 and thumb 12, x 156 in a right-to-left window gives
// 0.75, turned into 0.25, so 1000 in a range of 0 to 4000. A bar no wider than its thumb gives the
// minimum.
int MeetingAudioProgress::valueAt(double x) const
{
    const double thumb = thumbDiameter();
    const double travel = width() - thumb;
    if (travel <= 0)
        return minimum();
    double along = std::clamp((x - thumb / 2) / travel, 0.0, 1.0);
    if (layoutDirection() == Qt::RightToLeft)
        along = 1.0 - along;
    return minimum() + int(std::lround(along * (double(maximum()) - double(minimum()))));
}

void MeetingAudioProgress::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    // Has to come before the position: QAbstractSlider emits sliderMoved only while the slider is
    // down, so the press itself would otherwise go unreported.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x())); // reports sliderMoved while down
}

void MeetingAudioProgress::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(valueAt(event->position().x()));
}

void MeetingAudioProgress::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderDown(false);
}

} // namespace vexo
