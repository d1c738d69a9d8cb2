/*
 * Defines the colour tokens once, as a macro list, and derives from it the fields of VexoColors,
 * the description table and the member lookup in the source file. Because all three are expanded
 * from the same rows, a token has the same position in each, and code can walk a palette by index
 * instead of naming fields. VexoThemeAxis supplies the legacy colours that vary by style, and
 * VexoToneColors picks a foreground, background and border out of a finished palette. Colours are
 * written as 0xAARRGGBB numbers.
 */
#pragma once

#include "theme/design_style/vexo_box_shadow.h"
#include "theme/design_style/vexo_css_color.h"
#include "theme/design_style/vexo_design_style_id.h"

#include <QString>

namespace vexo {

// X(field, package key, legacy light, legacy dark). An empty key is never read from a package;
// light values the style axis supplies are written 0 here and filled from the axis.
#define VEXO_COLOR_TOKENS(X)                                                                                           \
    X(backgroundTransparent, "color.background.transparent", 0x00000000, 0x00000000)                                   \
    X(backgroundCanvas, "color.background.canvas", 0, 0xFF1A1918)                                                      \
    X(backgroundSurface, "color.background.surface", 0, 0xFF302F2D)                                                    \
    X(backgroundSubtle, "color.background.subtle", 0, 0xFF292826)                                                      \
    X(backgroundElevated, "color.background.elevated", 0xFFFFFFFF, 0xFF353432)                                         \
    X(backgroundChrome, "color.background.subtle", 0xFFF4F3EF, 0xFF252422)                                             \
    X(backgroundMark, "color.background.mark", 0xFFE9E7E1, 0xFF3B3A37)                                                 \
    X(backgroundInactive, "color.background.inactive", 0xFFF7F6F3, 0xFF353432)                                         \
    X(backgroundScrim, "color.background.scrim", 0x471A1918, 0x6B000000)                                               \
    X(backgroundSelection, "", 0xFFB3D7FF, 0xFF3B6EA5)                                                                 \
    X(textPrimary, "color.text.primary", 0xFF1A1918, 0xFFF0EFEC)                                                       \
    X(textSecondary, "color.text.secondary", 0xFF5F5D57, 0xFFB4B2AC)                                                   \
    X(textTertiary, "color.text.tertiary", 0xFF6E6B65, 0xFF98958F)                                                     \
    X(textMeta, "color.text.meta", 0xFF8A8A85, 0xFF98958F)                                                             \
    X(textDisabled, "color.text.disabled", 0xFFA5A29B, 0xFF767470)                                                     \
    X(textInverse, "color.text.inverse", 0xFFFFFFFF, 0xFF1A1918)                                                       \
    X(textSelection, "", 0xFF1A1918, 0xFFFFFFFF)                                                                       \
    X(borderSubtle, "color.border.subtle", 0x0F1A1918, 0x14F0EFEC)                                                     \
    X(borderDefault, "color.border.default", 0xFFE7E5DF, 0xFF3F3E3A)                                                   \
    X(borderStrong, "color.border.strong", 0xFFD8D6CF, 0xFF575550)                                                     \
    X(borderFocus, "color.border.focus", 0xFF47776F, 0xFFABD0C6)                                                       \
    X(actionPrimary, "color.action.primary", 0xFF1A1918, 0xFF5FBCA0)                                                   \
    X(actionAccent, "color.action.accent", 0, 0)                                                                       \
    X(actionAccentSoft, "color.action.accentSoft", 0, 0)                                                               \
    X(actionAccentMist, "color.action.accentMist", 0xFFCEDAD6, 0x47ABD0C6)                                             \
    X(actionConfirm, "color.action.confirm", 0xFF0B8A6D, 0xFF5FBCA0)                                                   \
    X(actionDanger, "color.action.danger", 0xFFC23A2A, 0xFFE47A6F)                                                     \
    X(usageRecording, "color.usage.recording", 0xFF47776F, 0xFFABD0C6)                                                 \
    X(usageDocument, "color.usage.document", 0xFF7A9B93, 0xFF7A9B93)                                                   \
    X(usageOther, "color.usage.other", 0xFFC9C7C0, 0xFF8A8A85)                                                         \
    X(usageTrack, "color.usage.track", 0xFFF1F0EC, 0xFF292826)                                                         \
    X(paymentWechat, "color.payment.wechat", 0xFF09BB07, 0xFF09BB07)                                                   \
    X(paymentAlipay, "color.payment.alipay", 0xFF02A9F1, 0xFF02A9F1)                                                   \
    X(statusSuccess, "color.status.success", 0xFF0B8A6D, 0xFF5FBCA0)                                                   \
    X(statusSuccessText, "color.status.successText", 0xFF087861, 0xFF79D1B5)                                           \
    X(statusSuccessSoft, "color.status.successSoft", 0xFFE6F2EE, 0x295FBCA0)                                           \
    X(statusWarning, "color.status.warning", 0xFFB07E19, 0xFFD9A13C)                                                   \
    X(statusWarningText, "color.status.warningText", 0xFF8A6A28, 0xFFE2B65C)                                           \
    X(statusWarningSoft, "color.status.warningSoft", 0xFFFBF6EC, 0x29D9A13C)                                           \
    X(statusWarningBorder, "color.status.warningBorder", 0xFFF0E3C8, 0x47D9A13C)                                       \
    X(statusDanger, "color.status.danger", 0xFFC23A2A, 0xFFD0574A)                                                     \
    X(statusDangerText, "color.status.dangerText", 0xFFB8362A, 0xFFF08B7F)                                             \
    X(statusDangerSoft, "color.status.dangerSoft", 0xFFFAE9E6, 0x29D0574A)                                             \
    X(statusConnection, "color.status.connection", 0xFF0F7FA6, 0xFF5FB0C9)                                             \
    X(statusConnectionText, "color.status.connectionText", 0xFF0B718F, 0xFF78C4D7)                                     \
    X(statusConnectionSoft, "color.status.connectionSoft", 0xFFE4F0F4, 0x295FB0C9)                                     \
    X(statusMemory, "color.status.memory", 0xFF28727B, 0xFF69BFC5)                                                     \
    X(statusMemoryText, "color.status.memoryText", 0xFF246771, 0xFF80CDD1)                                             \
    X(statusMemorySoft, "color.status.memorySoft", 0xFFE3EEF0, 0x2969BFC5)                                             \
    X(backgroundAmbientStart, "color.background.ambientStart", 0, 0x00000000)                                          \
    X(backgroundAmbientEnd, "color.background.ambientEnd", 0, 0x00000000)

// Must equal the number of rows in VEXO_COLOR_TOKENS, and has to be changed by hand when a row is
// added or removed. VexoColors::lerp loops up to it: too small a count leaves the last tokens
// unblended, too large a one indexes past the member list.
inline constexpr int kVexoColorTokenCount = 51;

// The nine colours in which the legacy palettes of the styles differ.
struct VexoThemeAxis
{
    // Carries the style that was asked for, even when the colours below are the classic ones.
    VexoThemeStyle style = VexoThemeStyle::classic;
    // Canvas, surface and subtle fill the background tokens of the same names, in light palettes
    // only; dark palettes take those from the token table.
    quint32 canvas = 0;
    quint32 surface = 0;
    quint32 subtle = 0;
    // Light accent, used for actionAccent. The dark counterpart is separate because a dark
    // background needs a lighter colour: ink goes from 0xFF1A1918 to 0xFFF0EFEC.
    quint32 accent = 0;
    // In the built-in axes this is the accent's RGB with a low alpha, such as 0x1447776F for
    // 0xFF47776F, so what lies beneath shows through.
    quint32 accentSoft = 0;
    // The only axis colours a dark palette uses are this one and darkAccentSoft; the token table
    // has 0 for both.
    quint32 darkAccent = 0;
    quint32 darkAccentSoft = 0;
    // Ambient colours apply to light palettes only. 0x00000000 means fully transparent, which is
    // how ink and classic go without them.
    quint32 ambientStart = 0;
    quint32 ambientEnd = 0;

