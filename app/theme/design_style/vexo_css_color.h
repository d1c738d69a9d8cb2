#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace vexo {

// An sRGB colour with real channels 0..1. Alpha read from rgba() stays exactly as written,
// which QColor's 16-bit channels would not keep.
struct VexoColor
{
    double a = 0;
    double r = 0;
    double g = 0;
    double b = 0;

    [[nodiscard]] static constexpr VexoColor fromArgb(quint32 argb)
    {
        return {((argb >> 24) & 0xFF) / 255.0, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                (argb & 0xFF) / 255.0};
    }
    // Channels rounded to bytes.
    [[nodiscard]] quint32 argb() const;
    [[nodiscard]] QColor toQColor() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
    [[nodiscard]] VexoColor withAlpha(double alpha) const { return {alpha, r, g, b}; }
    [[nodiscard]] static VexoColor lerp(const VexoColor &x, const VexoColor &y, double t);

    bool operator==(const VexoColor &) const = default;
};

// "transparent", #rgb / #rrggbb / #rrggbbaa, rgb()/rgba(); nothing for any other text.
[[nodiscard]] std::optional<VexoColor> parseVexoCssColor(const QString &text);

} // namespace vexo
