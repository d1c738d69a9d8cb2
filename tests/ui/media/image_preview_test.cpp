/*
 * Tests the full-window picture viewer: the arithmetic of its zoom range first, then the widget
 * with keys, wheel, drag, pinch and focus. The widget tests share a shown 1000 x 800 window, and
 * the expected scales and offsets are worked out from that size. Pictures load after the viewer
 * opens, so tests that depend on the picture's size wait until its page has become a picture page.
 * Closing is delayed as well: the viewer fades out and deletes itself, which the tests notice
 * through a QPointer that turns null.
 */
#include "theme/design_style/vexo_style_resolver.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_image_cache.h"
#include "tests/support/gateway_fixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "generated/l10n.h"

using namespace vexo;
using vexo::test::waitUntil;
using Kind = ImagePreview::PageKind;

TEST(ImagePreviewScales, FitLargePicturesAndNeverEnlargeSmallOnes)
{
    const struct
    {
        QSizeF view;
        QSize pixels;
        // Initial is the scale at which the whole picture fits, at most 1, and minimum is 0.8 of
        // that. Maximum is three times the scale that would cover the view: for 4000 x 3000 the
        // ratios are 0.25 and 0.267, so 3 * 0.267 = 0.8; for 200 x 100 they are 5 and 8, so 24.
        ImagePreviewScales expected;
    } cases[] = {
        {{1000, 800}, {4000, 3000}, {0.25, 0.2, 0.8}},
        {{1000, 800}, {200, 100}, {1.0, 0.8, 24.0}},
        {{1000, 800}, {1000, 800}, {1.0, 0.8, 3.0}},
        {{1000, 800}, {500, 1600}, {0.5, 0.4, 6.0}},
    };
    for (const auto &c : cases) {
        const ImagePreviewScales s = resolveRasterPreviewScales(c.view, c.pixels, QSizeF(c.pixels));
        EXPECT_DOUBLE_EQ(s.initial, c.expected.initial) << c.pixels.width();
        EXPECT_DOUBLE_EQ(s.minimum, c.expected.minimum) << c.pixels.width();
        EXPECT_DOUBLE_EQ(s.maximum, c.expected.maximum) << c.pixels.width();
    }
    // Without a known size the range comes from the contained fit of the shown child.
    const ImagePreviewScales unknown = resolveRasterPreviewScales({1000, 800}, std::nullopt, {2000, 800});
    // The child measures 2000 x 800, so it fits at 0.5 and covers at 1, which gives 0.4 and 3 as
    // the limits.
    EXPECT_DOUBLE_EQ(unknown.initial, 0.5);
    EXPECT_DOUBLE_EQ(unknown.minimum, 0.4);
    EXPECT_DOUBLE_EQ(unknown.maximum, 3.0);
    // Spinner and fallback pages are never shrunk.
    EXPECT_EQ(resolveChildPreviewScales({1000, 800}, {1000, 800}, true), (ImagePreviewScales{1.0, 1.0, 3.0}));
    const ImagePreviewScales svg = resolveChildPreviewScales({1000, 800}, {800, 800}, false);
    EXPECT_DOUBLE_EQ(svg.initial, 1.0);
    EXPECT_DOUBLE_EQ(svg.minimum, 0.8);
    // The larger ratio is 1000 / 800 = 1.25, and three times that is 3.75.
    EXPECT_DOUBLE_EQ(svg.maximum, 3.75);
}

TEST(ImagePreviewScales, InitialIndexIsClamped)
{
    // Three pages have the indexes 0 to 2, so 7 becomes 2 and -1 becomes 0.
    EXPECT_EQ(clampPreviewIndex(7, 3), 2);
    EXPECT_EQ(clampPreviewIndex(-1, 3), 0);
    EXPECT_EQ(clampPreviewIndex(1, 3), 1);
}

