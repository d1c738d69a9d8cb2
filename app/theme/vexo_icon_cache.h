#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>

#include <memory>
#include <optional>

namespace vexo {

class VexoSvgDrawing;

// Rendered icons, keyed by asset path, size, tint, device-pixel ratio and mirroring, so a
// repaint never re-rasterises an SVG. One per theme scope; UI thread only.
class VexoIconCache
{
public:
    VexoIconCache();
    ~VexoIconCache();

    // asset is a resource path ("assets/icons/vexo/back.svg"); an unknown asset gives a null pixmap.
    [[nodiscard]] QPixmap pixmap(const QString &asset, double logicalSize, const std::optional<QColor> &tint,
                                 double devicePixelRatio, bool mirrored);
    [[nodiscard]] int size() const { return int(m_pixmaps.size()); }
    void clear();

private:
    VexoSvgDrawing *renderer(const QString &asset);

    QHash<QString, std::shared_ptr<VexoSvgDrawing>> m_renderers; // null: an asset that cannot be drawn
    QHash<QString, QPixmap> m_pixmaps;
};

} // namespace vexo
