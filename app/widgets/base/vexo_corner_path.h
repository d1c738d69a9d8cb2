#pragma once

#include <QPainterPath>
#include <QRectF>

namespace vexo {

// A box's outline with a radius of its own for each corner (0 for a square one); each radius is
// kept within half the box's width and height.
struct VexoCornerRadii
{
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
};
[[nodiscard]] QPainterPath vexoCornerPath(const QRectF &box, VexoCornerRadii radii);

} // namespace vexo
