/*
 * Builds the full theme for a brightness and a style. A resolver supplies colours, measures, type
 * scale and effects; the colour scheme, the text theme and the shadow colour are then derived from
 * these, so the resolving has to come first. The finished data can be turned into a QPalette for
 * stock widgets, and a single colour into style sheet text.
 */
#include "theme/vexo_theme.h"

#include "theme/design_style/vexo_style_resolver.h"

namespace vexo {

// Reads the packed value as alpha, red, green, blue from the top byte down: 0x80FF0000 gives
// "rgba(255, 0, 0, 128)". Alpha stays 0 to 255, as Qt style sheets accept it, where web CSS
// expects 0 to 1.
QString vexoCssColor(const VexoColor &c)
{
    const quint32 v = c.argb();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg((v >> 16) & 0xFF)
        .arg((v >> 8) & 0xFF)
        .arg(v & 0xFF)
        .arg((v >> 24) & 0xFF);
}

// The first shadow stands for the whole list; an empty list gives a default-constructed colour.
VexoColor VexoTheme::shadowColor(const VexoShadowList &shadows)
{
    return shadows.isEmpty() ? VexoColor{} : shadows.first().color;
}

// The scheme has more roles than the theme has matching colours, so several roles share one and
// change together.
VexoColorScheme VexoTheme::buildColorScheme(const VexoColors &c)
{
    VexoColorScheme s;
    s.brightness = c.brightness;
    s.primary = c.actionAccent;
    // One ink for five backgrounds: textInverse must stay readable on the accent, confirm, danger,
    // memory and primary action colours assigned below.
    s.onPrimary = s.onSecondary = s.onTertiary = s.onError = s.onInverseSurface = c.textInverse;
    s.secondary = c.actionConfirm;
    s.error = c.actionDanger;
    s.surface = c.backgroundSurface;
    s.onSurface = c.textPrimary;
    s.primaryContainer = c.actionAccentSoft;
    s.onPrimaryContainer = c.actionAccent;
    s.secondaryContainer = c.statusSuccessSoft;
    s.onSecondaryContainer = c.statusSuccessText;
    s.tertiary = c.statusMemory;
    s.tertiaryContainer = c.statusMemorySoft;
    s.onTertiaryContainer = c.statusMemoryText;
    s.errorContainer = c.statusDangerSoft;
    s.onErrorContainer = c.statusDangerText;
    s.surfaceDim = c.backgroundSubtle;
    s.surfaceBright = c.backgroundElevated;
    s.surfaceContainerLowest = c.backgroundCanvas;
    s.surfaceContainerLow = c.backgroundSurface;
    s.surfaceContainer = c.backgroundSubtle;
    s.surfaceContainerHigh = s.surfaceContainerHighest = c.backgroundElevated;
    s.onSurfaceVariant = c.textSecondary;
    s.outline = c.borderDefault;
    s.outlineVariant = c.borderStrong;
    // The scheme's shadow is the built-in card shadow of the brightness, not the style's.
    s.shadow = shadowColor(VexoEffects::builtIn(c.brightness).card);
    s.scrim = c.backgroundScrim;
    s.inverseSurface = c.actionPrimary;
    s.inversePrimary = c.actionAccent;
    s.surfaceTint = c.backgroundTransparent;
    return s;
}

// Pairs a style from the type scale with a text colour. Some roles share a style, such as
// headlineSmall and titleLarge. VexoStyle takes the tooltip font from bodySmall and the menu font
// from bodyMedium, so changes to these resize popups.
VexoTextTheme VexoTheme::buildTextTheme(const VexoColors &c, const VexoTypeScale &t)
{
    VexoTextTheme s;
    s.displayLarge = t.displayBrand().withColor(c.textPrimary);
    s.headlineSmall = t.headingHero().withColor(c.textPrimary);
    s.titleLarge = t.headingHero().withColor(c.textPrimary);
    s.titleMedium = t.headingPage().withColor(c.textPrimary);
    s.titleSmall = t.headingPage().withColor(c.textPrimary);
    s.bodyLarge = t.bodyLarge().withColor(c.textPrimary);
    s.bodyMedium = t.bodyDefault().withColor(c.textPrimary);
    s.bodySmall = t.controlLabel().withColor(c.textSecondary);
    s.labelLarge = t.uiLabel().withColor(c.textPrimary);
    s.labelMedium = t.controlLabel().withColor(c.textSecondary);
    s.labelSmall = t.supportingCaption().withColor(c.textTertiary);
    return s;
}

VexoThemeData VexoTheme::build(VexoBrightness brightness, VexoThemeStyle style, const VexoDesignStyleCatalog *catalog)
{
    const VexoStyleResolver resolver(catalog);
    VexoThemeData d;
    d.style = style;
    d.brightness = brightness;
    d.colors = resolver.resolve(brightness, style);
    d.foundation = resolver.resolveFoundation(brightness, style);
    d.type = resolver.resolveTypeScale(brightness, style);
    d.effects = resolver.resolveEffects(brightness, style);
    d.keyboardColors = VexoIosKeyboardColors::forBrightness(brightness);
    // Needs the resolved colours, as the text theme below also needs the type scale; moved further
    // up, both would be built from default values.
    d.colorScheme = buildColorScheme(d.colors);
    d.textTheme = buildTextTheme(d.colors, d.type);
    // Follows the style's card effect, unlike colorScheme.shadow, so the two can differ.
    d.shadowColor = shadowColor(d.effects.card);
    d.media = resolveVexoStyleMedia(brightness, style, catalog);
    return d;
}

QPalette VexoThemeData::palette() const
{
    const VexoColors &c = colors;
    QPalette p;
    // Writes all colour groups at once. The disabled colours at the end must therefore come after
    // these calls, or they would be overwritten.
    const auto set = [&p](QPalette::ColorRole role, const VexoColor &color) {
        p.setColor(QPalette::All, role, color.toQColor());
    };
    set(QPalette::Window, c.backgroundCanvas);
    set(QPalette::WindowText, c.textPrimary);
    set(QPalette::Base, c.backgroundSurface);
    set(QPalette::AlternateBase, c.backgroundSubtle);
    set(QPalette::Text, c.textPrimary);
    set(QPalette::PlaceholderText, c.textTertiary);
    set(QPalette::Button, c.backgroundSubtle);
    set(QPalette::ButtonText, c.textPrimary);
    set(QPalette::BrightText, c.textInverse);
    set(QPalette::Highlight, c.backgroundSelection);
    set(QPalette::HighlightedText, c.textSelection);
    set(QPalette::Link, c.actionAccent);
    set(QPalette::LinkVisited, c.actionAccent);
    set(QPalette::ToolTipBase, c.actionPrimary);
    set(QPalette::ToolTipText, c.textInverse);
    set(QPalette::Light, c.backgroundElevated);
    set(QPalette::Midlight, c.borderSubtle);
    set(QPalette::Mid, c.borderDefault);
    set(QPalette::Dark, c.borderStrong);
    set(QPalette::Shadow, colorScheme.shadow);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.textDisabled.toQColor());
    // The same fill paintStyledFieldBox() gives a disabled field.
    p.setColor(QPalette::Disabled, QPalette::Base, c.backgroundInactive.toQColor());
    return p;
}

} // namespace vexo