namespace {

// A 1000 x 800 window with a theme and an image cache (no network), and pictures on disk.
class ImagePreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1000, 800);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new VexoImageCache(&window, nullptr, nullptr); // owned by the window
        window.show();
    }

    // One known colour, saved as PNG by the tests that use it. PNG is lossless, so a screenshot
    // can be compared with the exact colour.
    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x4a, 0x7b, 0xd0));
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    ImagePreviewItem file(const QString &path)
    {
        ImagePreviewItem item;
        item.localPath = path;
        return item;
    }

    // The index is passed on as given, so a test can ask for one out of range. The viewer belongs
    // to the window and deletes itself after closing; preview merely observes it.
    ImagePreview *open(QList<ImagePreviewItem> items, int index = 0)
    {
        preview = ImagePreview::showList(&window, std::move(items), index);
        return preview;
    }

    // Sends the key straight to the viewer, so the result does not depend on which widget has the
    // focus.
    void key(int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(preview, &press);
    }

    // Declared before the window and so destroyed after it: the files outlive a viewer that is
    // still open when a test ends.
    QTemporaryDir folder;
    QWidget window;
    QPointer<ImagePreview> preview;
};

} // namespace

TEST_F(ImagePreviewTest, CountsPagesOnlyWhenThereAreSeveral)
{
    open({file(picture(QStringLiteral("a.png"), {200, 100}))});
    EXPECT_EQ(preview->counterText(), QString());
    preview->dismiss();
    // Waits for the first viewer to be gone, so that the second check looks at a window with one
    // viewer.
    ASSERT_TRUE(waitUntil([&] { return preview.isNull(); }));

    open({file(picture(QStringLiteral("a.png"), {200, 100})), file(picture(QStringLiteral("b.png"), {300, 100}))});
    EXPECT_EQ(preview->counterText(), QStringLiteral("1 / 2"));
    EXPECT_EQ(preview->geometry(), window.rect());
}

TEST_F(ImagePreviewTest, PagesWithKeysAndWheelAndKeepsInRange)
{
    open({file(picture(QStringLiteral("a.png"), {4000, 3000})), file(picture(QStringLiteral("b.png"), {200, 100})),
          ImagePreviewItem{}},
         7);
    // Index 7 was asked for and clamped to the last of the three pages.
    EXPECT_EQ(preview->currentIndex(), 2);
    EXPECT_EQ(preview->pageKind(2), Kind::fallback); // neither local file nor URL
    EXPECT_EQ(preview->counterText(), QStringLiteral("3 / 3"));
    QSignalSpy changes(preview, &ImagePreview::currentIndexChanged);
    key(Qt::Key_Right); // already the last page
    EXPECT_EQ(changes.count(), 0);
    key(Qt::Key_Left);
    EXPECT_EQ(preview->currentIndex(), 1);
    // A positive horizontal wheel step goes to the page before, like the left key.
    QWheelEvent sideways(QPointF(500, 400), QPointF(500, 400), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview, &sideways);
    EXPECT_EQ(preview->currentIndex(), 0);
    // One change from the key and one from the wheel; the key press on the last page counted
    // nothing.
    EXPECT_EQ(changes.count(), 2);
    // Reading a page's pixel size needs the loaded picture, which arrives later than the page
    // change.
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(0) == Kind::picture; }));
    EXPECT_EQ(preview->pixelSize(0), QSize(4000, 3000));
}

