#include "theme/vexo_theme.h"

#include "theme/design_style/vexo_style_resolver.h"

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

QString px(double v) { return QString::number(int(std::lround(v))) + QStringLiteral("px"); }

QString fontCss(const VexoTextStyle &s)
{
    QStringList families;
    if (s.fontFamily)
        families << QLatin1Char('"') + *s.fontFamily + QLatin1Char('"');
    if (s.fontFamilyFallback) {
        for (const QString &f : *s.fontFamilyFallback)
            families << QLatin1Char('"') + f + QLatin1Char('"');
    }
    QString css;
    if (!families.isEmpty())
        css += QStringLiteral("font-family: %1; ").arg(families.join(QStringLiteral(", ")));
    if (s.fontSize)
        css += QStringLiteral("font-size: %1; ").arg(px(*s.fontSize));
    if (s.fontWeight)
        css += QStringLiteral("font-weight: %1; ").arg(*s.fontWeight);
    return css;
}

} // namespace

QString vexoCssColor(const VexoColor &c)
{
    const quint32 v = c.argb();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg((v >> 16) & 0xFF)
        .arg((v >> 8) & 0xFF)
        .arg(v & 0xFF)
        .arg((v >> 24) & 0xFF);
}

VexoColor VexoTheme::shadowColor(const VexoShadowList &shadows)
{
    return shadows.isEmpty() ? VexoColor{} : shadows.first().color;
}

VexoColorScheme VexoTheme::buildColorScheme(const VexoColors &c)
{
    VexoColorScheme s;
    s.brightness = c.brightness;
    s.primary = c.actionAccent;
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
    d.colorScheme = buildColorScheme(d.colors);
    d.textTheme = buildTextTheme(d.colors, d.type);
    d.shadowColor = shadowColor(d.effects.card);
    d.media = resolveVexoStyleMedia(brightness, style, catalog);
    return d;
}

QPalette VexoThemeData::palette() const
{
    const VexoColors &c = colors;
    QPalette p;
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
    p.setColor(QPalette::Disabled, QPalette::Base, c.backgroundInactive.toQColor());
    return p;
}

QString VexoThemeData::styleSheet() const
{
    const VexoColors &c = colors;
    const VexoFoundation &f = foundation;
    const auto col = &vexoCssColor;
    // Qt draws a radius beyond half the box height as a square corner, so fields and menus cap it.
    const double fieldRadius = std::min(f.shapeControlDefault, 16.0);
    const double menuRadius = std::min(f.shapeOverlayDialog, 16.0);
    QString css;
    // Text inputs: outlined, filled with the surface, focus ring in the focus colour.
    css += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                          "border-radius: %4; padding: %5 %6; selection-background-color: %7; "
                          "selection-color: %8; %9}\n")
               .arg(col(c.backgroundSurface), col(c.textPrimary), col(c.borderDefault), px(fieldRadius),
                    px(f.spaceStackRelated), px(f.spaceInsetCard), col(c.backgroundSelection), col(c.textSelection),
                    fontCss(textTheme.bodyMedium));
    css += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border-color: %1; }\n")
               .arg(col(c.borderFocus));
    css += QStringLiteral("QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { color: %1; "
                          "background: %2; }\n")
               .arg(col(c.textDisabled), col(c.backgroundInactive));
    css += QStringLiteral("QTextBrowser { background: transparent; color: %1; border: none; %2}\n")
               .arg(col(c.textPrimary), fontCss(textTheme.bodyMedium));
    // Scroll bars: thin, rounded, no arrows.
    css += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
                          "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
                          "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; "
                          "min-width: 24px; }\n"
                          "QScrollBar::handle:hover { background: %2; }\n"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }\n"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
               .arg(col(c.borderStrong), col(c.textDisabled));
    // Menus: elevated surface, dialog radius.
    css += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: %5; "
                          "%6}\n"
                          "QMenu::item { padding: %7 %8; border-radius: %9; }\n")
               .arg(col(c.backgroundElevated), col(c.textPrimary), col(c.borderDefault), px(menuRadius),
                    px(f.spaceInlineTight), fontCss(textTheme.bodyMedium), px(f.spaceStackRelated),
                    px(f.spaceInsetControl), px(f.shapeDetail));
    css += QStringLiteral("QMenu::item:selected { background: %1; }\n"
                          "QMenu::item:disabled { color: %2; }\n"
                          "QMenu::separator { height: 1px; background: %3; margin: %4 0; }\n")
               .arg(col(c.actionAccentSoft), col(c.textDisabled), col(c.borderDefault), px(f.spaceInlineTight));
    css += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: %3 %4; %5}\n")
               .arg(col(c.actionPrimary), col(c.textInverse), px(f.spaceInlineTight), px(f.spaceStackRelated),
                    fontCss(textTheme.bodySmall));
    return css;
}

} // namespace vexo
