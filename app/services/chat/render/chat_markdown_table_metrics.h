#pragma once

namespace vexo {

// The geometry of a wide table's own scrollbar. All lengths in logical pixels.

// A table overflows when it can scroll by more than half a pixel.
[[nodiscard]] constexpr bool chatMarkdownTableOverflows(double maxScrollExtent)
{
    return maxScrollExtent > 0.5;
}

struct ChatMarkdownTableThumb
{
    double left = 0;
    double width = 0;
    double travel = 0;
};

// The thumb on a track of trackWidth for a viewport of viewportWidth scrolled to offset out of
// maxScrollExtent; never narrower than minThumbWidth nor wider than the track.
[[nodiscard]] ChatMarkdownTableThumb chatMarkdownTableThumb(double viewportWidth, double maxScrollExtent,
                                                            double trackWidth, double offset, double minThumbWidth);
// The offset a press at x on the track jumps to.
[[nodiscard]] double chatMarkdownTableOffsetForPress(double x, double trackWidth, double maxScrollExtent);
// The offset after dragging the thumb by dx.
[[nodiscard]] double chatMarkdownTableOffsetForDrag(double offset, double dx, double travel, double maxScrollExtent);

} // namespace vexo
