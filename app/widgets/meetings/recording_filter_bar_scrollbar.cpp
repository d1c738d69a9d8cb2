/*
 * Turns theme values into the sizes and colour of a shared thin scrollbar, and a visibility flag
 * into a fade. The constructor hides the bar with a zero duration, so it starts hidden, and then
 * styles it.
 */
#include "widgets/meetings/recording_filter_bar_scrollbar.h"

#include "theme/vexo_theme_scope.h"

namespace vexo {

RecordingFilterBarScrollbar::RecordingFilterBarScrollbar(QScrollBar *controller, QWidget *parent)
    : VexoThinScrollbar(controller, {}, parent)
{
    setObjectName(QStringLiteral("recording-filter-bar-scrollbar"));
    setRevealed(false, 0);
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
}

void RecordingFilterBarScrollbar::setBarVisible(bool visible)
{
    setRevealed(visible, kFadeMs);
}

void RecordingFilterBarScrollbar::restyle()
{
    const VexoSpaceMetrics space = vexoSpace(this);
    QColor thumb = vexo(this).textTertiary.toQColor();
    thumb.setAlphaF(0.45F);
    const double height = space.stackRelated();
    // At a bar height of 8 the thumb is at least 16 long.
    setLook({.trackHeight = height, .thumbHeight = space.inlineTight(), .minThumbWidth = 2 * height, .thumbColor = thumb});
}

} // namespace vexo
