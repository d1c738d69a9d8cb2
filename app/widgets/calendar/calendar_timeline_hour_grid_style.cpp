/*
 * Derives the hour grid's label styles and theme-dependent sizes from the context widget on each
 * call, so a caller sees a new theme by asking again.
 */
#include "widgets/calendar/calendar_timeline_hour_grid_style.h"

#include "services/calendar/calendar_timeline_layout.h"
#include "theme/vexo_theme_scope.h"

namespace vexo {

VexoTextStyle CalendarTimelineHourGridStyle::hourLabelStyle(const QWidget *context, bool compact)
{
    // Starts from the theme's small label and replaces only family, size and colour; its other
    // properties follow the theme.
    VexoTextStyle style = vexoText(context).labelSmall;
    style.fontFamily = QStringLiteral("JetBrains Mono");
    style.fontFamilyFallback = VexoFontFallbacks::mono();
    style.fontSize = compact ? 7.5 : 8;
    style.color = compact ? vexo(context).textDisabled : vexo(context).textTertiary;
    return style;
}

VexoTextStyle CalendarTimelineHourGridStyle::dayTimelineHourLabelStyle(const QWidget *context)
{
    return hourLabelStyle(context, false);
}

VexoTextStyle CalendarTimelineHourGridStyle::currentTimeLabelStyle(const QWidget *context)
{
    // Shares the day labels' font and size, so the current time differs from the hours in colour
    // alone.
    return hourLabelStyle(context, false).withColor(vexo(context).statusDanger);
}

double CalendarTimelineHourGridStyle::timelineBottomInsetOf(const QWidget *context)
{
    return vexoSpace(context).insetControl();
}

double CalendarTimelineHourGridStyle::labelToLineGapOf(const QWidget *context)
{
    return vexoSpace(context).stackRelated();
}

double CalendarTimelineHourGridStyle::dayTimeLabelWidthOf(const QWidget *context)
{
    // The gap comes out of the fixed column width, so a larger gap narrows the label and leaves
    // the column's width unchanged.
    return CalendarTimelineHourGrid::dayLabelColumnWidth - labelToLineGapOf(context);
}

double CalendarTimelineHourGridStyle::contentHeight(const QWidget *context)
{
    return CalendarTimelineHourGrid::contentHeight(timelineBottomInsetOf(context));
}

} // namespace vexo
