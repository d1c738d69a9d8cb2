/*
 * Builds a closed outline clockwise from the top left, joining the sides with one quarter arc for
 * each corner.
 */
#include "widgets/base/vexo_corner_path.h"

#include <algorithm>

namespace vexo {

QPainterPath vexoCornerPath(const QRectF &box, VexoCornerRadii radii)
{
    // Half the shorter side: in a 100 by 20 box a radius of 30 becomes 10, so neighbouring arcs
    // cannot overlap.
    const double most = std::min(box.width(), box.height()) / 2;
    const double tl = std::clamp(radii.topLeft, 0.0, most);
    const double tr = std::clamp(radii.topRight, 0.0, most);
    const double br = std::clamp(radii.bottomRight, 0.0, most);
    const double bl = std::clamp(radii.bottomLeft, 0.0, most);
    QPainterPath path;
    path.moveTo(box.left() + tl, box.top());
    path.lineTo(box.right() - tr, box.top());
    // Qt measures angles counter-clockwise from three o'clock, so a sweep of -90 turns clockwise.
    path.arcTo(QRectF(box.right() - 2 * tr, box.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(box.right(), box.bottom() - br);
    path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(box.left() + bl, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(box.left(), box.top() + tl);
    path.arcTo(QRectF(box.left(), box.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace vexo