TEST_F(ImagePreviewTest, ZoomStaysWithinThePagesScaleLimits)
{
    open({file(picture(QStringLiteral("big.png"), {4000, 3000}))});
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(0) == Kind::picture; }));
    // The limits for this picture are 0.2, 0.25 and 0.8, as in the first table row. The steps
    // below run into both ends, where a further key press must change nothing, and then return to
    // the initial scale with 0.
    EXPECT_DOUBLE_EQ(preview->scale(), 0.25);

    preview->zoomBy(100.0);
    EXPECT_DOUBLE_EQ(preview->scale(), 0.8);
    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(preview->scale(), 0.8);
    preview->zoomBy(0.001);
    EXPECT_DOUBLE_EQ(preview->scale(), 0.2);
    key(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(preview->scale(), 0.2);
    key(Qt::Key_0);
    EXPECT_DOUBLE_EQ(preview->scale(), 0.25);

    // The wheel zooms around the pointer.
    QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview, &up);
    // One wheel notch multiplies by 1.1: 0.25 * 1.1 = 0.275. The comparison allows for rounding in
    // the product.
    EXPECT_NEAR(preview->scale(), 0.275, 1e-9);
    // At 0.275 the picture is 1100 x 825 and overflows the view, so there is room to shift it. The
    // pointer is away from the centre, so keeping the point under it in place needs an offset.
    EXPECT_NE(preview->panOffset(), QPointF());
}

TEST_F(ImagePreviewTest, PansOnlyAsFarAsThePictureReaches)
{
    open({file(picture(QStringLiteral("big.png"), {4000, 3000}))});
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(0) == Kind::picture; }));
    preview->panBy({300, 0}); // the fitted picture does not overflow: nothing to pan
    EXPECT_EQ(preview->panOffset(), QPointF());
    preview->setScale(0.5); // 2000 x 1500 in 1000 x 800
    preview->panBy({5000, -5000});
    // Half of the overflow on each axis: (2000 - 1000) / 2 = 500 and (1500 - 800) / 2 = 350. The
    // larger request is cut to that and keeps its sign.
    EXPECT_EQ(preview->panOffset(), QPointF(500, -350));
}

TEST_F(ImagePreviewTest, SmallPictureStartsAtItsOwnSize)
{
    open({file(picture(QStringLiteral("small.png"), {200, 100}))});
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(0) == Kind::picture; }));
    EXPECT_DOUBLE_EQ(preview->scale(), 1.0);
    EXPECT_EQ(preview->scales(0), (ImagePreviewScales{1.0, 0.8, 24.0}));
}

TEST_F(ImagePreviewTest, SvgWithOnlyAnImageProcessUrlShowsTheFallback)
{
    ImagePreviewItem svg;
    svg.url = QStringLiteral("https://oss.example.com/a.svg?x-oss-process=image/resize,w_200");
    svg.fileName = QStringLiteral("a.svg");
    open({svg});
    // Checked without waiting: the page is a fallback as soon as the viewer opens, before anything
    // could have been fetched.
    EXPECT_EQ(preview->pageKind(0), Kind::fallback);
}

TEST_F(ImagePreviewTest, EscapeFadesOutAndCloses)
{
    open({file(picture(QStringLiteral("a.png"), {200, 100}))});
    QSignalSpy closed(preview, &ImagePreview::closed);
    key(Qt::Key_Escape);
    // Escape marks the viewer as closing at once, while the object lives on until the fade has
    // ended.
    EXPECT_TRUE(preview->isClosing());
    ASSERT_TRUE(waitUntil([&] { return preview.isNull(); }, 2000));
    // The spy keeps its records after the viewer is deleted, so the signal can be counted here.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ImagePreviewTest, DrawsInTheDarkCanvasWhateverTheWindowsBrightness)
{
    open({file(picture(QStringLiteral("a.png"), {200, 100})), file(picture(QStringLiteral("b.png"), {200, 100}))});
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(0) == Kind::picture && !preview->isClosing(); }));
    // The condition is never met, so this simply runs the event loop until the fade-in is over.
    // Before that the canvas is still blended with the window behind it.
    waitUntil([] { return false; }, ImagePreview::kFadeInMs + 100);
    const QImage shot = preview->grab().toImage();
    // The window has the light theme, so a canvas taken from it would not match this colour.
    const QColor canvas = VexoStyleResolver(nullptr).resolve(VexoBrightness::dark, VexoThemeStyle::classic)
                              .backgroundCanvas.toQColor();
    // The 200 x 100 picture covers x 400 to 600 and y 350 to 450, so this point shows the bare
    // canvas.
    EXPECT_EQ(shot.pixelColor(900, 700).rgb(), canvas.rgb());
    EXPECT_EQ(shot.pixelColor(500, 400).rgb(), QColor(0x4a, 0x7b, 0xd0).rgb()); // the picture, centred
    // With this variable set, the screenshot is also saved to that folder for viewing; the checks
    // do not depend on it.
    if (const QByteArray dir = qgetenv("VEXO_GRAB_DIR"); !dir.isEmpty())
        shot.save(QString::fromUtf8(dir) + QStringLiteral("/image_preview.png"));
}

