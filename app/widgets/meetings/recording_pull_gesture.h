#pragma once

namespace vexo {

// Pull-to-refresh on a desktop list: the wheel turned on towards the top, or a press dragged down,
// while the list already shows its top. Distances are logical pixels; a drag pulls at half speed.
class RecordingPullGesture
{
public:
    static constexpr double kThreshold = 72;

    // A wheel turn of pixels (positive: towards the top). True when it completes a pull; a turn the
    // other way, or one while the list is not at its top, ends the pull.
    bool wheel(double pixels, bool atTop);
    void pressed(double y, bool atTop);
    void moved(double y);
    // True when the drag ended past the threshold.
    bool released();
    void reset();

    [[nodiscard]] double distance() const { return m_distance; }
    // 0 to 1: how far towards a refresh the pull has come.
    [[nodiscard]] double progress() const;

private:
    double m_distance = 0;
    double m_dragStart = 0;
    bool m_dragging = false;
};

} // namespace vexo
