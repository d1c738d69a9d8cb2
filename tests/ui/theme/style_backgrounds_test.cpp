/*
 * Checks how a style's background picture is described, resolved from a package and shown, and
 * when the drifting blobs run. The media tests compare plain values, while the canvas tests hang a
 * canvas below a theme scope and swap the theme to make it reload. Network pictures are not
 * downloaded: a fake fetcher keeps the completion callback and the test calls it by hand. The
 * ambient tests share a fixture whose clock is a plain number, so progress follows the value set
 * before tick() and not real time.
 */
#include "common/preference_store.h"
#include "theme/appearance_controller.h"
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/design_style/vexo_style_media.h"
#include "theme/system_appearance.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_ambient_background.h"
#include "widgets/base/vexo_canvas_background.h"

#include "theme_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::PackageFolder;
using vexo::test::tree;

namespace {

// Fills the struct directly instead of going through resolveVexoStyleMedia, so it trims the source
// itself. The padded address in the next test is therefore cleaned here, not by VexoStyleMedia.
VexoStyleMedia mediaWith(const QString &packId, const QString &source)
{
    VexoStyleMedia m;
    m.packId = packId;
    m.desktopSource = source.trimmed();
    return m;
}

TEST(StyleMedia, SourcesPathsAndCacheNames)
{
    const auto net = mediaWith("gold", "  https://cdn.example.com/bg/hero.jpg?x=1  ");
    EXPECT_TRUE(net.isNetworkSource());
    // The name is the last path segment without the query: "bg/hero.jpg?x=1" gives "hero.jpg".
    EXPECT_EQ(net.suggestedCacheName(), "hero.jpg");
    EXPECT_FALSE(net.assetPath().has_value());
    EXPECT_TRUE(mediaWith("gold", "HTTPS://cdn.example.com/a.png").isNetworkSource());
    const auto dir = mediaWith("gold", "https://cdn.example.com/bg/");
    // An address ending in a slash has no last segment to use, so the whole source comes back as
    // the name.
    EXPECT_EQ(dir.suggestedCacheName(), "https://cdn.example.com/bg/");
    const auto local = mediaWith("paper", "grain.png");
    EXPECT_EQ(local.assetPath(), QString("assets/theme_backgrounds/paper/grain.png"));
    EXPECT_EQ(local.suggestedCacheName(), "grain.png");
    // The path is put together from pack id and file name, so an empty pack id yields no path at
    // all.
    EXPECT_FALSE(mediaWith("", "grain.png").assetPath().has_value());
    EXPECT_EQ(VexoStyleMedia{}.suggestedCacheName(), "background.jpg");
    EXPECT_FALSE(VexoStyleMedia{}.isNetworkSource());
}

TEST(StyleMedia, ResolvedFromThePackage)
{
    PackageFolder folder;
    // The light side uses loosely written values: the padded file name gets trimmed, the string
    // "0.4" is read as a number, and "Contain" with a capital is not recognised, which leaves the
    // fit at cover.
    QJsonObject light{{"media", QJsonObject{{"backgroundAsset", QJsonObject{{"desktop", " grain.png "}}},
                                            {"fitCover", "Contain"}}},
                      {"compositing", QJsonObject{{"contentStrong", "0.4"}}}};
    // Here backgroundAsset is a bare string instead of an object with a "desktop" key, so no
    // background results, while the lower-case "contain" is accepted. With no compositing block
    // the opacity is 1.0.
    QJsonObject dark{{"media", QJsonObject{{"backgroundAsset", "grain.png"}, {"fitCover", "contain"}}}};
    folder.writeSemantic("paper", light, dark);
    const auto catalog = folder.loadedCatalog();
    const auto l = resolveVexoStyleMedia(VexoBrightness::light, VexoThemeStyle::paper, catalog.get());
    EXPECT_EQ(l.desktopSource, QString("grain.png"));
    EXPECT_EQ(l.fit, VexoMediaFit::cover);
    EXPECT_EQ(l.opacity, 0.4);
    EXPECT_EQ(l.packId, "paper");
    const auto d = resolveVexoStyleMedia(VexoBrightness::dark, VexoThemeStyle::paper, catalog.get());
    EXPECT_FALSE(d.hasDesktopBackground());
    EXPECT_EQ(d.fit, VexoMediaFit::contain);
    EXPECT_EQ(d.opacity, 1.0);
    // The folder holds only a paper package, so gold resolves to a default-constructed value.
    EXPECT_EQ(resolveVexoStyleMedia(VexoBrightness::light, VexoThemeStyle::gold, catalog.get()), VexoStyleMedia{});
}

TEST(CanvasBackground, ShowsTheBundledPictureAndTransparentOverlay)
{
    VexoDesignStyleCatalog catalog;
    catalog.ensureLoaded();
    QWidget root;
    new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::paper, &catalog));
    auto *canvas = new VexoCanvasBackground(&root);
    auto *page = new QWidget;
    canvas->setChild(page);
    EXPECT_EQ(page->parentWidget(), canvas);
    EXPECT_FALSE(canvas->picture().isNull());
    // With a picture showing, the page's overlay has alpha 0 so that it does not cover the
    // picture. Once classic takes the picture away, the overlay becomes the theme's own canvas
    // colour.
    EXPECT_EQ(vexoCanvasBackgroundOverlayColor(page).a, 0.0);

    VexoThemeScope::of(canvas)->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, &catalog));
    EXPECT_TRUE(canvas->picture().isNull());
    EXPECT_EQ(vexoCanvasBackgroundOverlayColor(page), vexo::vexo(page).backgroundCanvas);
}