    // Styles without an axis of their own get the classic axis (with their own style).
    [[nodiscard]] static VexoThemeAxis resolve(VexoThemeStyle style);
};

// One row of the token table: what is needed to find a token in a package, and its colour when the
// package has none.
struct VexoColorTokenInfo
{
    // The member's name in VexoColors, produced by stringising the macro argument, so renaming a
    // field changes this text too.
    QString field;
    QString packageKey; // empty: never read from a package
    // For tokens supplied by the axis this is 0, a placeholder that resolveLegacy overwrites, so
    // read the finished palette rather than this table to get a colour.
    quint32 legacyLight;
    quint32 legacyDark;
};

// The colour tokens of one style and brightness; immutable once built.
struct VexoColors
{
    // These three record what the palette was built for. They are not tokens, so walking by index
    // skips them, and lerp takes them from one end instead of blending.
    VexoThemeStyle style = VexoThemeStyle::classic;
    VexoDesignStyleId designPack = VexoDesignStyleId::classic;
    VexoBrightness brightness = VexoBrightness::light;
#define VEXO_X(field, key, light, dark) VexoColor field;
    // Declares one VexoColor per row, in row order. The key and both legacy values are ignored in
    // this expansion.
    VEXO_COLOR_TOKENS(VEXO_X)
#undef VEXO_X

    [[nodiscard]] static VexoColors resolveLegacy(VexoThemeStyle style, VexoBrightness brightness);
    // A null other returns an unchanged copy. Each token is blended by VexoColor::lerp; the result
    // is a new palette and neither input changes.
    [[nodiscard]] VexoColors lerp(const VexoColors *other, double t) const;

    // The token table in field order, and access by position for walking it.
    [[nodiscard]] static const QList<VexoColorTokenInfo> &tokens();
    // The index is a position in tokens(), so tokens()[i] describes the colour that tokenAt(i)
    // returns.
    [[nodiscard]] const VexoColor &tokenAt(int index) const;
    // Writable access for code that is still filling a palette, such as resolveLegacy and
    // VexoStyleResolver::resolve.
    VexoColor &tokenAt(int index);

    // Built-in card and floating shadows of this brightness, whatever the package says.
    [[nodiscard]] VexoShadowList shadowBubble() const;
    // Returned by value, so changing the list does not touch the shared built-in effects.
    [[nodiscard]] VexoShadowList shadowFloat() const;

    // Compares style, pack and brightness as well as the colours, so two styles that share the
    // classic axis are unequal even if all their tokens match.
    bool operator==(const VexoColors &) const = default;
};

// A meaning rather than a colour, so the same tone follows the palette when style or brightness
// changes.
enum class VexoTone { neutral, accent, success, warning, danger };

// The colours for one tone, copied out of a palette; they do not follow later changes to it and
// must be resolved again for a new one.
struct VexoToneColors
{
    VexoColor foreground;
    // For every tone but neutral this is a soft token, which in dark palettes is partly
    // transparent, for example 0x295FBCA0 for success.
    VexoColor background;
    // Same colour as the background for accent, success and danger, so the edge does not stand
    // out; warning and neutral use a border token of their own.
    VexoColor border;

    // Reads only the palette passed in, so package colours already laid over it carry through to
    // the tone.
    [[nodiscard]] static VexoToneColors resolve(const VexoColors &colors, VexoTone tone);
};

} // namespace vexo
