/*
 * Follows a mind map from its markdown outline to the screen: the renderer that turns text into a
 * PNG, the image widget that draws it and shows its phase, the full-screen view that zooms and
 * pans it, and the tab that holds the widget. Drawing does not finish within the call that asks
 * for it, so the widget tests wait for the loading phase to end before they read a result or open
 * the full-screen view. The renderer tests call it directly and need no window.
 */
#include "widgets/minutes/meeting_mind_map_image.h"

#include "services/minutes/meeting_mind_map.h"
#include "tests/support/gateway_fixture.h"
#include "tests/ui/minutes/minutes_test_window.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_mind_map_fullscreen.h"
#include "widgets/minutes/meeting_minutes_tab.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

// A root, three topics and three points, the last topic having none. The three levels are what the
// width check of the first renderer test counts on.
const QString mindMapSample = QStringLiteral("# 周会\n## 进度\n- 客户端发布\n- 服务端迁移\n## 风险\n- 人手不足\n## 下一步");

// Gives the picture in bitmap pixels, while the result's size is logical. Data that cannot be
// decoded gives a null image of width 0, which fails the size checks.
QImage decodedMindMap(const MeetingMindMapRenderResult &result)
{
    return QImage::fromData(result.png, "PNG");
}

// Each test gets its own fixture, whose window owns the widgets made in it; the raw pointers the
// tests hold are good only as long as that window lives.
class MindMapImageFixture : public ::testing::Test
{
protected:
    // Returns without waiting for the drawing, so a caller can still see the loading phase. A
    // second call in one test would replace the window and destroy the image returned first.
    MeetingMindMapImage *open(const QString &markdown)
    {
        window = makeMinutesTestWindow();
        auto *image = new MeetingMindMapImage(markdown, window.get());
        image->resize(640, 300);
        window->resize(800, 600);
        window->show();
        return image;
    }

    // Runs until the phase is no longer loading, or gives up after 5 seconds. Failure and empty
    // count as settled too, so callers still check which phase was reached.
    static bool settles(MeetingMindMapImage *image)
    {
        return waitUntil([image] { return image->phase() != MeetingMindMapImagePhase::loading; }, 5000);
    }

    std::unique_ptr<QWidget> window;
};

} // namespace

// The corner pixel lies outside the nodes and so shows the canvas colour. The width must exceed
// 479: two margins of 32, three columns of 96 and two gaps of 64 make 480, less one.
TEST(MindMapRenderer, ThePictureIsTwiceTheLogicalSizeOnTheCanvasColour)
{
    const VexoColors dark = VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr).colors;
    const MeetingMindMapRenderOutcome outcome = MeetingMindMapRenderer::render(mindMapSample, dark);
    ASSERT_TRUE(outcome.result.has_value()) << outcome.error.toStdString();
    const QImage bitmap = decodedMindMap(*outcome.result);
    // The logical size may be fractional, so the bitmap is rounded up: a width of 420.3 would give
    // 840.6 and then 841 pixels.
    EXPECT_EQ(bitmap.width(), static_cast<int>(std::ceil(outcome.result->size.width() * 2)));
    EXPECT_EQ(bitmap.height(), static_cast<int>(std::ceil(outcome.result->size.height() * 2)));
    EXPECT_EQ(bitmap.pixelColor(1, 1), dark.backgroundCanvas.toQColor());
    // Three columns: the root, the topics, their points.
    EXPECT_GT(outcome.result->size.width(), 32 + 96 * 3 + 64 * 2 + 32 - 1);
}

TEST(MindMapRenderer, ASingleNodeIsTheMinimumHeight)
{
    const MeetingMindMapRenderOutcome outcome = MeetingMindMapRenderer::render(QStringLiteral("Only"));
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(outcome.result->size.height(), 240);
    EXPECT_EQ(outcome.result->size.width(), 32 + 96 + 32); // a short label keeps the minimum width
}

