/*
 * Wheel turns add up, or one press and drag is followed, into a single shared distance, and a
 * completed pull is reported once because the state is cleared with it.
 */
#include "widgets/meetings/recording_pull_gesture.h"

#include <algorithm>

namespace vexo {

bool RecordingPullGesture::wheel(double pixels, bool atTop)
{
    if (pixels <= 0 || !atTop) {
        reset();
        return false;
    }
    m_distance += pixels;
    if (m_distance < kThreshold)
        return false;
    reset();
    return true;
}

void RecordingPullGesture::pressed(double y, bool atTop)
{
    m_distance = 0;
    m_dragging = atTop;
    m_dragStart = y;
}

void RecordingPullGesture::moved(double y)
{
    // Dragging from y 100 to 244 gives 72 and just reaches the threshold; above the start it stays
    // 0.
    if (m_dragging)
        m_distance = std::max(0.0, (y - m_dragStart) / 2);
}

bool RecordingPullGesture::released()
{
    const bool pulled = m_dragging && m_distance >= kThreshold;
    reset();
    return pulled;
}

void RecordingPullGesture::reset()
{
    m_distance = 0;
    m_dragging = false;
}

double RecordingPullGesture::progress() const
{
    return std::clamp(m_distance / kThreshold, 0.0, 1.0);
}

} // namespace vexo
