/*
 * Builds themes for the design styles and checks what comes out, then attaches theme scopes to
 * widgets and checks which theme each widget sees. With a loaded catalog, VexoTheme::build takes
 * its colours from the style's package; with a null catalog it uses the built-in tokens, which
 * keeps the mapping and scope tests independent of any package. PackageFolder supplies a temporary
 * catalog where one altered package value is the point. The scope tests replace a theme on a live
 * window and read the result back through the lookup functions and the window's palette.
 */
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/vexo_style.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"

#include "theme_test_support.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::PackageFolder;
using vexo::test::tree;

namespace {

// Every one of the ten styles in both brightnesses builds from its bundled package without any
// token falling back to a built-in value that the package meant to replace.
TEST(ThemeBuild, EveryStyleAndBrightnessIsComplete)
{
    VexoDesignStyleCatalog catalog;
    // The packages have to be loaded before the first build, because the loop below compares each
    // theme with what peek() returns from this same catalog.
    catalog.ensureLoaded();
    for (const VexoThemeStyle style : allVexoThemeStyles()) {
        for (const VexoBrightness b : {VexoBrightness::light, VexoBrightness::dark}) {
            const VexoThemeData t = VexoTheme::build(b, style, &catalog);
            const std::string where = styleName(style).toStdString() + (b == VexoBrightness::dark ? " dark" : " light");
            EXPECT_EQ(t.colors.style, style) << where;
            EXPECT_EQ(t.colors.brightness, b) << where;
            const VexoDesignStylePackage *package = catalog.peek(styleDesignPack(style));
            ASSERT_NE(package, nullptr) << where;
            const auto &tokens = VexoColors::tokens();
            for (int i = 0; i < tokens.size(); ++i) {
                // A token without a package key has no package value to compare with, so it is
                // passed over.
                if (tokens[i].packageKey.isEmpty())
                    continue;
                // The package is asked for the colour of the same scheme, so a dark theme that
                // picked up the light value would fail here.
                EXPECT_EQ(t.colors.tokenAt(i), *package->resolveColor(tokens[i].packageKey, schemeFor(b)))
                    << where << ' ' << tokens[i].field.toStdString();
            }
            for (const QString &key : VexoFoundation::keys()) {
                const int i = VexoFoundation::keys().indexOf(key);
                EXPECT_GE(t.foundation.valueAt(i), 0) << where << ' ' << key.toStdString();
            }
            for (int r = 0; r < kVexoTypeRoleCount; ++r) {
                const VexoTextStyle &role = t.type.roles[r];
                // Each of these fields can be unset, so every type role must have size, weight,
                // line height and family filled in; the family is dereferenced on the next line.
                EXPECT_TRUE(role.fontSize && role.fontWeight && role.height && role.fontFamily) << where;
                EXPECT_TRUE(vexoAppFonts().contains(*role.fontFamily)) << where;
            }
            // Window effects depend on the brightness alone: all the styles must match the
            // built-in ones.
            EXPECT_EQ(t.effects.window, VexoEffects::builtIn(b).window) << where;
        }
    }
}

TEST(ThemeBuild, ColorSchemeAndTextThemeMapping)
{
    const VexoThemeData t = VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::gold, nullptr);
    const VexoColors &c = t.colors;
    EXPECT_EQ(t.colorScheme.primary, c.actionAccent);
    EXPECT_EQ(t.colorScheme.onPrimary, c.textInverse);
    EXPECT_EQ(t.colorScheme.surfaceContainerHighest, c.backgroundElevated);
    EXPECT_EQ(t.colorScheme.inverseSurface, c.actionPrimary);
    // Written as ARGB: alpha 0x47 is 71 of 255, so this is black at about 28 percent.
    EXPECT_EQ(t.colorScheme.shadow.argb(), 0x47000000u);
    EXPECT_EQ(t.textTheme.bodySmall.color, c.textSecondary);
    EXPECT_EQ(t.textTheme.bodySmall.fontSize, t.type.controlLabel().fontSize);
    EXPECT_EQ(t.textTheme.labelSmall.color, c.textTertiary);
    EXPECT_EQ(t.keyboardColors.background.argb(), 0xFF1C1C1Eu);
    // A style whose package did not load still gets the built-in tokens.
    EXPECT_EQ(t.colors, VexoColors::resolveLegacy(VexoThemeStyle::gold, VexoBrightness::dark));
}

