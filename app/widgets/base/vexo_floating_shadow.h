#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "theme/vexo_shadow_painter.h"

#include <QWidget>

namespace vexo {

// The shadow under a floating panel, drawn from the cached shadow pixmaps. A sibling below the
// panel that lets every press through, so its margin never takes a click meant for what lies
// underneath.
class VexoFloatingShadow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMargin = 24;

    explicit VexoFloatingShadow(QWidget *window);
    // Places the shadow around the panel's box (in the parent's coordinates).
    void follow(const QRect &panel, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VexoShadowPainter m_painter;
    double m_radius = 12;
};

// A floating panel's rounded box: fill and a one-pixel border inside the box.
void paintVexoPanelBox(QPainter &painter, const QRectF &box, double radius, const VexoColor &fill,
                       const VexoColor &border);

} // namespace vexo
