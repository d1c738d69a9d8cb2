/*
 * Parses CSS colour text into real channels and converts between those and packed bytes. The
 * parser trims the text, then tries the transparent keyword, the hex forms and last the
 * rgb()/rgba() form; a failure at any step gives an empty optional, not a default colour. Channels
 * stay real numbers until argb() rounds them.
 */
#include "theme/design_style/vexo_css_color.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// 0.5 becomes 127.5 and rounds to 128. The clamp keeps a channel outside 0..1 from spilling into
// its neighbour's bits in argb().
int toByte(double channel) { return std::clamp(int(std::lround(channel * 255.0)), 0, 255); }

std::optional<int> hexValue(QStringView digits)
{
    bool ok = false;
    const uint v = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return int(v);
}

std::optional<VexoColor> parseHex(QStringView hex)
{
    // The digits are checked first because toUInt alone is more lenient, for example about
    // surrounding spaces.
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return std::nullopt;
    }
    if (hex.size() == 3) {
        int ch[3];
        for (int i = 0; i < 3; ++i) {
            // Each digit is written twice, so #f80 means the same as #ff8800.
            const QString doubled = QString(2, hex[i]);
            const auto v = hexValue(doubled);
            if (!v)
                return std::nullopt;
            ch[i] = *v;
        }
        return VexoColor{1.0, ch[0] / 255.0, ch[1] / 255.0, ch[2] / 255.0};
    }
    if (hex.size() == 6) {
        const auto v = hexValue(hex);
        if (!v)
            return std::nullopt;
        // Six digits carry no alpha, so the top byte is set to opaque: ff8800 becomes 0xFFFF8800.
        return VexoColor::fromArgb(0xFF000000u | quint32(*v));
    }
    if (hex.size() == 8) {
        int ch[4];
        for (int i = 0; i < 4; ++i) {
            // Read in pairs, since eight digits need not fit the int that hexValue returns. The
            // text has alpha last while VexoColor has it first: #ff880080 gives an alpha of
            // 128/255.
            const auto v = hexValue(hex.mid(i * 2, 2));
            if (!v)
                return std::nullopt;
            ch[i] = *v;
        }
        return VexoColor{ch[3] / 255.0, ch[0] / 255.0, ch[1] / 255.0, ch[2] / 255.0};
    }
    return std::nullopt;
}

// The rgba pattern also matches malformed numbers such as "1.2.3"; this conversion is what rejects
// them.
std::optional<double> parseReal(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

quint32 VexoColor::argb() const
{
    return (quint32(toByte(a)) << 24) | (quint32(toByte(r)) << 16) | (quint32(toByte(g)) << 8) | quint32(toByte(b));
}

VexoColor VexoColor::lerp(const VexoColor &x, const VexoColor &y, double t)
{
    // t is not clamped: 0 gives x, 1 gives y, and values outside that range extrapolate.
    const auto mix = [t](double p, double q) { return p + (q - p) * t; };
    return {mix(x.a, y.a), mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b)};
}

std::optional<VexoColor> parseVexoCssColor(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A default VexoColor has all channels at 0, which is fully transparent black.
    if (text == u"transparent")
        return VexoColor{};
    if (text.startsWith(u'#'))
        return parseHex(QStringView(text).mid(1));

    static const QRegularExpression rgba(
        QStringLiteral(R"(^rgba?\(\s*([0-9.]+)\s*,\s*([0-9.]+)\s*,\s*([0-9.]+)\s*(?:,\s*([0-9.]+)\s*)?\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = rgba.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const auto v = parseReal(m.captured(i + 1));
        if (!v)
            return std::nullopt;
        // Halves round away from zero; channels beyond a byte are held to 255.
        channels[i] = std::clamp(int(std::round(*v)), 0, 255);
    }
    // Alpha is optional under either function name and is clamped but not rounded, so 0.35 stays
    // 0.35.
    double alpha = 1.0;
    if (m.hasCaptured(4)) {
        const auto v = parseReal(m.captured(4));
        if (!v)
            return std::nullopt;
        alpha = std::clamp(*v, 0.0, 1.0);
    }
    return VexoColor{alpha, channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0};
}

} // namespace vexo
