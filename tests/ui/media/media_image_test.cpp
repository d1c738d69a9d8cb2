/*
 * Checks how chat media is classified, how its URLs are chosen, how a picture is fitted into a
 * box, and which state the image widget ends up in. The first group calls free functions on
 * literal inputs and needs no widgets. The second group runs on a fixture that prepares a themed
 * root widget, an image cache, and a PNG and an SVG in a temporary folder; its tests then create
 * pictures under that root. Some outcomes are settled when make() returns and are asserted at
 * once, while raster decoding and failed loads come later and must be waited for before pixels or
 * recorded errors are read.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/vexo_media_image.h"
#include "tests/support/gateway_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitUntil;
using ImageState = VexoMediaImage::State;

TEST(MediaSources, SvgAndPngRecognition)
{
    // Each row lets one signal decide: a name in upper case with a query and a fragment, a padded
    // MIME type that outweighs a .png name, a URL on its own. The .svgz ending does not count, and
    // strings that are present but empty behave like missing ones.
    const struct
    {
        std::optional<QString> fileName;
        std::optional<QString> mimeType;
        std::optional<QString> url;
        bool svg;
    } cases[] = {
        {QStringLiteral("Diagram.SVG?v=2#top"), std::nullopt, std::nullopt, true},
        {QStringLiteral("photo.png"), QStringLiteral(" image/svg+xml "), std::nullopt, true},
        {QStringLiteral("drawing.svgz"), std::nullopt, std::nullopt, false},
        {std::nullopt, std::nullopt, QStringLiteral("https://h/x.svg?sig=1"), true},
        {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSvgMediaSource(c.fileName, c.mimeType, std::nullopt, c.url), c.svg)
            << c.fileName.value_or(QString()).toStdString();
    // QString() fills the optional with a null string, so the MIME type is present but blank and
    // the name alone has to decide.
    EXPECT_TRUE(isPngMediaSource(QStringLiteral("a.PNG"), QString(), std::nullopt, std::nullopt));
    // The MIME type is enough without a name; the JPEG below keeps its loading overlay.
    EXPECT_TRUE(shouldSkipChatImageLoadingOverlay(std::nullopt, QStringLiteral("image/png"), std::nullopt, std::nullopt));
    EXPECT_FALSE(shouldSkipChatImageLoadingOverlay(QStringLiteral("a.jpg"), QString(), std::nullopt, std::nullopt));
}

TEST(MediaSources, ImageProcessUrls)
{
    EXPECT_TRUE(isOssImageProcessUrl(QStringLiteral("https://h/a.png?x-oss-process=image/resize,w_200")));
    EXPECT_TRUE(isOssImageProcessUrl(QStringLiteral("https://h/a.png?X-OSS-PROCESS=IMAGE/resize,w_200")));
    // The separators are percent-encoded here, %3D for = and %2F for /, and the parameter must
    // still be recognised.
    EXPECT_TRUE(isOssImageProcessUrl(QStringLiteral("https://h/a.png?x-oss-process%3Dimage%2Fresize")));
    EXPECT_FALSE(isOssImageProcessUrl(QStringLiteral("https://h/a.png?Signature=1")));
    EXPECT_FALSE(isOssImageProcessUrl(QString()));
}

TEST(MediaSources, ChatPictureUrls)
{
    // The drawing's only URL asks for image processing, so both resolvers return nothing rather
    // than hand it on.
    VexoChatImageUrls svgThumbOnly{QStringLiteral("chart.svg"), std::nullopt, std::nullopt,
                                   QStringLiteral("https://h/chart.svg?x-oss-process=image/resize,w_200"), std::nullopt};
    EXPECT_EQ(resolveChatImagePreviewUrl(svgThumbOnly), std::nullopt);
    EXPECT_EQ(resolveChatImageNetworkUrl(svgThumbOnly), std::nullopt);

    // With both addresses present the preview takes the full picture and the network view the
    // thumbnail. The spaces around the full URL are trimmed from the result.
    VexoChatImageUrls raster{QStringLiteral("a.jpg"), std::nullopt, QStringLiteral(" https://h/full.jpg "),
                             QStringLiteral("https://h/thumb.jpg"), std::nullopt};
    EXPECT_EQ(resolveChatImagePreviewUrl(raster), QStringLiteral("https://h/full.jpg"));
    EXPECT_EQ(resolveChatImageNetworkUrl(raster), QStringLiteral("https://h/thumb.jpg"));
    // A thumbnail of spaces counts as absent, so the network view falls back to the full picture.
    raster.thumbUrl = QStringLiteral("  ");
    EXPECT_EQ(resolveChatImageNetworkUrl(raster), QStringLiteral("https://h/full.jpg"));
}

TEST(MediaSources, FittedRects)
{
    const QRectF box(0, 0, 200, 100);
    // The smaller ratio wins: min(200/400, 100/400) = 0.25 gives 100 by 100, centred at x = (200 -
    // 100) / 2 = 50.
    EXPECT_EQ(vexoFittedRect({400, 400}, box, VexoBoxFit::contain), QRectF(50, 0, 100, 100));
    // The larger ratio wins: 0.5 gives 200 by 200, and centring puts y at (100 - 200) / 2 = -50,
    // so the result reaches outside the box.
    EXPECT_EQ(vexoFittedRect({400, 400}, box, VexoBoxFit::cover), QRectF(0, -50, 200, 200));
    // The picture already fits, so it keeps its size instead of growing fivefold, and is centred
    // at (80, 40).
    EXPECT_EQ(vexoFittedRect({40, 20}, box, VexoBoxFit::scaleDown), QRectF(80, 40, 40, 20));
    EXPECT_EQ(vexoFittedRect({40, 20}, box, VexoBoxFit::fill), box);
}

namespace {

// A themed root with an offline image cache, and a picture and a drawing on disk.
class MediaImageStatesTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so no test starts without its files.
    void SetUp() override
    {
        root.resize(400, 300);
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new VexoImageCache(&root, nullptr, nullptr); // owned by root
        QImage image(QSize(120, 60), QImage::Format_RGB32);
        image.fill(QColor(0xd0, 0x5a, 0x3a));
        pngPath = QDir(folder.path()).filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(image.save(pngPath));
        svgPath = QDir(folder.path()).filePath(QStringLiteral("chart.svg"));
        // The file is closed, and its bytes flushed, when this local goes out of scope at the end
        // of SetUp.
        QFile svg(svgPath);
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' "
                  "fill='#3a5ad0'/></svg>");
    }

    // The error builder is set before the source because setSource can fail on the spot and call
    // it; set afterwards, it would miss that error.
    VexoMediaImage *make(VexoMediaImage::Source source, bool withErrorBuilder = true)
    {
        auto *image = new VexoMediaImage(&root); // owned by root
        image->setGeometry(0, 0, 200, 100);
        if (withErrorBuilder)
            image->setErrorBuilder([this](QWidget *parent, const QString &error) {
                errors.append(error);
                return new QWidget(parent);
            });
        image->setSource(std::move(source));
        return image;
    }

    // Declared before root and so destroyed after it: the files outlive the pictures that root
    // deletes.
    QTemporaryDir folder;
    QWidget root;
    QString pngPath;
    QString svgPath;
    QStringList errors;
};

} // namespace

TEST_F(MediaImageStatesTest, RasterWithoutSourcesShowsTheDefaultErrorBox)
{
    // A url of spaces counts as no source, so the state is settled during setSource and can be
    // read without waiting.
    auto *image = make({.url = QStringLiteral("   "), .fallbackUrl = QStringLiteral("https://h/x.png")});
    EXPECT_EQ(image->state(), ImageState::defaultError);
    EXPECT_TRUE(errors.isEmpty()); // neither the error builder nor the fallback is used
    root.show();
    const QImage shot = image->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5).rgb(), vexo::vexo(&root).backgroundSubtle.toQColor().rgb());
}

TEST_F(MediaImageStatesTest, LocalFileIsDecodedOffTheUiThread)
{
    // The padded path must be trimmed, or the file would not be found.
    auto *image = make({.localPath = QStringLiteral(" ") + pngPath + QStringLiteral(" ")});
    ASSERT_TRUE(waitUntil([&] { return image->state() == ImageState::localFile; }));
    EXPECT_EQ(image->shownImage().size(), QSize(120, 60));
    // Cover scales 120 by 60 by 5/3 to exactly 200 by 100, so even (2, 2) lies inside the picture.
    image->setFit(VexoBoxFit::cover);
    root.show();
    EXPECT_EQ(image->grab().toImage().pixelColor(2, 2).rgb(), QColor(0xd0, 0x5a, 0x3a).rgb());
}

TEST_F(MediaImageStatesTest, TwoColourPictureShownSmallerKeepsItsColours)
{
    // A 1-bit PNG with a red and a white palette entry, larger than its box, so it is scaled down.
    QImage mono(QSize(800, 400), QImage::Format_Mono);
    // Index 0 is red and fill(0) uses it for every pixel, so white exists only in the palette.
    mono.setColorTable({QColor(0xd0, 0x20, 0x20).rgb(), QColor(Qt::white).rgb()});
    mono.fill(0);
    const QString monoPath = QDir(folder.path()).filePath(QStringLiteral("stamp.png"));
    ASSERT_TRUE(mono.save(monoPath));
    // Guards the test itself: a file read back at a greater depth would no longer exercise a
    // palette picture.
    ASSERT_EQ(QImage(monoPath).depth(), 1);

    auto *image = make({.localPath = monoPath});
    image->setFit(VexoBoxFit::fill);
    ASSERT_TRUE(waitUntil([&] { return image->state() == ImageState::localFile; }));
    root.show();
    const QImage shot = image->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 50).rgb(), QColor(0xd0, 0x20, 0x20).rgb());
    EXPECT_EQ(shot.pixelColor(3, 3).rgb(), QColor(0xd0, 0x20, 0x20).rgb());
}

TEST_F(MediaImageStatesTest, MissingLocalFileWithoutUrlShowsTheCallersErrorView)
{
    auto *image = make({.localPath = folder.path() + QStringLiteral("/gone.png")});
    ASSERT_TRUE(waitUntil([&] { return image->state() == ImageState::failed; }));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(MediaImageStatesTest, SvgDrawingsAndTheirEmptyCase)
{
    auto *drawing = make({.localPath = svgPath});
    EXPECT_EQ(drawing->state(), ImageState::svg);
    root.show();
    // The square drawing leaves room at both sides of the 200 by 100 box, so (1, 1) misses it
    // while the centre hits it.
    const QImage shot = drawing->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1).rgb(), QColor(Qt::white).rgb()); // the white mat around the drawing
    EXPECT_EQ(shot.pixelColor(100, 50).rgb(), QColor(0x3a, 0x5a, 0xd0).rgb());

    auto *processed = make({.url = QStringLiteral("https://h/a.svg?x-oss-process=image/resize,w_20")});
    EXPECT_EQ(processed->state(), ImageState::failed);
    // One entry in total also shows that the first drawing reported no error.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("empty"));
}

TEST_F(MediaImageStatesTest, NetworkWithoutHttpFailsToTheErrorView)
{
    // A window without an HTTP client: the load fails and the caller's view shows.
    auto *image = make({.url = QStringLiteral("https://h/a.png")});
    ASSERT_TRUE(waitUntil([&] { return image->state() == ImageState::failed; }));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(MediaImageStatesTest, GrabForReview)
{
    // Three pictures stand in a row with gaps of 20: 20 + 200 + 20 + 200 + 20 + 180 + 20 = 660.
    root.resize(660, 240);
    auto *photo = make({.localPath = pngPath});
    photo->setGeometry(20, 20, 200, 200);
    photo->setFit(VexoBoxFit::cover);
    auto *drawing = make({.localPath = svgPath});
    drawing->setGeometry(240, 20, 200, 200);
    // Neither a source nor an error builder, which leads to the default error box.
    auto *empty = make({}, false);
    empty->setGeometry(460, 20, 180, 200);
    root.show();
    // Without this wait the grab could show the photo before it is decoded.
    ASSERT_TRUE(waitUntil([&] { return photo->state() == ImageState::localFile; }));
    // The grab is written only when the variable names a folder; otherwise the test just checks
    // the states.
    if (const QByteArray dir = qgetenv("VEXO_GRAB_DIR"); !dir.isEmpty())
        root.grab().save(QString::fromUtf8(dir) + QStringLiteral("/media_image.png"));
    EXPECT_EQ(empty->state(), ImageState::defaultError);
}