TEST(MindMapRenderer, AnOutlinePastTheCapIsScaledDownNotRefused)
{
    QString outline = QStringLiteral("# Root\n");
    // Puts 2500 points under one root, which makes the map far taller than a bitmap may be.
    for (int i = 0; i < 2500; ++i)
        outline += QStringLiteral("- item %1\n").arg(i);
    const MeetingMindMapRenderOutcome outcome = MeetingMindMapRenderer::render(outline);
    ASSERT_TRUE(outcome.result.has_value()) << outcome.error.toStdString();
    const QImage bitmap = decodedMindMap(*outcome.result);
    EXPECT_LT(outcome.result->scale, 2);
    EXPECT_LE(bitmap.height(), meetingMindMapMaxBitmapSide);
    // Multiplied in 64 bits so that the product cannot overflow an int.
    EXPECT_LE(static_cast<qint64>(bitmap.width()) * bitmap.height(), meetingMindMapMaxBitmapPixels);
    EXPECT_GT(outcome.result->size.height(), meetingMindMapMaxBitmapSide); // the logical size is the whole map
}

TEST_F(MindMapImageFixture, ShowsThePreviewOnceDrawn)
{
    MeetingMindMapImage *image = open(mindMapSample);
    EXPECT_EQ(image->phase(), MeetingMindMapImagePhase::loading);
    EXPECT_NE(image->findChild<QWidget *>(QStringLiteral("meeting-mind-map-loading")), nullptr);
    ASSERT_TRUE(settles(image));
    EXPECT_EQ(image->phase(), MeetingMindMapImagePhase::ready);
    EXPECT_NE(image->findChild<QWidget *>(QStringLiteral("meeting-mind-map-preview")), nullptr);
    // Height follows the picture's aspect within 180 to 360.
    EXPECT_GE(image->heightForWidth(640), 180);
    // A very wide widget would ask for a very tall picture, so the width of 100000 below shows the
    // upper limit at work.
    EXPECT_LE(image->heightForWidth(640), 360);
    EXPECT_EQ(image->heightForWidth(100000), 360);
}

TEST_F(MindMapImageFixture, BlankTextShowsNothingAndDecorationOnlyTextFails)
{
    // Blank text is known to be empty at once, so there is no wait here, and the widget takes no
    // height.
    MeetingMindMapImage *image = open(QStringLiteral("  \n "));
    EXPECT_EQ(image->phase(), MeetingMindMapImagePhase::empty);
    EXPECT_EQ(image->heightForWidth(640), 0);

    // Only markup and no label to draw: unlike blank text this is an error, with a retry control
    // and nothing to open in full screen.
    image->setMarkdown(QStringLiteral("***"));
    ASSERT_TRUE(settles(image));
    EXPECT_EQ(image->phase(), MeetingMindMapImagePhase::failure);
    EXPECT_NE(image->findChild<QWidget *>(QStringLiteral("meeting-mind-map-retry")), nullptr);
    EXPECT_EQ(image->openFullscreen(), nullptr);

    // New text after a failure starts a new drawing, so the widget recovers without the retry
    // control.
    image->setMarkdown(QStringLiteral("- fixed"));
    ASSERT_TRUE(settles(image));
    EXPECT_EQ(image->phase(), MeetingMindMapImagePhase::ready);
}

TEST_F(MindMapImageFixture, OnlyTheLatestRenderLands)
{
    MeetingMindMapImage *image = open(QStringLiteral("# first\n- a\n- b\n- c\n- d\n- e\n- f\n- g"));
    // Replaces the text before the first drawing has been waited for, so two renders are asked for
    // and only the second may be kept.
    image->setMarkdown(QStringLiteral("latest"));
    ASSERT_TRUE(settles(image));
    ASSERT_TRUE(image->result().has_value());
    EXPECT_EQ(image->result()->size.height(), 240); // the one-node map, not the first outline
    // Gives a late result of the first outline the chance to arrive and wrongly replace the
    // picture.
    QApplication::processEvents();
    EXPECT_EQ(image->result()->size.height(), 240);
}

TEST_F(MindMapImageFixture, ThemeChangeDrawsAgainInTheNewColours)
{
    MeetingMindMapImage *image = open(mindMapSample);
    ASSERT_TRUE(settles(image));
    // Decoded before the theme changes, because the new drawing replaces the result.
    const QImage light = decodedMindMap(*image->result());
    VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    EXPECT_EQ(image->phase(), MeetingMindMapImagePhase::loading);
    ASSERT_TRUE(settles(image));
    const QImage dark = decodedMindMap(*image->result());
    EXPECT_NE(light.pixelColor(1, 1), dark.pixelColor(1, 1));
    EXPECT_EQ(dark.pixelColor(1, 1), vexoColors(window.get()).backgroundCanvas.toQColor());
}