TEST(ThemeBuild, EmptyCardShadowClearsBaseShadowButNotSchemeShadow)
{
    PackageFolder folder;
    // tree() turns the dotted key into {"depth": {"card": "none"}}. Only the light scheme gets it;
    // the dark semantic tree stays empty.
    folder.writeSemantic("classic", tree("depth.card", "none"));
    const auto catalog = folder.loadedCatalog();
    const VexoThemeData t = VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, catalog.get());
    // "none" yields a fully transparent base shadow, argb 0, while the scheme's shadow below keeps
    // its faint tint with alpha 0x0F, 15 of 255. Code that changes one must not derive it from the
    // other.
    EXPECT_EQ(t.shadowColor.argb(), 0u);
    EXPECT_EQ(t.colorScheme.shadow.argb(), 0x0F1A1918u);
}

TEST(ThemeScope, NearestScopeWinsAndChangesAreSignalled)
{
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *field = new QLineEdit(panel);
    // Outside any scope the built-in classic light values apply.
    EXPECT_EQ(vexo::vexo(field).style, VexoThemeStyle::classic);
    // The function shares its name with the namespace, and the using directive brings both into
    // view, so a bare call would be ambiguous; hence the qualified form.
    EXPECT_EQ(vexo::vexo(field).brightness, VexoBrightness::light);

    auto *windowScope = new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::ink, nullptr));
    EXPECT_EQ(VexoThemeScope::of(field), windowScope);
    EXPECT_EQ(vexo::vexo(field).style, VexoThemeStyle::ink);

    // The field now has two scopes above it. The lookup must stop at the panel's, while the window
    // itself, which lies outside the panel, still answers with ink.
    auto *panelScope = new VexoThemeScope(panel, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::gold, nullptr));
    EXPECT_EQ(VexoThemeScope::of(field), panelScope);
    EXPECT_EQ(vexo::vexo(field).style, VexoThemeStyle::gold);
    EXPECT_EQ(vexoType(field).style, VexoThemeStyle::gold);
    EXPECT_EQ(vexoEffects(field).brightness, VexoBrightness::dark);
    EXPECT_EQ(vexo::vexo(&window).style, VexoThemeStyle::ink);

    // The spy has to exist before setTheme, since it counts only signals sent after its creation.
    QSignalSpy spy(windowScope, &VexoThemeScope::changed);
    windowScope->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::paper, nullptr));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(vexo::vexo(&window).style, VexoThemeStyle::paper);
    EXPECT_EQ(window.palette().color(QPalette::Window), vexo::vexo(&window).backgroundCanvas.toQColor());
    // The stock widgets take the theme through the app's style, not a sheet over the window.
    EXPECT_TRUE(window.styleSheet().isEmpty());
    EXPECT_TRUE(qobject_cast<VexoStyle *>(field->style()));
    // The field still reads its spacing from the panel's gold theme; replacing the window's theme
    // does not reach past the inner scope.
    EXPECT_EQ(vexoSpace(field).insetCard(), 16);
}

TEST(ThemeScope, AShownWindowSwitchedToAnotherBrightnessTakesItsPaletteAndKeepsIt)
{
    QWidget window;
    auto *scope = new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    window.show();
    QCoreApplication::processEvents();
    // The window starts out light, so each of the three steps is a real change, and dark comes
    // twice to show that a switch back and forth leaves nothing behind.
    for (const VexoBrightness brightness : {VexoBrightness::dark, VexoBrightness::light, VexoBrightness::dark}) {
        const VexoThemeData theme = VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr);
        scope->setTheme(theme);
        // The palette is read only after pending events have run, so a late event that put an
        // older palette back would be caught.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.palette().color(QPalette::Window), theme.colors.backgroundCanvas.toQColor())
            << (brightness == VexoBrightness::dark ? "dark" : "light");
        EXPECT_EQ(window.palette().color(QPalette::Text), theme.colors.textPrimary.toQColor());
    }
}

} // namespace
