/*
 * Shows a rendered mind map in a dialog route over the window, where it can be zoomed and dragged.
 * The page paints the canvas colour and places a top bar above the viewer. Wheel and mouse input
 * in the viewer end up as a zoom and an offset, and the drawn rectangle is worked out anew from
 * these and the widget's size at each paint. Zooming, panning and resizing all finish with the
 * same clamp, which keeps the offset in range.
 */
#include "widgets/minutes/meeting_mind_map_fullscreen.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr double mindMapMinZoom = 0.5;
constexpr double mindMapMaxZoom = 5.0;

// The full-screen page: canvas colour, top bar, then the viewer.
class MindMapFullscreenPage : public QWidget
{
public:
    MindMapFullscreenPage(const MeetingMindMapRenderResult &result, const std::function<void()> &back, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("meeting-mind-map-fullscreen"));
        const S texts = windowTexts(parent);
        // Placed by hand: a layout would report the title's height for width and the route
        // would then size the page to the bar alone.
        auto *bar = new QWidget(this);
        bar->setFixedHeight(static_cast<int>(vexoGeometry(parent).navigationMinimal()));
        auto *row = new QHBoxLayout(bar);
        const int inset = static_cast<int>(vexoSpace(parent).insetCard());
        row->setContentsMargins(inset, 0, inset, 0);
        auto *backButton = new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), texts.commonBack(), back, {}, bar);
        backButton->setObjectName(QStringLiteral("meeting-mind-map-back"));
        row->addWidget(backButton);
        row->addSpacing(static_cast<int>(vexoSpace(parent).stackRelated()));
        row->addWidget(new VexoText(texts.mindMapTitle(), { VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold }, bar), 1);
        m_bar = bar;
        m_viewer = new MeetingMindMapPanZoomView(result, this);
    }

    [[nodiscard]] QSize sizeHint() const override { return { 100000, 100000 }; } // the route bounds it to the window

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), vexo(this).backgroundCanvas.toQColor());
    }
    void resizeEvent(QResizeEvent *) override
    {
        m_bar->setGeometry(0, 0, width(), m_bar->height());
        // The viewer gets what the bar leaves; on a page lower than the bar that is 0, not a
        // negative height.
        m_viewer->setGeometry(0, m_bar->height(), width(), std::max(0, height() - m_bar->height()));
    }

private:
    QWidget *m_bar = nullptr;
    QWidget *m_viewer = nullptr;
};

} // namespace

MeetingMindMapPanZoomView::MeetingMindMapPanZoomView(const MeetingMindMapRenderResult &result, QWidget *parent)
    : QWidget(parent)
    , m_logicalSize(result.size)
{
    setObjectName(QStringLiteral("meeting-mind-map-viewer"));
    // The PNG supplies only the pixels; fitting uses result.size, so the picture's resolution does
    // not change how large it is shown.
    m_picture.loadFromData(result.png, "PNG");
    setCursor(Qt::OpenHandCursor);
}

double MeetingMindMapPanZoomView::margin() const
{
    return vexoSpace(this).heroDefault() + vexoSpace(this).insetCard();
}

QSizeF MeetingMindMapPanZoomView::fittedSize() const
{
    if (m_logicalSize.isEmpty())
        return {};
    return m_logicalSize.scaled(QSizeF(size()), Qt::KeepAspectRatio);
}

QRectF MeetingMindMapPanZoomView::pictureRect() const
{
    // A 1000 x 500 picture in an 800 x 600 view is fitted to 800 x 400; at zoom 2 without offset
    // it is drawn 1600 x 800 from (-400, -100).
    const QSizeF shown = fittedSize() * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_offset;
    return { centre - QPointF(shown.width() / 2, shown.height() / 2), shown };
}

void MeetingMindMapPanZoomView::clampOffset()
{
    const QSizeF shown = fittedSize() * m_zoom;
    // The centre may move by half of what the picture and its two margins exceed the view by. With
    // a margin of 40, a picture 1600 wide in a view of 800 may shift (1600 + 80 - 800) / 2 = 440
    // either way; one that fits with its margins has range 0 and stays centred.
    const double rangeX = std::max(0.0, (shown.width() + 2 * margin() - width()) / 2);
    const double rangeY = std::max(0.0, (shown.height() + 2 * margin() - height()) / 2);
    m_offset = QPointF(std::clamp(m_offset.x(), -rangeX, rangeX), std::clamp(m_offset.y(), -rangeY, rangeY));
}

void MeetingMindMapPanZoomView::zoomAt(double factor, QPointF anchor)
{
    const double zoom = std::clamp(m_zoom * factor, mindMapMinZoom, mindMapMaxZoom);
    // The shift below needs the factor that really takes effect: at zoom 4.8 a factor of 1.1 asks
    // for 5.28 but gets 5, so applied is about 1.04. At a limit it is 1 and the offset stays.
    const double applied = zoom / m_zoom;
    // The point under the anchor stays under it.
    const QPointF centre = QRectF(rect()).center();
    const QPointF fromCentre = anchor - centre - m_offset;
    // An anchor 100 right of the picture's centre with applied 1.1 would drift 10 further right,
    // so the offset takes -10. The clamp below has the last word and can move the point near the
    // edges.
    m_offset -= fromCentre * (applied - 1);
    m_zoom = zoom;
    clampOffset();
    update();
}

void MeetingMindMapPanZoomView::panBy(QPointF delta)
{
    m_offset += delta;
    clampOffset();
    update();
}

void MeetingMindMapPanZoomView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(pictureRect(), m_picture, QRectF(m_picture.rect()));
}

void MeetingMindMapPanZoomView::resizeEvent(QResizeEvent *)
{
    clampOffset();
}

void MeetingMindMapPanZoomView::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for a notch of a common wheel. As a power, two notches give 1.21 whether they
    // come in one event or two, and finer wheels zoom by fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAt(std::pow(1.1, steps), event->position());
    event->accept();
}

void MeetingMindMapPanZoomView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void MeetingMindMapPanZoomView::mouseMoveEvent(QMouseEvent *event)
{
    // Only a left press sets the start, so moving with just another button held pans nothing.
    if (!m_dragFrom)
        return;
    panBy(event->position() - *m_dragFrom);
    // The start follows the pointer, so each move pans by the step since the last one and not by
    // the whole drag again.
    m_dragFrom = event->position();
}

void MeetingMindMapPanZoomView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

// The picture and size are copied while the page is built, so result need not outlive the call.
// Returns null when no overlay root is found for context.
VexoDialogRoute *openMeetingMindMapFullscreen(QWidget *context, const MeetingMindMapRenderResult &result)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return nullptr;
    auto *route = new VexoDialogRoute(window, true, {}); // owned by window
    route->setContent(new MindMapFullscreenPage(result, route->closer(), route), QSize(100000, 100000)); // owned by route; the window bounds it
    return route;
}

} // namespace vexo