TEST_F(MindMapImageFixture, TheFullScreenViewZoomsWithinItsBounds)
{
    MeetingMindMapImage *image = open(mindMapSample);
    EXPECT_EQ(image->openFullscreen(), nullptr); // still drawing
    ASSERT_TRUE(settles(image));
    // A QPointer, since closing the route may delete it while the test still refers to it.
    QPointer<VexoDialogRoute> route = image->openFullscreen();
    ASSERT_TRUE(route);
    ASSERT_NE(route->findChild<QWidget *>(QStringLiteral("meeting-mind-map-fullscreen")), nullptr);
    // The way out of the view is a back control, named as such in the window's language.
    auto *back = route->findChild<QWidget *>(QStringLiteral("meeting-mind-map-back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->accessibleName(), windowTexts(route).commonBack());
    EXPECT_NE(back->accessibleName(), windowTexts(route).commonClose());
    auto *viewer = route->findChild<MeetingMindMapPanZoomView *>();
    ASSERT_NE(viewer, nullptr);
    // Lets the layout settle so that the viewer's rectangle, and the centre taken from it, are
    // final.
    QApplication::processEvents();
    const QPointF centre = QRectF(viewer->rect()).center();
    // Asks for far more than the limit and must stop at 5; the request for 0.0001 below stops at
    // 0.5 in the same way.
    viewer->zoomAt(100, centre);
    EXPECT_EQ(viewer->zoom(), 5);
    viewer->panBy(QPointF(1e6, 1e6)); // cannot be dragged further than the margin
    const double margin = vexoSpace(viewer).heroDefault() + vexoSpace(viewer).insetCard();
    EXPECT_NEAR(viewer->pictureRect().left(), margin, 0.5);
    EXPECT_NEAR(viewer->pictureRect().top(), margin, 0.5);
    viewer->zoomAt(0.0001, centre);
    EXPECT_EQ(viewer->zoom(), 0.5);
    EXPECT_EQ(viewer->pictureRect().center(), centre); // a small picture stays centred

    QTest::keyClick(route, Qt::Key_Escape);
    // Both outcomes of Escape are accepted: the route already deleted, or closed and still waiting
    // to be deleted.
    EXPECT_TRUE(!route || route->isClosed());
}

TEST_F(MindMapImageFixture, TheTabOpensTheFullScreenViewOnlyOnceThePictureIsThere)
{
    window = makeMinutesTestWindow();
    MeetingMinutesTabInputs inputs;
    inputs.minutes.mindMap = mindMapSample;
    auto *tab = new MeetingMinutesTab(std::move(inputs), window.get());
    tab->resize(800, 900);
    window->resize(800, 900);
    window->show();
    auto *open = tab->findChild<VexoButton *>(QStringLiteral("meeting-open-mind-map"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(tab->mindMapImage(), nullptr);
    // Skips closed routes, which can remain children of the window for a while.
    auto fullscreenShown = [&] {
        for (auto *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed() && route->findChild<QWidget *>(QStringLiteral("meeting-mind-map-fullscreen")))
                return true;
        return false;
    };
    // Clicked while the picture is still being drawn, so nothing may open.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_FALSE(fullscreenShown());
    ASSERT_TRUE(settles(tab->mindMapImage()));
    // Rebuilding the tab keeps the picture instead of drawing it again.
    MeetingMindMapImage *kept = tab->mindMapImage();
    // Built afresh because the first inputs were moved into the tab.
    MeetingMinutesTabInputs again;
    again.minutes.mindMap = mindMapSample;
    tab->setInputs(again);
    EXPECT_EQ(tab->mindMapImage(), kept);
    EXPECT_EQ(kept->phase(), MeetingMindMapImagePhase::ready);
    QApplication::processEvents(); // the old content goes
    // Looked up again, since the rebuild replaces the tab's content and the earlier pointer may no
    // longer be valid.
    open = tab->findChild<VexoButton *>(QStringLiteral("meeting-open-mind-map"));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(fullscreenShown());
}
