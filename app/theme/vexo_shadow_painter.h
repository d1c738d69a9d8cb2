#pragma once

#include "theme/design_style/vexo_box_shadow.h"

#include <QHash>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vexo {

// Paints shadow lists under rounded boxes. Each blurred shape is rendered once per size, radius,
// blur, colour and device-pixel ratio and then blitted, never recomputed per frame.
// One per theme scope or widget; UI thread only.
class VexoShadowPainter
{
public:
    void paint(QPainter &painter, const QRectF &box, double cornerRadius, const VexoShadowList &shadows);
    [[nodiscard]] int cachedCount() const { return int(m_cache.size()); }

private:
    [[nodiscard]] QPixmap shadowPixmap(const QSizeF &box, double radius, const VexoShadow &shadow, double dpr);

    QHash<QString, QPixmap> m_cache;
};

} // namespace vexo
