#pragma once

namespace vexo {

struct VexoFoundation;

// The record page's column widths for the width the grid gets. All lengths in logical pixels.
struct MeetingDesktopGridLayout
{
    static constexpr double kGridColumnWidth = 73;
    static constexpr int kSideSpan = 4;
    static constexpr double kMinMainColumnWidth = 100;

    double mainColumnWidth = kMinMainColumnWidth;
    bool hasSideColumn = false;
    double mainOutsetStart = 0;
    double mainOutsetEnd = 0;
    double sideOutsetEnd = 0;
    double rightMarginBorrow = 0;

    // n columns of the twelve-column grid with their gutters; 0 for n <= 0.
    [[nodiscard]] static double widthForSpan(const VexoFoundation &tokens, int columns);
    [[nodiscard]] static double interpretWidth(const VexoFoundation &tokens) { return widthForSpan(tokens, kSideSpan); }
    // The end margin the grid takes over from the shell so the last column's scrollbar lies in it.
    [[nodiscard]] static double shellRightMarginBorrow(const VexoFoundation &tokens, bool hasSideColumn, bool sideIsInterpret);
    [[nodiscard]] static MeetingDesktopGridLayout resolve(const VexoFoundation &tokens, bool hasSideColumn, bool sideIsInterpret,
                                                          double availableWidth);

    bool operator==(const MeetingDesktopGridLayout &) const = default;
};

} // namespace vexo
