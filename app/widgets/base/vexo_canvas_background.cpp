/*
 * Paints the theme's canvas colour behind one child page and, where the style has a background
 * picture, that picture over the colour. The constructor and theme changes run syncMedia, which
 * loads a new picture from the resources or through the fetcher; both ways end in showFile. An
 * empty m_scaled tells paintEvent to fit the picture again, so a new picture or a resize only
 * clears it.
 */
#include "widgets/base/vexo_canvas_background.h"

#include "theme/vexo_theme_resources.h"
#include "theme/vexo_theme_scope.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace vexo {

VexoCanvasBackground::VexoCanvasBackground(QWidget *parent, VexoBackgroundFetcher fetcher)
    : QWidget(parent), m_fetcher(std::move(fetcher))
{
    ensureVexoThemeResources();
    // Qt no longer clears the area before painting, so paintEvent has to cover the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    VexoThemeScope::follow(this, [this] { syncMedia(); });
    syncMedia();
}

void VexoCanvasBackground::setChild(QWidget *child)
{
    // Setting the same child again keeps it; null removes the page. The old page goes through
    // deleteLater, so its own handler may trigger the swap.
    if (m_child && m_child != child)
        m_child->deleteLater();
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
}

void VexoCanvasBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    m_scaled = {};
}

void VexoCanvasBackground::syncMedia()
{
    const VexoStyleMedia media = vexoMedia(this);
    // When only the opacity changes, say, the loaded picture stays and the final update is enough.
    const bool sourceChanged = media.desktopSource != m_media.desktopSource || media.packId != m_media.packId;
    m_media = media;
    if (sourceChanged) {
        ++m_generation; // a download for the old source is simply not shown
        m_picture = {};
        m_scaled = {};
        if (m_media.hasDesktopBackground()) {
            if (m_media.isNetworkSource()) {
                if (m_fetcher) {
                    // If this request starts at generation 3 and a theme switch raises the counter
                    // to 4, its late answer no longer matches.
                    const quint64 generation = m_generation;
                    m_fetcher(m_media.suggestedCacheName(), *m_media.desktopSource, this,
                              [this, generation](std::optional<QString> path) {
                                  if (generation == m_generation && path)
                                      showFile(*path);
                              });
                }
            } else if (const auto asset = m_media.assetPath()) {
                showFile(QStringLiteral(":/") + *asset);
            }
        }
    }
    update();
}

void VexoCanvasBackground::showFile(const QString &path)
{
    QImage image(path);
    if (image.isNull())
        qWarning().noquote() << "[ThemeBackground] cannot decode" << path.section(u'/', -1);
    // A null image is stored too: paintEvent then stops after the canvas colour.
    m_picture = image;
    m_scaled = {};
    update();
}

void VexoCanvasBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), vexo(this).backgroundCanvas.toQColor());
    if (m_picture.isNull() || !m_media.hasDesktopBackground() || width() <= 0 || height() <= 0)
        return;
    if (m_scaled.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // Scaled in device pixels to stay sharp: 800x600 at a ratio of 1.5 gives 1200x900, and
        // setting the ratio on the pixmap brings it back to 800x600 logical units.
        const QSize target = (QSizeF(size()) * dpr).toSize();
        const auto mode = m_media.fit == VexoMediaFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
        QImage fitted = m_picture.scaled(target, mode, Qt::SmoothTransformation);
        m_scaled = QPixmap::fromImage(fitted);
        m_scaled.setDevicePixelRatio(dpr);
    }
    p.setOpacity(std::clamp(m_media.opacity, 0.0, 1.0));
    const QSizeF logical = m_scaled.deviceIndependentSize();
    // A 1600x900 picture covering 800x800 becomes 1422x800 and starts at x = -311, cropped evenly
    // on both sides; fitted inside, it is 800x450 and starts at y = 175.
    const QPointF origin((width() - logical.width()) / 2, (height() - logical.height()) / 2);
    p.drawPixmap(origin, m_scaled);
}

} // namespace vexo
