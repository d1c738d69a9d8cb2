/*
 * Converts between scroll offsets and thumb positions with stateless arithmetic; the travel found
 * with the thumb feeds the drag conversion.
 */
#include "utils/thin_scrollbar_metrics.h"

#include <algorithm>

namespace vexo {

ThinScrollbarThumb thinScrollbarThumb(double viewportWidth, double maxScrollExtent, double trackWidth, double offset,
                                      double minThumbWidth)
{
    if (maxScrollExtent <= 0 || trackWidth <= 0)
        return {};
    // A viewport of 300 with 900 more to scroll fills a quarter of the content, so a 200 track
    // gets a 50 thumb.
    const double proportional = viewportWidth / (viewportWidth + maxScrollExtent) * trackWidth;
    // The minimum is capped by the track because std::clamp needs low <= high.
    const double width = std::clamp(proportional, std::min(minThumbWidth, trackWidth), trackWidth);
    const double travel = trackWidth - width;
    const double left = travel > 0 ? std::clamp(offset / maxScrollExtent, 0.0, 1.0) * travel : 0;
    return {left, width, travel};
}

double thinScrollbarOffsetForPress(double x, double trackWidth, double maxScrollExtent)
{
    if (trackWidth <= 0)
        return 0;
    return std::clamp(x / trackWidth, 0.0, 1.0) * maxScrollExtent;
}

double thinScrollbarOffsetForDrag(double offset, double dx, double travel, double maxScrollExtent)
{
    if (travel <= 0)
        return offset;
    return std::clamp(offset + dx / travel * maxScrollExtent, 0.0, maxScrollExtent);
}

} // namespace vexo
