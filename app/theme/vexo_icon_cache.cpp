/*
 * Turns SVG resources into pixmaps of an exact device size and remembers them. pixmap looks in the
 * pixmap cache first, and on a miss asks renderer for the parsed drawing, rasterises it, tints it
 * if asked and stores the result. Parsed drawings live in a second map, so a new size or tint does
 * not load the file again.
 */
#include "theme/vexo_icon_cache.h"

#include "theme/vexo_svg_drawing.h"
#include "theme/vexo_theme_resources.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

namespace vexo {

namespace {

// Enough for every icon of a few windows at two ratios; beyond it the cache starts over.
constexpr int kIconCacheMaxEntries = 2048;

} // namespace

VexoIconCache::VexoIconCache() { ensureVexoThemeResources(); }
VexoIconCache::~VexoIconCache() = default;

// Parsed drawings stay, and so do the null entries of assets that failed to load.
void VexoIconCache::clear() { m_pixmaps.clear(); }

VexoSvgDrawing *VexoIconCache::renderer(const QString &asset)
{
    auto it = m_renderers.find(asset);
    if (it == m_renderers.end()) {
        std::shared_ptr<VexoSvgDrawing> drawing = vexoSvgFromFile(QStringLiteral(":/") + asset);
        // The null is stored too, so a missing asset is looked up and warned about once, not at
        // each repaint.
        if (!drawing)
            qWarning().noquote() << "[VexoIcon] cannot load icon" << asset;
        it = m_renderers.insert(asset, std::move(drawing));
    }
    return it.value().get();
}

QPixmap VexoIconCache::pixmap(const QString &asset, double logicalSize, const std::optional<QColor> &tint,
                              double devicePixelRatio, bool mirrored)
{
    // 24 at a ratio of 1.5 gives 36 pixels; the floor of 1 keeps a tiny size from making an empty
    // image.
    const int device = std::max(1, int(std::lround(logicalSize * devicePixelRatio)));
    const QString key = asset + u'|' + QString::number(device) + u'|' +
                        (tint ? QString::number(tint->rgba64(), 16) : QStringLiteral("-")) + u'|' +
                        QString::number(devicePixelRatio) + (mirrored ? u'm' : u'n');
    if (const auto it = m_pixmaps.constFind(key); it != m_pixmaps.cend())
        return it.value();

    VexoSvgDrawing *svg = renderer(asset);
    if (!svg)
        return {};
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (mirrored) {
            // Together these map x to device - x, flipping the icon within its own square.
            p.translate(device, 0);
            p.scale(-1, 1);
        }
        svg->render(&p, QRectF(0, 0, device, device));
        if (tint) {
            // Source-in: every painted pixel takes the tint and keeps its own coverage.
            p.resetTransform();
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), *tint);
        }
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    // Emptied before the insert, so the new pixmap is kept.
    if (m_pixmaps.size() >= kIconCacheMaxEntries)
        m_pixmaps.clear();
    m_pixmaps.insert(key, pm);
    return pm;
}

} // namespace vexo
