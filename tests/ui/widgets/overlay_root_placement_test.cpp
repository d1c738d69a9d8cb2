/*
 * Opens a popover, an anchored popover, a share sheet and an image preview from a page deep in the
 * window, and checks that they land in the marked overlay root with the inner theme. The base
 * fixture shows a window under the stock theme, then this one nests content, root and page inside
 * it, so an overlay's theme reveals which branch it joined. Placement is read from the parent
 * chain, style from a grabbed pixel or a theme lookup compared with themed. Calls to settle()
 * between steps run pending events and deferred deletions before the next check.
 */
#include "overlay_test_support.h"
#include "tests/support/gateway_fixture.h"
#include "theme/design_style/vexo_style_resolver.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_anchored_popover.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_share_sheet.h"
#include "widgets/base/vexo_toast.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

using namespace vexo;

namespace {

// As in the running app: the top-level window carries the stock scope, the window's content root
// carries the chosen style (here ink, dark) and inside it sits the overlay root. Overlays that
// attach to the top-level window instead fall out of the chosen style and under its toasts.
class OverlayRootPlacementTest : public test::OverlayWindowTest
{
protected:
    OverlayRootPlacementTest()
    {
        content = new QWidget(&window); // owned by window
        content->setGeometry(window.rect());
        themed = VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::ink, nullptr);
        new VexoThemeScope(content, themed); // owned by content
        root = new QWidget(content);         // owned by content
        root->setGeometry(content->rect());
        VexoOverlayRoot::mark(root);
        new VexoToastOverlayHost(root); // owned by root
        new VexoImageCache(root, nullptr, nullptr); // owned by root
        page = new QWidget(root); // owned by root
        page->setGeometry(root->rect());
        // The base constructor has already shown the window, and Qt keeps children added to a
        // visible parent hidden until they are shown themselves.
        content->show();
        root->show();
        page->show();
        settle();
    }

    // Renders only this widget and its children, so whatever lies above it does not affect the
    // colour. The point is in image pixels, which equal widget coordinates at a device pixel ratio
    // of 1.
    static QRgb colourAt(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at).rgb(); }
    // Gives the deepest visible child at the point, or null where only the window itself is there.
    QWidget *widgetAt(QPoint windowPos) const { return window.childAt(windowPos); }

    QWidget *content = nullptr;
    QWidget *root = nullptr;
    QWidget *page = nullptr;
    // The same data the content scope was given, kept as the expected colours.
    VexoThemeData themed;
};

TEST_F(OverlayRootPlacementTest, StylesDifferSoTheChecksMeanSomething)
{
    const VexoThemeData stock = VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr);
    // These two colours are the ones the popover and share sheet tests look for; if both themes
    // shared them, a wrongly attached overlay would still pass.
    EXPECT_NE(stock.colors.backgroundElevated.toQColor().rgb(), themed.colors.backgroundElevated.toQColor().rgb());
    EXPECT_NE(stock.colors.backgroundSurface.toQColor().rgb(), themed.colors.backgroundSurface.toQColor().rgb());
}

TEST_F(OverlayRootPlacementTest, PopoverPanelSitsInTheRootPaintsItsStyleAndStaysUnderToasts)
{
    auto *trigger = new QLabel(QStringLiteral("更多"));
    trigger->setFixedSize(60, 28);
    VexoPopover::Options o;
    o.actions = {{QStringLiteral("刷新"), QStringLiteral("assets/icons/vexo/refresh.svg"), std::nullopt, [] {}},
                 {QStringLiteral("分享"), QStringLiteral("assets/icons/vexo/share.svg"), std::nullopt, [] {}}};
    auto *popover = new VexoPopover(trigger, std::move(o), page); // owned by page
    // A trigger 60 wide at x 370 is centred on 400, the middle of the 800 wide window, so that its
    // panel and the toast overlap.
    popover->move(370, 20);
    popover->show();
    settle();
    click(trigger);
    settle();
    ASSERT_TRUE(popover->isOpen());
    QWidget *panel = popover->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(root->isAncestorOf(panel));
    // Half-way across and 3 down keeps the sample away from the panel's corners.
    EXPECT_EQ(colourAt(panel, {panel->width() / 2, 3}), themed.colors.backgroundElevated.toQColor().rgb());
    // Follows the trigger in the root's coordinates.
    EXPECT_EQ(panel->mapTo(&window, QPoint(0, 0)).y(), popover->mapTo(&window, QPoint(0, popover->height())).y() + 4);

    showVexoToast(page, QStringLiteral("已复制链接"), {.duration = std::chrono::milliseconds(0)});
    settle();
    const QList<VexoToast *> toasts = root->findChildren<VexoToast *>();
    ASSERT_EQ(toasts.size(), 1);
    // Where the toast's card (the layer's mask, without its shadow) and the panel overlap, the toast is
    // what the pointer meets.
    QWidget *layer = toasts.first()->parentWidget();
    // The mask is in the layer's own coordinates, so it is moved into the window's, where the
    // panel's box is measured too.
    const QRect card = layer->mask().boundingRect().translated(layer->mapTo(&window, QPoint(0, 0)));
    const QRect box(panel->mapTo(&window, QPoint(0, 0)), panel->size());
    const QRect both = card.intersected(box);
    // Without an overlap the hit test below would say nothing about stacking.
    ASSERT_FALSE(both.isEmpty()) << "card " << card.y() << " panel " << box.y();
    // The widget found may be a child of the toast, so the check accepts the toast or anything
    // inside it.
    QWidget *hit = widgetAt(both.center());
    EXPECT_TRUE(hit == toasts.first() || toasts.first()->isAncestorOf(hit))
        << (hit ? hit->metaObject()->className() : "none");

    // A press outside still closes it.
    clickAt({100, 500});
    settle();
    EXPECT_FALSE(popover->isOpen());
}

