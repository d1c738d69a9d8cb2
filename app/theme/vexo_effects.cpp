/*
 * Holds the built-in shadow sets for light and dark, links package keys to the shadow lists they
 * may replace, and supplies the on-screen keyboard colours. builtIn returns shared constants; a
 * caller that wants to change a list copies the set first and then reaches the list through
 * listForKey. Shadow sets switch over at the midpoint of a transition, whereas keyboard colours
 * are blended.
 */
#include "theme/vexo_effects.h"

namespace vexo {

namespace {

// A list with a single shadow, shifted only vertically. one(0x1A1A1918, 4, 14) is colour 1A1918 at
// alpha 0x1A, about 10%, moved down 4 and blurred by 14.
VexoShadowList one(quint32 argb, double dy, double blur)
{
    VexoShadow s;
    s.color = VexoColor::fromArgb(argb);
    s.offset = QPointF(0, dy);
    s.blurRadius = blur;
    return {s};
}

} // namespace

const VexoEffects &VexoEffects::builtIn(VexoBrightness brightness)
{
    // Filled by position, so the order here must match the member order of VexoEffects. The sets
    // are built on first use and live until the program ends, which keeps the returned reference
    // valid.
    static const VexoEffects light{VexoBrightness::light,        one(0x0F1A1918, 1, 5),  one(0x1A1A1918, 4, 14),
                                   one(0x2E1A1918, 14, 44),      one(0x591A1918, 24, 70), one(0x3D0B8A6D, 0, 12),
                                   one(0x6B0B8A6D, 0, 16),       one(0x61C23A2A, 0, 16)};
    static const VexoEffects dark{VexoBrightness::dark,         one(0x47000000, 1, 5),  one(0x57000000, 4, 14),
                                  one(0x75000000, 14, 44),      one(0x94000000, 24, 70), one(0x475FBCA0, 0, 12),
                                  one(0x7A5FBCA0, 0, 18),       one(0x70D0574A, 0, 18)};
    return brightness == VexoBrightness::dark ? dark : light;
}

const QStringList &VexoEffects::packageKeys()
{
    static const QStringList keys = {QStringLiteral("depth.card"),          QStringLiteral("depth.floating"),
                                     QStringLiteral("depth.overlay"),       QStringLiteral("depth.glowConnected"),
                                     QStringLiteral("depth.glowListening"), QStringLiteral("depth.glowRecording")};
    return keys;
}

VexoShadowList *VexoEffects::listForKey(const QString &key)
{
    // Same order as packageKeys(): "depth.overlay" has index 2 and so gives &overlay. A key added
    // there needs its list at the same place here, or the lookup reads past the array.
    VexoShadowList *lists[] = {&card, &floating, &overlay, &glowConnected, &glowListening, &glowRecording};
    const int index = packageKeys().indexOf(key);
    // The pointer leads into this object and is valid only as long as it is; an unknown key gives
    // null.
    return index < 0 ? nullptr : lists[index];
}

VexoEffects VexoEffects::lerp(const VexoEffects *other, double t) const
{
    if (!other)
        return *this;
    // A step rather than a blend: this set below 0.5, the other from 0.5 on and for NaN.
    return !(t < 0.5) ? *other : *this;
}

VexoIosKeyboardColors VexoIosKeyboardColors::forBrightness(VexoBrightness brightness)
{
    const auto c = &VexoColor::fromArgb;
    if (brightness == VexoBrightness::dark)
        return {brightness, c(0xFF1C1C1E), c(0xFF5A5A5C), c(0xFF3A3A3C), c(0xFF0A84FF)};
    return {brightness, c(0xFFD1D3D8), c(0xFFFFFFFF), c(0xFFAAB0B8), c(0xFF007AFF)};
}

VexoIosKeyboardColors VexoIosKeyboardColors::lerp(const VexoIosKeyboardColors *other, double t) const
{
    if (!other)
        return *this;
    VexoIosKeyboardColors out;
    // Brightness has no in-between value, so it flips at 0.5 while the four colours move
    // gradually.
    out.brightness = !(t < 0.5) ? other->brightness : brightness;
    out.background = VexoColor::lerp(background, other->background, t);
    out.key = VexoColor::lerp(key, other->key, t);
    out.specialKey = VexoColor::lerp(specialKey, other->specialKey, t);
    out.accent = VexoColor::lerp(accent, other->accent, t);
    return out;
}

} // namespace vexo
