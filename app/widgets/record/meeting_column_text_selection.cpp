/*
 * Puts the two ends of a selection into top-to-bottom order and then cuts the range into one span
 * per row, where rows outside it or in another lane get an empty span.
 */
#include "widgets/record/meeting_column_text_selection.h"

#include <algorithm>

namespace vexo {

std::optional<MeetingColumnSelectionRange> MeetingColumnSelectionRange::of(int anchorRow, const MeetingColumnTextPoint &anchor,
                                                                          int cursorRow, const MeetingColumnTextPoint &cursor)
{
    if (anchorRow < 0 || cursorRow < 0 || anchor.lane != cursor.lane)
        return std::nullopt;
    const bool anchorFirst = anchorRow < cursorRow || (anchorRow == cursorRow && anchor.offset <= cursor.offset);
    MeetingColumnSelectionRange range;
    range.lane = anchor.lane;
    range.firstRow = anchorFirst ? anchorRow : cursorRow;
    range.firstOffset = anchorFirst ? anchor.offset : cursor.offset;
    range.lastRow = anchorFirst ? cursorRow : anchorRow;
    range.lastOffset = anchorFirst ? cursor.offset : anchor.offset;
    return range;
}

MeetingTextSpan MeetingColumnSelectionRange::spanIn(int row, int lane, int length) const
{
    if (lane != this->lane || row < firstRow || row > lastRow || length <= 0)
        return {};
    // Only the end rows are cut, with offsets held within length. Rows 2 to 4 with offsets 5 and 3
    // give row 2 from 5 on, row 3 whole and row 4 up to 3.
    const int start = row == firstRow ? std::clamp(firstOffset, 0, length) : 0;
    const int end = row == lastRow ? std::clamp(lastOffset, 0, length) : length;
    return end > start ? MeetingTextSpan{start, end} : MeetingTextSpan{};
}

} // namespace vexo
