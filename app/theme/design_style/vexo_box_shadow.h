#pragma once

#include "theme/design_style/vexo_css_color.h"

#include <QList>
#include <QPointF>

namespace vexo {

// One shadow: spread is always 0 and the blur style normal in this design system.
struct VexoShadow
{
    VexoColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;

    bool operator==(const VexoShadow &) const = default;
};

using VexoShadowList = QList<VexoShadow>;

// "none" / empty: no shadow; "<dx>px <dy>px <blur>px <colour>": one shadow; anything else the fallback.
[[nodiscard]] VexoShadowList parseVexoBoxShadows(const QString &text, const VexoShadowList &fallback);

} // namespace vexo
