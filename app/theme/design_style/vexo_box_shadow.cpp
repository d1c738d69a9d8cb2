/*
 * Turns one CSS-like shadow text into a list of at most one shadow, leaving the colour part to
 * parseVexoCssColor.
 */
#include "theme/design_style/vexo_box_shadow.h"

#include <QRegularExpression>

namespace vexo {

VexoShadowList parseVexoBoxShadows(const QString &input, const VexoShadowList &fallback)
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text == u"none")
        return {};
    // Each length needs its px, even a zero. "0px 4px 12px #000" gives offset (0, 4) and blur 12;
    // a fourth length would land in the colour group and lead to the fallback.
    static const QRegularExpression syntax(
        QStringLiteral(R"(^(-?\d+(?:\.\d+)?)px\s+(-?\d+(?:\.\d+)?)px\s+(-?\d+(?:\.\d+)?)px\s+(.+)$)"));
    const auto m = syntax.match(text);
    if (!m.hasMatch())
        return fallback;
    const auto color = parseVexoCssColor(m.captured(4));
    if (!color)
        return fallback;
    VexoShadow shadow;
    shadow.color = *color;
    shadow.offset = QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
    shadow.blurRadius = m.captured(3).toDouble();
    return {shadow};
}

} // namespace vexo