TEST_F(OverlayRootPlacementTest, AnchoredPopoverSitsInTheRootAndEscapeStillCloses)
{
    auto *chip = new QLabel(QStringLiteral("筛选"));
    chip->setFixedSize(80, 28);
    VexoAnchoredPopover::Options o;
    o.contentBuilder = [](double) { return new QLabel(QStringLiteral("1. 会议纪要")); };
    o.semanticLabel = QStringLiteral("筛选");
    auto *popover = new VexoAnchoredPopover(chip, o, page); // owned by page
    popover->move(100, 100);
    popover->show();
    settle();
    click(chip);
    settle();
    ASSERT_TRUE(popover->isOpen());
    QWidget *panel = popover->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(root->isAncestorOf(panel));
    // Looks the theme up from the panel itself, so a panel attached to the window would give the
    // stock colour here.
    EXPECT_EQ(vexo::vexo(panel).backgroundElevated, themed.colors.backgroundElevated);
    // The left edges line up: the popover sits at x 100, and so must its panel.
    EXPECT_EQ(panel->mapTo(&window, QPoint(0, 0)).x(), popover->mapTo(&window, QPoint(0, 0)).x());
    // The key goes to the focused widget, as a real press would, and to the panel when nothing has
    // focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover->isOpen());
}

TEST_F(OverlayRootPlacementTest, ShareSheetSitsInTheRootAndPaintsItsStyle)
{
    VexoShareSheet::Options o;
    o.link = QStringLiteral("https://vexo.example/s/abc");
    VexoShareSheet *sheet = showVexoShareSheet(page, std::move(o));
    ASSERT_TRUE(sheet);
    settle();
    // Stricter than the popover checks: the sheet must be a direct child of the root, not just
    // somewhere below it.
    EXPECT_EQ(sheet->parentWidget(), root);
    EXPECT_EQ(colourAt(sheet->panel(), {sheet->panel()->width() / 2, 3}),
              themed.colors.backgroundSurface.toQColor().rgb());
}

TEST_F(OverlayRootPlacementTest, ImagePreviewSitsInTheRootAndTakesItsStylesDarkCanvas)
{
    // Removes the folder when the test ends, so the image file stays on disk while the preview
    // loads it.
    QTemporaryDir folder;
    QImage image(QSize(200, 100), QImage::Format_RGB32);
    image.fill(QColor(0x4a, 0x7b, 0xd0));
    const QString path = folder.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(image.save(path));
    ImagePreviewItem item;
    item.localPath = path;
    // Becomes null if the preview is destroyed, instead of dangling.
    QPointer<ImagePreview> preview = ImagePreview::showList(page, {item}, 0);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->parentWidget(), root);
    ASSERT_TRUE(test::waitUntil([&] { return preview->pageKind(0) == ImagePreview::PageKind::picture; }));
    // The condition is never true, so this waits out the full time: the fade plus 100 ms. A colour
    // read during the fade could still be blended with what lies behind.
    test::waitUntil([] { return false; }, ImagePreview::kFadeInMs + 100);
    // Samples near the bottom left corner to read the canvas and not the picture.
    EXPECT_EQ(colourAt(preview, {5, preview->height() - 5}), themed.colors.backgroundCanvas.toQColor().rgb());
}

} // namespace