TEST_F(ImagePreviewTest, CloseButtonClosesAndIsReachableByKeyboard)
{
    open({file(picture(QStringLiteral("a.png"), {200, 100}))});
    auto *close = preview->findChild<VexoPressable *>();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibleName(), S{}.commonClose());
    // QRect::right() is the last column inside the rectangle, hence the extra 1: 1000 - 1 - 8 =
    // 991.
    EXPECT_EQ(close->geometry().right(), window.width() - 1 - 8); // inset by stackRelated
    QSignalSpy closed(preview, &ImagePreview::closed);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return preview.isNull(); }, 2000));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ImagePreviewTest, DraggingSwipesBetweenPagesOnlyPastAThreshold)
{
    open({file(picture(QStringLiteral("a.png"), {200, 100})), file(picture(QStringLiteral("b.png"), {200, 100}))});
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
    QTest::mouseMove(preview, QPoint(550, 400));
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(550, 400));
    EXPECT_EQ(preview->currentIndex(), 0); // 50 px of 1000 snaps back
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(700, 400));
    QTest::mouseMove(preview, QPoint(300, 400));
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
    // 400 px of 1000 is past the threshold, and dragging to the left brings in the next page.
    EXPECT_EQ(preview->currentIndex(), 1);
    EXPECT_EQ(preview->counterText(), QStringLiteral("2 / 2"));
}

TEST_F(ImagePreviewTest, PinchZoomsWithinTheLimits)
{
    open({file(picture(QStringLiteral("big.png"), {4000, 3000}))});
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(0) == Kind::picture; }));
    const auto pinch = [&](double value) {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                  QPointF(500, 400), QPointF(500, 400), QPointF(500, 400), value, QPointF());
        QApplication::sendEvent(preview, &event);
    };
    pinch(0.2);
    // A pinch multiplies the scale by 1 + value: 0.25 * 1.2 = 0.3.
    EXPECT_DOUBLE_EQ(preview->scale(), 0.3);
    for (int i = 0; i < 20; ++i)
        pinch(0.5);
    // Twenty pinches of 1.5 would go far beyond the range, so this shows the upper limit holding;
    // the halvings below do the same for the lower one.
    EXPECT_DOUBLE_EQ(preview->scale(), 0.8);
    for (int i = 0; i < 20; ++i)
        pinch(-0.5);
    EXPECT_DOUBLE_EQ(preview->scale(), 0.2);
}

TEST_F(ImagePreviewTest, KeepsTheFocusWhileOpenAndGivesItBack)
{
    auto *field = new QWidget(&window); // owned by the window
    field->setFocusPolicy(Qt::StrongFocus);
    field->setGeometry(10, 10, 100, 30);
    field->show();
    // A widget has the focus only while its window is active, so the window is activated before
    // the field takes it.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    open({file(picture(QStringLiteral("a.png"), {200, 100}))});
    EXPECT_TRUE(preview->hasFocus());
    for (int i = 0; i < 3; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // Goes to whichever widget has the focus now, so three presses walk on from one stop to
        // the next. The field behind the viewer must not be reached.
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        EXPECT_FALSE(field->hasFocus());
    }
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return preview.isNull(); }, 2000));
    // Checked once the viewer has been deleted: the focus returns to the widget that held it
    // before opening.
    EXPECT_TRUE(field->hasFocus());
}
