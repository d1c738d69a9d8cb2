/*
 * Turns the two ends of a drag over rows of text into one ordered range. The factory sorts the
 * ends by row and then by offset. The two queries are then asked row by row which characters, and
 * whether the heading, fall inside.
 */
#include "widgets/base/vexo_list_text_selection.h"

#include <algorithm>

namespace vexo {

std::optional<VexoListSelectionRange> VexoListSelectionRange::of(int anchorRow, const VexoListTextPoint &anchor,
                                                                          int cursorRow, const VexoListTextPoint &cursor)
{
    if (anchorRow < 0 || cursorRow < 0 || anchor.lane != cursor.lane)
        return std::nullopt;
    const bool anchorFirst = anchorRow < cursorRow || (anchorRow == cursorRow && anchor.offset <= cursor.offset);
    VexoListSelectionRange range;
    range.lane = anchor.lane;
    range.firstRow = anchorFirst ? anchorRow : cursorRow;
    range.firstOffset = anchorFirst ? anchor.offset : cursor.offset;
    range.lastRow = anchorFirst ? cursorRow : anchorRow;
    range.lastOffset = anchorFirst ? cursor.offset : anchor.offset;
    return range;
}

// For a range from row 2 offset 5 to row 4 offset 3 and texts of length 10, row 2 gives 5 to 10,
// row 3 gives 0 to 10 and row 4 gives 0 to 3. An offset of -1 clamps to 0.
VexoTextSpan VexoListSelectionRange::spanIn(int row, int lane, int length) const
{
    if (lane != this->lane || row < firstRow || row > lastRow || length <= 0)
        return {};
    const int start = row == firstRow ? std::clamp(firstOffset, 0, length) : 0;
    const int end = row == lastRow ? std::clamp(lastOffset, 0, length) : length;
    return end > start ? VexoTextSpan{start, end} : VexoTextSpan{};
}

bool VexoListSelectionRange::coversHeadingOf(int row, int lane) const
{
    if (lane != this->lane)
        return false;
    const bool beginsBefore = row > firstRow || (row == firstRow && firstOffset < 0);
    const bool endsPast = row < lastRow || (row == lastRow && lastOffset >= 0);
    return beginsBefore && endsPast;
}

} // namespace vexo
