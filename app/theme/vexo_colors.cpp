/*
 * Builds full colour sets from the token table and the style's axis, blends two sets, and maps a
 * tone to its three colours. colorMembers() and tokens() expand the same macro, so one index
 * reaches both a token's description and its field. resolveLegacy fills all tokens from the table
 * first and then overwrites those the axis supplies; the reverse order would replace the axis
 * colours with the table's 0 entries, which are fully transparent.
 */
#include "theme/vexo_colors.h"

#include "theme/vexo_effects.h"

namespace vexo {

namespace {

using ColorMember = VexoColor VexoColors::*;

// Member pointers in macro order, built once on first use. They let tokenAt turn a position into a
// field without a hand-written switch that would have to follow the token list.
const QList<ColorMember> &colorMembers()
{
    static const QList<ColorMember> list = {
#define VEXO_X(field, key, light, dark) &VexoColors::field,
        VEXO_COLOR_TOKENS(VEXO_X)
#undef VEXO_X
    };
    return list;
}

} // namespace

VexoThemeAxis VexoThemeAxis::resolve(VexoThemeStyle style)
{
    switch (style) {
    // The values follow the member order of VexoThemeAxis: canvas, surface, subtle, accent,
    // accentSoft, then the two dark accents and the two ambient colours. Here accentSoft is the
    // accent 3F746B with alpha 0x1F, about 12%.
    case VexoThemeStyle::dawn:
        return {style, 0xFFF7FAF9, 0xFFFFFFFF, 0xFFEAF1EF, 0xFF3F746B, 0x1F3F746B,
                0xFFABD0C6, 0x24ABD0C6, 0x529FBEB9, 0x47BED6DE};
    case VexoThemeStyle::ink:
        return {style, 0xFFF7F7F5, 0xFFFFFFFF, 0xFFECECEA, 0xFF1A1918, 0x141A1918,
                0xFFF0EFEC, 0x1AF0EFEC, 0x00000000, 0x00000000};
    case VexoThemeStyle::paper:
        return {style, 0xFFF1EEE7, 0xFFFBF8F2, 0xFFE7E1D6, 0xFF4B4438, 0x1C4B4438,
                0xFFD3C7B2, 0x24D3C7B2, 0x2ECDC1AA, 0x00000000};
    case VexoThemeStyle::gold:
        return {style, 0xFFFAF7EF, 0xFFFFFDF8, 0xFFF2E8D2, 0xFF7A5C16, 0x217A5C16,
                0xFFD2B266, 0x29D2B266, 0x61EAD7A4, 0x3DDCBA6E};
    default:
        return {style, 0xFFFAFAF9, 0xFFFFFFFF, 0xFFF1F0EC, 0xFF47776F, 0x1447776F,
                0xFFABD0C6, 0x24ABD0C6, 0x00000000, 0x00000000};
    }
}

const QList<VexoColorTokenInfo> &VexoColors::tokens()
{
    static const QList<VexoColorTokenInfo> list = {
#define VEXO_X(field, key, light, dark) {QStringLiteral(#field), QStringLiteral(key), light, dark},
        VEXO_COLOR_TOKENS(VEXO_X)
#undef VEXO_X
    };
    return list;
}

// The index must lie in 0 to kVexoColorTokenCount - 1, as QList::at does not accept others.
const VexoColor &VexoColors::tokenAt(int index) const { return this->*(colorMembers().at(index)); }
VexoColor &VexoColors::tokenAt(int index) { return this->*(colorMembers().at(index)); }

VexoColors VexoColors::resolveLegacy(VexoThemeStyle style, VexoBrightness brightness)
{
    const VexoThemeAxis axis = VexoThemeAxis::resolve(style);
    VexoColors c;
    c.style = style;
    c.designPack = designStyleFromId(stylePackId(style));
    c.brightness = brightness;
    const bool dark = brightness == VexoBrightness::dark;
    const auto &table = tokens();
    for (int i = 0; i < table.size(); ++i)
        c.tokenAt(i) = VexoColor::fromArgb(dark ? table[i].legacyDark : table[i].legacyLight);
    const auto argb = &VexoColor::fromArgb;
    // Dark sets take just the accent pair from the axis, so styles share the other dark colours;
    // light sets take all seven light axis values.
    if (dark) {
        c.actionAccent = argb(axis.darkAccent);
        c.actionAccentSoft = argb(axis.darkAccentSoft);
    } else {
        c.backgroundCanvas = argb(axis.canvas);
        c.backgroundSurface = argb(axis.surface);
        c.backgroundSubtle = argb(axis.subtle);
        c.actionAccent = argb(axis.accent);
        c.actionAccentSoft = argb(axis.accentSoft);
        c.backgroundAmbientStart = argb(axis.ambientStart);
        c.backgroundAmbientEnd = argb(axis.ambientEnd);
    }
    return c;
}

VexoColors VexoColors::lerp(const VexoColors *other, double t) const
{
    if (!other)
        return *this;
    // Style, pack and brightness cannot be blended, so they come whole from the nearer end: this
    // set at t = 0.49, the other at 0.5. Written as a negation, the test also picks the other set
    // when t is NaN.
    VexoColors out = !(t < 0.5) ? *other : *this;
    for (int i = 0; i < kVexoColorTokenCount; ++i)
        out.tokenAt(i) = VexoColor::lerp(tokenAt(i), other->tokenAt(i), t);
    return out;
}

VexoShadowList VexoColors::shadowBubble() const { return VexoEffects::builtIn(brightness).card; }
VexoShadowList VexoColors::shadowFloat() const { return VexoEffects::builtIn(brightness).floating; }

VexoToneColors VexoToneColors::resolve(const VexoColors &c, VexoTone tone)
{
    switch (tone) {
    case VexoTone::accent:
        return {c.actionAccent, c.actionAccentSoft, c.actionAccentSoft};
    case VexoTone::success:
        return {c.statusSuccessText, c.statusSuccessSoft, c.statusSuccessSoft};
    case VexoTone::warning:
        return {c.statusWarningText, c.statusWarningSoft, c.statusWarningBorder};
    case VexoTone::danger:
        return {c.statusDangerText, c.statusDangerSoft, c.statusDangerSoft};
    case VexoTone::neutral:
        break;
    }
    // Reached by neutral and by a value outside the enum, so every input gets usable colours.
    return {c.textSecondary, c.backgroundSubtle, c.borderDefault};
}

} // namespace vexo
