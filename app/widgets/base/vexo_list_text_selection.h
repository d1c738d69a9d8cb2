#pragma once

#include <QString>

#include <optional>

namespace vexo {

// A selected span of one text, in UTF-16 positions.
struct VexoTextSpan
{
    int start = 0;
    int end = 0;
    [[nodiscard]] bool isEmpty() const { return end <= start; }
    [[nodiscard]] bool operator==(const VexoTextSpan &) const = default;
};

// How far a drag in a painted column may reach.
enum class VexoListSelectionReach {
    // The one text where it began: a transcript sentence is explained on its own.
    oneText,
    // The lane where it began, through any number of rows: several translations or cards copied at once.
    acrossRows,
};

// A place in a column's selectable text: the row by its key (so a row that moves keeps its
// selection), which of the row's texts (its lane), and a position in that text; -1 stands before
// the heading drawn above the lane's text in that row (its speaker), which is taken whole.
struct VexoListTextPoint
{
    QString rowKey;
    int lane = 0;
    int offset = 0;
    [[nodiscard]] bool operator==(const VexoListTextPoint &) const = default;
};

// The two ends of a selection as the user made them: the cursor may lie before the anchor.
struct VexoListTextSelection
{
    VexoListTextPoint anchor;
    VexoListTextPoint cursor;
};

// A selection with its rows looked up and its ends in reading order.
struct VexoListSelectionRange
{
    int lane = 0;
    int firstRow = 0;
    int firstOffset = 0;
    int lastRow = 0;
    int lastOffset = 0;

    // Orders two ends given their rows; none when they lie in different lanes.
    [[nodiscard]] static std::optional<VexoListSelectionRange> of(int anchorRow, const VexoListTextPoint &anchor,
                                                                       int cursorRow, const VexoListTextPoint &cursor);
    // The part of a row's text of the given length that the range covers; empty outside it.
    [[nodiscard]] VexoTextSpan spanIn(int row, int lane, int length) const;
    // Whether the range runs over the heading above a row's text in the lane: it begins before it
    // and ends past it.
    [[nodiscard]] bool coversHeadingOf(int row, int lane) const;
    [[nodiscard]] bool isCollapsed() const { return firstRow == lastRow && firstOffset >= lastOffset; }
};

} // namespace vexo
