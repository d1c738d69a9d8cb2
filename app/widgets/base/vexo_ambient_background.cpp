/*
 * Paints the canvas colour and, over it, two round glows that drift and change size with time.
 * Each timer tick turns elapsed clock time into a phase per glow, and painting eases that phase
 * into position and scale. syncMotion() alone starts and stops the timer, so whatever affects
 * motion (theme, activity, visibility, the appearance controller) has to call it. Stopping keeps
 * the phases, so the glows resume where they stood.
 */
#include "widgets/base/vexo_ambient_background.h"

#include "theme/appearance_controller.h"
#include "theme/vexo_theme_scope.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kFrameIntervalMs = 33; // ~30 frames per second
// Returned by blobProgress() as it is, without easing.
constexpr double kStillT = 0.35;

// Cubic Bézier (0.42, 0, 0.58, 1) solved for x by bisection; exact enough for drawing.
double easeInOut(double x)
{
    // One coordinate of a cubic curve from 0 to 1, where a and b are the middle control values.
    const auto bez = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // The curve's x grows with t, so 30 halvings of [0, 1] narrow t to about 1e-9. An x of 0.5
    // gives t = 0.5 and, by symmetry, a result of 0.5.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 30; ++i) {
        t = (lo + hi) / 2;
        if (bez(0.42, 0.58, t) < x)
            lo = t;
        else
            hi = t;
    }
    return bez(0.0, 1.0, t);
}

} // namespace

VexoAmbientBackground::VexoAmbientBackground(QWidget *parent) : QWidget(parent)
{
    // Qt does not erase the background first with this attribute, so paintEvent() must fill the
    // whole area before it can return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_blobs[0] = {11000, {-0.8, -0.15}, {90, -70}, 1.0, 1.28};
    m_blobs[1] = {14000, {-0.35, 0.85}, {-85, -80}, 1.12, 0.92};
    // The timer starts at the first call, so the first reading is about 0. Copies of the function
    // share it through the pointer and keep one time base.
    m_clock = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
    m_timer.setInterval(kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VexoAmbientBackground::tick);
    VexoThemeScope::follow(this, [this] {
        syncMotion();
        update();
    });
}

void VexoAmbientBackground::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    syncMotion();
    update();
}

void VexoAmbientBackground::setChild(QWidget *child)
{
    // Passing the current child again only lays it out anew; passing null drops the old one.
    if (m_child && m_child != child)
        m_child->deleteLater();
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
}

void VexoAmbientBackground::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    // Readings of two clocks can't be compared, so the next tick only records a time and moves
    // nothing.
    m_lastTick = -1;
}

bool VexoAmbientBackground::drawsBlobs() const
{
    const VexoColors &c = vexo(this);
    return m_active && (c.backgroundAmbientStart.a > 0 || c.backgroundAmbientEnd.a > 0);
}

bool VexoAmbientBackground::reduceMotion() const { return m_appearance && m_appearance->reduceMotion(); }

double VexoAmbientBackground::blobProgress(int blob) const
{
    if (reduceMotion())
        return kStillT;
    const double phase = m_blobs[blob].phase;
    // A phase of 1.4 gives 0.6 on the way back.
    const double value = phase <= 1 ? phase : 2 - phase; // forward, then backward
    return easeInOut(std::clamp(value, 0.0, 1.0));
}

void VexoAmbientBackground::syncMotion()
{
    VexoAppearanceController *appearance = VexoAppearanceScope::maybeOf(this);
    if (appearance != m_appearance) {
        // The old link goes before the new one is made, so a controller that is no longer in scope
        // can't drive this widget.
        QObject::disconnect(m_appearanceLink);
        m_appearance = appearance;
        if (appearance)
            m_appearanceLink = connect(appearance, &VexoAppearanceController::systemChanged, this, [this] {
                syncMotion();
                update();
            });
    }
    const bool run = drawsBlobs() && !reduceMotion() && isVisible();
    if (run && !m_timer.isActive()) {
        // Forgets the time before the pause; otherwise the first tick would add the whole pause
        // and the glows would jump.
        m_lastTick = -1;
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop(); // controllers stop where they are
    }
}

