/*
 * Splits the available width between the main column and an optional side column, starting from
 * the side column's fixed span and leaving the rest to the main one.
 */
#include "widgets/record/meeting_desktop_grid_layout.h"

#include "theme/vexo_foundation.h"

#include <algorithm>

namespace vexo {

double MeetingDesktopGridLayout::widthForSpan(const VexoFoundation &tokens, int columns)
{
    if (columns <= 0)
        return 0;
    // Gutters lie only between columns, so 4 columns take 4 * 73 = 292 plus three gutters.
    return columns * kGridColumnWidth + (columns - 1) * tokens.spaceSectionDefault;
}

double MeetingDesktopGridLayout::shellRightMarginBorrow(const VexoFoundation &tokens, bool hasSideColumn, bool sideIsInterpret)
{
    return !hasSideColumn || sideIsInterpret ? tokens.spacePageGutter : 0;
}

MeetingDesktopGridLayout MeetingDesktopGridLayout::resolve(const VexoFoundation &tokens, bool hasSideColumn,
                                                           bool sideIsInterpret, double availableWidth)
{
    MeetingDesktopGridLayout layout;
    layout.hasSideColumn = hasSideColumn;
    layout.rightMarginBorrow = shellRightMarginBorrow(tokens, hasSideColumn, sideIsInterpret);
    const double reserve = hasSideColumn ? tokens.spaceSectionDefault + 1 + interpretWidth(tokens) : 0;
    // The minimum wins over the space at hand: a width of 50 with no side column still gives 100.
    layout.mainColumnWidth = std::max(kMinMainColumnWidth, availableWidth - reserve - layout.rightMarginBorrow);
    layout.mainOutsetStart = tokens.spaceInsetCard;
    layout.mainOutsetEnd = hasSideColumn ? 0 : tokens.spacePageGutter;
    layout.sideOutsetEnd = hasSideColumn && sideIsInterpret ? tokens.spacePageGutter : 0;
    return layout;
}

} // namespace vexo
