#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "theme/vexo_type_scale.h"

class QWidget;

namespace vexo {

// The theme-dependent parts of the hour grid: label styles and the few sizes that follow tokens.
struct CalendarTimelineHourGridStyle
{
    // Monospace small labels: 8 px in text.tertiary; compact (week grid) 7.5 px in text.disabled.
    [[nodiscard]] static VexoTextStyle hourLabelStyle(const QWidget *context, bool compact);
    [[nodiscard]] static VexoTextStyle dayTimelineHourLabelStyle(const QWidget *context);
    [[nodiscard]] static VexoTextStyle currentTimeLabelStyle(const QWidget *context);

    [[nodiscard]] static double timelineBottomInsetOf(const QWidget *context);
    [[nodiscard]] static double labelToLineGapOf(const QWidget *context);
    [[nodiscard]] static double dayTimeLabelWidthOf(const QWidget *context);
    [[nodiscard]] static double contentHeight(const QWidget *context);
};


} // namespace vexo
