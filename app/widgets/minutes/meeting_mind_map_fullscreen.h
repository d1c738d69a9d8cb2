#pragma once

#include "widgets/minutes/meeting_mind_map_renderer.h"

#include <QPixmap>
#include <QWidget>

namespace vexo {

class VexoDialogRoute;

// The picture fitted into the view, zoomed 0.5 to 5 times with the wheel and dragged with the
// mouse, never further than the margin beyond its edges.
class MeetingMindMapPanZoomView : public QWidget
{
    Q_OBJECT

public:
    MeetingMindMapPanZoomView(const MeetingMindMapRenderResult &result, QWidget *parent = nullptr);

    [[nodiscard]] double zoom() const { return m_zoom; }
    [[nodiscard]] QPointF offset() const { return m_offset; }
    // Zooms around a point of the view, within 0.5 to 5.
    void zoomAt(double factor, QPointF anchor);
    void panBy(QPointF delta);
    // Where the picture is drawn in the view.
    [[nodiscard]] QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QSizeF fittedSize() const;
    [[nodiscard]] double margin() const;
    void clampOffset();

    QPixmap m_picture;
    QSizeF m_logicalSize;
    double m_zoom = 1;
    QPointF m_offset; // of the picture's centre from the view's centre
    std::optional<QPointF> m_dragFrom;
};

// Shows the picture on a page of its own over the window: a top bar with back and the title,
// and the pan-and-zoom view. Escape or back closes it.
VexoDialogRoute *openMeetingMindMapFullscreen(QWidget *context, const MeetingMindMapRenderResult &result);

} // namespace vexo
