/*
 * Paints a tappable text label whose opacity follows the press and hover state, with one font for
 * both measuring and painting.
 */
#include "widgets/record/meeting_record_banner_action.h"

#include "theme/vexo_theme_scope.h"

#include <QFontMetrics>
#include <QPainter>

namespace vexo {

MeetingRecordBannerAction::MeetingRecordBannerAction(const QString &label, std::function<void()> onTap, QWidget *parent)
    : VexoPressable(parent), m_label(label)
{
    setOnTap(std::move(onTap));
    setSemanticLabel(label);
    setCursor(Qt::PointingHandCursor);
}

QFont MeetingRecordBannerAction::labelFont() const
{
    QFont font = vexoType(this).uiLabel().toFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

// Adds 4 pixels to each dimension around the label: a text 80 wide and 16 high asks for 84 by 20.
QSize MeetingRecordBannerAction::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return {metrics.horizontalAdvance(m_label) + 4, metrics.height() + 4};
}

// Pressed is tested first, because a pressed action is usually hovered too and must take the
// stronger dimming.
double MeetingRecordBannerAction::stateOpacity() const
{
    if (pressed())
        return 0.68;
    if (hovered())
        return 0.88;
    return 1.0;
}

void MeetingRecordBannerAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(stateOpacity());
    p.setFont(labelFont());
    p.setPen(vexo(this).actionAccent.toQColor());
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

// The opacity is read while painting, so a state change needs only a repaint.
void MeetingRecordBannerAction::onPressableStateChanged()
{
    update();
}

} // namespace vexo