TEST(CanvasBackground, NetworkSourceGoesThroughTheFetcherAndStaleResultsAreDropped)
{
    PackageFolder folder;
    folder.writeSemantic("gold", tree("media.backgroundAsset.desktop", "https://cdn.example.com/bg/gold.png"));
    folder.writeSemantic("ink", tree("media.backgroundAsset.desktop", "https://cdn.example.com/bg/ink.png"));
    const auto catalog = folder.loadedCatalog();
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_ARGB32).save(dir.filePath("cached.png"));

    QStringList asked;
    std::function<void(std::optional<QString>)> pending;
    // Stands in for a download: it notes the requested name and stores the completion callback.
    // Each request overwrites pending, so a test that needs an earlier callback must copy it
    // first.
    VexoBackgroundFetcher fetcher = [&](const QString &name, const QString &, QObject *, auto done) {
        asked << name;
        pending = done;
    };
    QWidget root;
    auto *scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::gold, catalog.get()));
    auto *canvas = new VexoCanvasBackground(&root, fetcher);
    // The canvas asks for its picture while it is being constructed, so the scope has to be there
    // before it. A failed assert stops the test before an empty callback could be called.
    ASSERT_EQ(asked, QStringList{"gold.png"});
    auto goldDone = pending;

    scope->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::ink, catalog.get()));
    ASSERT_EQ(asked.size(), 2);
    goldDone(dir.filePath("cached.png")); // the old style's download finishing late
    EXPECT_TRUE(canvas->picture().isNull());
    // Both callbacks deliver the same readable file, so the different outcome can only come from
    // which request is still current.
    pending(dir.filePath("cached.png"));
    EXPECT_FALSE(canvas->picture().isNull());
    // The same address again keeps the shown picture and starts nothing.
    scope->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::ink, catalog.get()));
    EXPECT_EQ(asked.size(), 2);
}

// Members are destroyed in reverse order, so root and its child widgets go first, while the
// appearance controller, system appearance and catalog they use are still alive.
class AmbientTest : public ::testing::Test
{
protected:
    AmbientTest()
    {
        // Set before SystemAppearance is built, so that the machine's own colour scheme and motion
        // setting do not decide the results.
        qputenv("VEXO_COLOR_SCHEME", "light");
        qputenv("VEXO_REDUCE_MOTION", "0");
        system = std::make_unique<SystemAppearance>();
        catalog.ensureLoaded();
        appearance = std::make_unique<VexoAppearanceController>(nullptr, &catalog, system.get());
        VexoAppearanceScope::attach(&root, appearance.get());
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::dawn, &catalog));
        ambient = new VexoAmbientBackground(&root);
        ambient->setClock([this] { return now; });
        root.resize(400, 300);
        root.show();
    }

    VexoDesignStyleCatalog catalog;
    std::unique_ptr<SystemAppearance> system;
    std::unique_ptr<VexoAppearanceController> appearance;
    QWidget root;
    VexoThemeScope *scope = nullptr;
    VexoAmbientBackground *ambient = nullptr;
    // Milliseconds, read by the clock lambda at each call. Set it first, then call tick().
    qint64 now = 0;
};

TEST_F(AmbientTest, AnimatesWhileVisibleAndColouredThenStops)
{
    EXPECT_TRUE(ambient->drawsBlobs());
    EXPECT_TRUE(ambient->isAnimating());
    // Ticking at 0 before the clock moves makes the next check cover the full 5500 ms: 5500 /
    // 11000 = 0.5.
    ambient->tick();
    now = 5500; // half of the first blob's 11 s pass
    ambient->tick();
    EXPECT_NEAR(ambient->blobProgress(0), 0.5, 1e-6);
    // 2750 ms into the second pass is a quarter of the way back, 1 - 0.25 = 0.75. A blob that
    // jumped to its start and ran forward again would be near 0.25 and fail the check.
    now = 11000 + 2750; // on the way back: value 0.75
    ambient->tick();
    EXPECT_GT(ambient->blobProgress(0), 0.5);

    ambient->hide();
    EXPECT_FALSE(ambient->isAnimating());
    ambient->show();
    EXPECT_TRUE(ambient->isAnimating());
    // Hiding is only checked to stop the timer; switching off active also stops the blobs from
    // being drawn.
    ambient->setActive(false);
    EXPECT_FALSE(ambient->isAnimating());
    EXPECT_FALSE(ambient->drawsBlobs());
}

TEST_F(AmbientTest, TransparentAmbientColoursDrawNothingAndDoNotRun)
{
    scope->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, &catalog));
    EXPECT_FALSE(ambient->drawsBlobs());
    EXPECT_FALSE(ambient->isAnimating());
}

TEST_F(AmbientTest, ReducedMotionStopsAndHoldsTheBlobsStill)
{
    ASSERT_TRUE(ambient->isAnimating());
    system->setReduceMotion(true);
    EXPECT_FALSE(ambient->isAnimating());
    // Both blobs report the same fixed 0.35 instead of freezing wherever their own pass had got
    // to.
    EXPECT_DOUBLE_EQ(ambient->blobProgress(0), 0.35);
    EXPECT_DOUBLE_EQ(ambient->blobProgress(1), 0.35);
    system->setReduceMotion(false);
    EXPECT_TRUE(ambient->isAnimating());
}

} // namespace
