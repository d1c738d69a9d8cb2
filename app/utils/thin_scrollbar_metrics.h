#pragma once

namespace vexo {

// The geometry of a thin horizontal scrollbar drawn under what it scrolls (a wide chat table, the
// meeting detail's tab strip). All lengths in logical pixels.

struct ThinScrollbarThumb
{
    double left = 0;
    double width = 0;
    double travel = 0;
};

// The thumb on a track of trackWidth for a viewport of viewportWidth scrolled to offset out of
// maxScrollExtent; never narrower than minThumbWidth nor wider than the track.
[[nodiscard]] ThinScrollbarThumb thinScrollbarThumb(double viewportWidth, double maxScrollExtent, double trackWidth,
                                                    double offset, double minThumbWidth);
// The offset a press at x on the track jumps to.
[[nodiscard]] double thinScrollbarOffsetForPress(double x, double trackWidth, double maxScrollExtent);
// The offset after dragging the thumb by dx.
[[nodiscard]] double thinScrollbarOffsetForDrag(double offset, double dx, double travel, double maxScrollExtent);

} // namespace vexo
