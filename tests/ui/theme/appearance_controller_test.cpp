/*
 * Checks how the appearance controller turns stored preferences and the desktop's settings into a
 * style, a brightness and a motion setting. Each test prepares the preference store or the system
 * object, loads a controller from them and reads back its answers, its signals and the file on
 * disk. The last test adds a window theme to see the controller's changes reach a child widget.
 * The system object and the preferences are shared between the fixture and the controller, so
 * changes made on either after loading are visible to it.
 */
#include "common/preference_store.h"
#include "theme/appearance_controller.h"
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/system_appearance.h"
#include "theme/vexo_theme_scope.h"
#include "theme/vexo_window_theme.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

class AppearanceTest : public ::testing::Test
{
protected:
    // The variables are set before SystemAppearance is built, so the real desktop cannot influence
    // the results. They belong to the whole process; setting them for each test also undoes what
    // an earlier test in this fixture left behind.
    AppearanceTest()
    {
        qputenv("VEXO_COLOR_SCHEME", "light");
        qputenv("VEXO_REDUCE_MOTION", "0");
        system = std::make_unique<SystemAppearance>();
        prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    }
    // Loading is a separate step so that a test can store preferences first. The controller gets a
    // raw pointer to system, so it must not outlive the fixture.
    std::unique_ptr<VexoAppearanceController> load()
    {
        return VexoAppearanceController::load(prefs, catalog, system.get());
    }
    // Reads the file back the way another window would.
    PreferenceStore reopened() const { return PreferenceStore(dir.filePath("prefs.json")); }

    // Members are destroyed in reverse order, so the store is released before the temporary
    // directory that holds its file is removed.
    QTemporaryDir dir;
    VexoDesignStyleCatalog catalog;
    std::unique_ptr<SystemAppearance> system;
    std::shared_ptr<PreferenceStore> prefs;
};

TEST_F(AppearanceTest, FirstStartGivesDefaultsAndWritesNothing)
{
    const auto c = load();
    EXPECT_TRUE(catalog.isLoaded());
    EXPECT_EQ(c->style(), VexoThemeStyle::classic);
    EXPECT_EQ(c->mode(), VexoThemeMode::system);
    // Defaults are given without being stored, so an untouched installation can still be told from
    // one where the user chose classic.
    EXPECT_TRUE(prefs->keys().isEmpty());
}

TEST_F(AppearanceTest, LegacyKeyIsMigrated)
{
    const std::pair<const char *, VexoThemeStyle> cases[] = {{"golden-liquid-glass", VexoThemeStyle::goldenLiquidGlass},
                                                             {"vexo-minimal", VexoThemeStyle::classic}};
    for (const auto &[legacy, style] : cases) {
        // Clears the style written by the previous round. Otherwise goldenLiquidGlass would still
        // be stored when the second legacy id, which maps to classic, is loaded.
        prefs->remove(VexoAppearanceController::kStyleKey);
        prefs->setString(VexoAppearanceController::kLegacyStyleKey, legacy);
        const auto c = load();
        EXPECT_EQ(c->style(), style) << legacy;
        // Read through a second store on the same file, which proves that the migration reached
        // the disk and not just memory.
        EXPECT_EQ(reopened().getString(VexoAppearanceController::kStyleKey), styleName(style));
        EXPECT_FALSE(reopened().contains(VexoAppearanceController::kLegacyStyleKey));
    }
}

TEST_F(AppearanceTest, UnknownLegacyIdIsRemovedAndStoredStyleKept)
{
    prefs->setString(VexoAppearanceController::kStyleKey, "glass-morphism");
    // An id that maps to no style must not override the stored one, yet it is still removed, so it
    // is not examined again at the next start.
    prefs->setString(VexoAppearanceController::kLegacyStyleKey, "no-such-pack");
    prefs->setString(VexoAppearanceController::kModeKey, "dark");
    const auto c = load();
    EXPECT_EQ(c->style(), VexoThemeStyle::glassMorphism);
    EXPECT_EQ(c->mode(), VexoThemeMode::dark);
    EXPECT_EQ(reopened().getString(VexoAppearanceController::kStyleKey), QString("glass-morphism"));
    EXPECT_FALSE(reopened().contains(VexoAppearanceController::kLegacyStyleKey));
}