void VexoAmbientBackground::tick()
{
    const qint64 now = m_clock();
    if (m_lastTick >= 0) {
        const double dt = double(now - m_lastTick);
        // The period covers one direction: 5500 ms add 0.5 to the phase of the 11000 ms glow. The
        // remainder wraps a full there and back, so 1.9 plus 0.2 becomes 0.1.
        for (Blob &b : m_blobs)
            b.phase = std::fmod(b.phase + dt / b.periodMs, 2.0);
    }
    m_lastTick = now;
    update();
}

void VexoAmbientBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void VexoAmbientBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncMotion();
}

void VexoAmbientBackground::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncMotion();
}

const QPixmap &VexoAmbientBackground::gradient(int blob, const VexoColor &color, int diameter)
{
    // The colour fills the upper 32 bits and the diameter the lower. Drift and scale are not part
    // of the key, so moving frames reuse the pixmap.
    const quint64 key = (quint64(color.argb()) << 32) | quint32(diameter);
    if (m_gradientKeys[blob] != key || m_gradients[blob].isNull()) {
        const qreal dpr = devicePixelRatioF();
        const int device = std::max(1, int(std::lround(diameter * dpr)));
        QPixmap pm(device, device);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = device / 2.0;
        QRadialGradient g(QPointF(r, r), r);
        g.setColorAt(0.0, color.toQColor());
        // The glow has faded out at 64% of the radius, so the circle's rim never shows.
        g.setColorAt(0.64, color.withAlpha(0).toQColor());
        g.setColorAt(1.0, color.withAlpha(0).toQColor());
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, device, device));
        p.end();
        // Set after painting, because the drawing above counts in device pixels.
        pm.setDevicePixelRatio(dpr);
        m_gradients[blob] = pm;
        m_gradientKeys[blob] = key;
    }
    return m_gradients[blob];
}

void VexoAmbientBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VexoColors &c = vexo(this);
    p.fillRect(rect(), c.backgroundCanvas.toQColor());
    if (!drawsBlobs())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const VexoColor colors[2] = {c.backgroundAmbientStart, c.backgroundAmbientEnd};
    const QSizeF box(width() * 1.35, height() * 0.72);
    // An area of 1000 by 800 gives a box of 1350 by 576 and a diameter of 576.
    const int diameter = int(std::lround(std::min(box.width(), box.height())));
    if (diameter <= 0)
        return;
    for (int i = 0; i < 2; ++i) {
        if (colors[i].a <= 0)
            continue;
        const Blob &b = m_blobs[i];
        const double t = blobProgress(i);
        const double scale = b.scaleFrom + (b.scaleTo - b.scaleFrom) * t;
        // Aligned like a box inside the area: -1 at the near edge, 1 at the far edge.
        const QPointF boxOrigin((width() - box.width()) / 2 * (1 + b.alignment.x()),
                                (height() - box.height()) / 2 * (1 + b.alignment.y()));
        // In that area the first glow's box starts at (-35, 95.2), so its centre is (640, 383.2)
        // at t = 0 and (730, 313.2) at t = 1. The box is wider than the area, which turns the
        // horizontal alignment round: negative values move it right.
        const QPointF centre = boxOrigin + QPointF(box.width() / 2, box.height() / 2) + b.drift * t;
        const double d = diameter * scale;
        const QPixmap &pm = gradient(i, colors[i], diameter);
        // Scaling stretches the cached pixmap instead of drawing a new gradient: 576 at scale 1.28
        // is drawn about 737 wide.
        p.drawPixmap(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d), pm, QRectF(pm.rect()));
    }
}

} // namespace vexo
