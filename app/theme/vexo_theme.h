#pragma once

#include "theme/design_style/vexo_style_media.h"
#include "theme/vexo_colors.h"
#include "theme/vexo_effects.h"
#include "theme/vexo_foundation.h"
#include "theme/vexo_type_scale.h"

#include <QPalette>
#include <QString>

namespace vexo {

class VexoDesignStyleCatalog;

// Material 3 colour roles mapped from the tokens; stock controls read these.
struct VexoColorScheme
{
    VexoBrightness brightness = VexoBrightness::light;
    VexoColor primary, onPrimary, secondary, onSecondary, onTertiary, error, onError, surface, onSurface;
    VexoColor primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
    VexoColor tertiary, tertiaryContainer, onTertiaryContainer, errorContainer, onErrorContainer;
    VexoColor surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    VexoColor surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant, outline, outlineVariant;
    VexoColor shadow, scrim, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};

// The text styles stock controls use, each a type role with its colour set.
struct VexoTextTheme
{
    VexoTextStyle displayLarge, headlineSmall, titleLarge, titleMedium, titleSmall;
    VexoTextStyle bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;
};

// One complete theme: the four token records, their Material mapping and the palette of
// stock widgets. A plain value; the same inputs and loaded packages give the same theme.
struct VexoThemeData
{
    VexoThemeStyle style = VexoThemeStyle::classic;
    VexoBrightness brightness = VexoBrightness::light;
    VexoColors colors;
    VexoFoundation foundation;
    VexoTypeScale type;
    VexoEffects effects;
    VexoIosKeyboardColors keyboardColors;
    VexoColorScheme colorScheme;
    VexoTextTheme textTheme;
    VexoColor shadowColor; // first shadow of the style's card list
    VexoStyleMedia media;

    // Palette for stock widgets (line edits, text views, menus, scroll bars); VexoStyle draws
    // the rest of their look from the tokens.
    [[nodiscard]] QPalette palette() const;
};

struct VexoTheme
{
    [[nodiscard]] static VexoThemeData build(VexoBrightness brightness, VexoThemeStyle style,
                                             const VexoDesignStyleCatalog *catalog);
    [[nodiscard]] static VexoColorScheme buildColorScheme(const VexoColors &colors);
    [[nodiscard]] static VexoTextTheme buildTextTheme(const VexoColors &colors, const VexoTypeScale &type);
    [[nodiscard]] static VexoColor shadowColor(const VexoShadowList &shadows);
};

// A colour in the notation Qt style sheets read ("rgba(r, g, b, a)").
[[nodiscard]] QString vexoCssColor(const VexoColor &color);

} // namespace vexo