TEST_F(AppearanceTest, SetStyleAndModeNotifyThenPersistOnlyOnChange)
{
    const auto c = load();
    QSignalSpy spy(c.get(), &VexoAppearanceController::changed);
    // Classic is already in effect, so the call succeeds without a signal or a write: true means
    // accepted, not changed.
    EXPECT_TRUE(c->setStyle(VexoThemeStyle::classic));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(prefs->contains(VexoAppearanceController::kStyleKey));

    // Planted after loading, so it is the style change and not the migration that must remove it.
    // A leftover legacy id could otherwise be migrated at the next start.
    prefs->setString(VexoAppearanceController::kLegacyStyleKey, "ink");
    EXPECT_TRUE(c->setStyle(VexoThemeStyle::goldenLiquidGlass));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(reopened().getString(VexoAppearanceController::kStyleKey), QString("goldenLiquidGlass"));
    EXPECT_FALSE(reopened().contains(VexoAppearanceController::kLegacyStyleKey));

    EXPECT_TRUE(c->setMode(VexoThemeMode::light));
    // Setting the same mode twice adds one signal in total: the count goes from 1 for the style to
    // 2, not 3.
    EXPECT_TRUE(c->setMode(VexoThemeMode::light));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(reopened().getString(VexoAppearanceController::kModeKey), QString("light"));
    // Mode names are matched by exact case, and an unknown name falls back to system.
    EXPECT_EQ(themeModeFromName(QString("Dark")), VexoThemeMode::system);
}

TEST_F(AppearanceTest, BrightnessFollowsModeThenSystem)
{
    const auto c = load();
    EXPECT_EQ(c->resolveBrightness(), VexoBrightness::light);
    // The argument replaces the desktop's brightness for this one question, and only matters while
    // the mode is system.
    EXPECT_EQ(c->resolveBrightness(VexoBrightness::dark), VexoBrightness::dark);
    QSignalSpy systemSpy(c.get(), &VexoAppearanceController::systemChanged);
    system->setBrightness(VexoBrightness::dark);
    EXPECT_EQ(systemSpy.count(), 1);
    EXPECT_EQ(c->resolveBrightness(), VexoBrightness::dark);
    c->setMode(VexoThemeMode::light);
    EXPECT_EQ(c->resolveBrightness(), VexoBrightness::light);
    // With a fixed light mode the dark argument is ignored.
    EXPECT_EQ(c->resolveColors(VexoBrightness::dark).brightness, VexoBrightness::light);
    c->setMode(VexoThemeMode::system);
    // Back in system mode the argument counts again, and wins over the desktop, which is dark by
    // now.
    EXPECT_EQ(c->resolveColors(VexoBrightness::light).brightness, VexoBrightness::light);
    EXPECT_FALSE(c->reduceMotion());
    system->setReduceMotion(true);
    // The controller answers from the live system object, not from a value copied at load time.
    EXPECT_TRUE(c->reduceMotion());
}

TEST_F(AppearanceTest, EnvironmentOverridesTheDesktop)
{
    qputenv("VEXO_COLOR_SCHEME", "dark");
    qputenv("VEXO_REDUCE_MOTION", "1");
    // A new object is needed because the fixture's own was built while the variables still said
    // light and 0.
    SystemAppearance overridden;
    EXPECT_EQ(overridden.brightness(), VexoBrightness::dark);
    EXPECT_TRUE(overridden.reduceMotion());
}

TEST_F(AppearanceTest, SelectableStylesDependOnEnvironment)
{
    const auto pro = VexoAppearanceController::selectableStylesFor("pro");
    EXPECT_EQ(pro, (QList<VexoThemeStyle>{VexoThemeStyle::classic, VexoThemeStyle::dawn, VexoThemeStyle::ink,
                                          VexoThemeStyle::paper, VexoThemeStyle::gold}));
    EXPECT_EQ(VexoAppearanceController::selectableStylesFor("dev").size(), 10);
    // A style chosen elsewhere stays in effect in production; only the offer is limited.
    prefs->setString(VexoAppearanceController::kStyleKey, "material3");
    EXPECT_EQ(load()->style(), VexoThemeStyle::material3);
}

TEST_F(AppearanceTest, WindowThemeRebuildsOnStyleAndSwitchesOnMode)
{
    const auto c = load();
    // Declared after the controller, so the widgets are destroyed first and never refer to a
    // controller that is gone.
    QWidget root;
    auto *child = new QWidget(&root);
    auto *binding = new VexoWindowTheme(&root, c.get(), &catalog);
    // The child was given nothing directly; it finds the controller and the theme through its
    // ancestors.
    EXPECT_EQ(VexoAppearanceScope::maybeOf(child), c.get());
    EXPECT_EQ(vexo::vexo(child).style, VexoThemeStyle::classic);
    EXPECT_EQ(vexo::vexo(child).brightness, VexoBrightness::light);
    QSignalSpy spy(binding->scope(), &VexoThemeScope::changed);

    c->setStyle(VexoThemeStyle::material3);
    EXPECT_EQ(vexo::vexo(child).style, VexoThemeStyle::material3);
    // The dark theme must be rebuilt along with the light one on show, or the switch to dark below
    // would bring back the old style.
    EXPECT_EQ(binding->darkTheme().style, VexoThemeStyle::material3);
    c->setMode(VexoThemeMode::dark);
    EXPECT_EQ(vexo::vexo(child).brightness, VexoBrightness::dark);
    // One signal for the style and one for the mode.
    EXPECT_EQ(spy.count(), 2);
    // In dark mode a desktop change shows nothing new.
    system->setBrightness(VexoBrightness::dark);
    EXPECT_EQ(spy.count(), 2);
}

} // namespace
