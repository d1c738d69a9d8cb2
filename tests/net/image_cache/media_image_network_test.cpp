/*
 * Runs media images, the memory cache, the disk cache and the preview together against a local
 * gateway whose paths and queries choose a quick, slow, failing or oversized answer. SetUp puts
 * the theme and the memory cache under one root widget, and the tests create their images and
 * previews under that same root. Loads finish through the event loop, so the tests pump it with
 * waitUntil before they look at states, sizes and errors. Request counts at the gateway then show
 * whether a picture was downloaded again or came from a cache.
 */
#include "tests/net/image_cache/image_cache_test_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/vexo_media_image.h"

#include <QFileInfo>
#include <QWidget>

using namespace vexo;
using vexo::test::waitUntil;
using NetworkImageState = VexoMediaImage::State;

namespace {

// A themed window root carrying the memory image cache over the gateway-backed disk cache.
class MediaImageNetworkTest : public vexo::test::ImageCacheFixture
{
protected:
    void SetUp() override
    {
        ImageCacheFixture::SetUp();
        root = std::make_unique<QWidget>();
        root->resize(640, 480);
        new VexoThemeScope(root.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        VexoImageCache::Options options;
        // The limit is 131072 bytes; the oversized test asks for 4194304, which is 32 times as
        // much.
        options.maxDownloadBytes = 128 * 1024;
        images = new VexoImageCache(root.get(), &http(), diskCache(), options); // owned by root
    }

    void TearDown() override
    {
        // Destroys the images and the memory cache while the HTTP manager they were given is still
        // up. The images pointer must not be used after this.
        root.reset();
        ImageCacheFixture::TearDown();
    }

    VexoMediaImage *mediaImage(VexoMediaImage::Source source)
    {
        auto *image = new VexoMediaImage(root.get()); // owned by root
        image->setGeometry(0, 0, 200, 150);
        // Each run of the builder adds one entry, so the length of errors is the number of error
        // views built.
        image->setErrorBuilder([this](QWidget *parent, const QString &error) {
            errors.append(error);
            return new QWidget(parent);
        });
        // Connected before setSource, so the first change to loading is recorded as well. Images
        // made by this helper all write to the same states list, so a test with two of them must
        // compare or clear it in between.
        QObject::connect(image, &VexoMediaImage::stateChanged, image, [this](NetworkImageState s) { states.append(s); });
        image->setSource(std::move(source));
        return image;
    }

    VexoImageResult loadNow(const QString &url)
    {
        // Empty until the callback has run, which lets the wait tell a missing answer from a
        // failed one.
        std::optional<VexoImageResult> result;
        images->load(VexoStableNetworkImage(url), root.get(), [&result](const VexoImageResult &r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // After a timeout the optional is still empty, so a default result is returned instead of
        // reading it.
        return result.value_or(VexoImageResult{});
    }

    std::unique_ptr<QWidget> root;
    VexoImageCache *images = nullptr;
    QStringList errors;
    QList<NetworkImageState> states;
};

} // namespace

TEST_F(MediaImageNetworkTest, MemoryCacheKeyIgnoresSignaturesButNotProcessing)
{
    // The first two addresses differ in Expires, Signature and fragment only and must share a key.
    // The third adds x-oss-process, which changes the pixels, so it needs its own entry.
    const QString signedA = pictureUrl(QStringLiteral("/media/images/key.png?Expires=1&Signature=a"));
    const QString signedB = pictureUrl(QStringLiteral("/media/images/key.png?Expires=2&Signature=b#frag"));
    const QString thumb = pictureUrl(QStringLiteral("/media/images/key.png?x-oss-process=image/resize,w_100&Signature=c"));

    EXPECT_EQ(loadNow(signedA).image.size(), QSize(320, 240));
    // Only signedA has been loaded so far, so a hit here proves that the lookup ignores the
    // signature.
    ASSERT_TRUE(images->find(VexoStableNetworkImage(signedB)));
    EXPECT_EQ(loadNow(signedB).image.size(), QSize(320, 240));
    EXPECT_EQ(requestsTo(QStringLiteral("/media/images/key.png")), 1);

    // The resize to width 100 keeps the proportions of the 320 by 240 picture: 240 * 100 / 320 =
    // 75. It costs a second request because the processed picture has a different key.
    EXPECT_EQ(loadNow(thumb).image.size(), QSize(100, 75));
    EXPECT_EQ(requestsTo(QStringLiteral("/media/images/key.png")), 2);
    EXPECT_EQ(VexoStableNetworkImage(signedA), VexoStableNetworkImage(signedB));
    // Equal keys must also hash equally, or a hashed lookup would miss the entry.
    EXPECT_EQ(qHash(VexoStableNetworkImage(signedA)), qHash(VexoStableNetworkImage(signedB)));
    EXPECT_FALSE(VexoStableNetworkImage(signedA) == VexoStableNetworkImage(thumb));
}

TEST_F(MediaImageNetworkTest, ConcurrentLoadsShareOneRequestAndSkipGoneReceivers)
{
    const QString url = pictureUrl(QStringLiteral("/media/slow/many.jpg?delayMs=200"));
    int delivered = 0;
    // Receiver of the fourth load, destroyed before the answer arrives to show that its callback
    // is then dropped.
    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    for (int i = 0; i < 3; ++i)
        images->load(VexoStableNetworkImage(url), root.get(), [&delivered](const VexoImageResult &r) {
            delivered += r.ok() ? 1 : 0;
        });
    images->load(VexoStableNetworkImage(url), gone.get(), [&goneCalled](const VexoImageResult &) { goneCalled = true; });
    EXPECT_TRUE(images->isLoading(VexoStableNetworkImage(url)));
    // The gateway holds the answer back for 200 ms, so the receiver goes while the shared request
    // is still running. The other three loads must still be answered.
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return delivered == 3; }));
    EXPECT_FALSE(goneCalled);
    EXPECT_EQ(requestsTo(QStringLiteral("/media/slow/many.jpg")), 1);
}

TEST_F(MediaImageNetworkTest, FailingAndOversizedPicturesReportAnError)
{
    EXPECT_FALSE(loadNow(pictureUrl(QStringLiteral("/media/failing/x.png?status=500"))).ok());
    const VexoImageResult oversized = loadNow(pictureUrl(QStringLiteral("/media/oversized/x.png?bytes=4194304")));
    EXPECT_FALSE(oversized.ok());
    EXPECT_FALSE(oversized.error.isEmpty());
    // The condition is never true, so this simply runs the event loop for 100 ms; the false it
    // returns is expected.
    waitUntil([] { return false; }, 100);
    // Still false after the pause, which means the transfer was broken off at the limit rather
    // than read to its end and then rejected.
    EXPECT_FALSE(gateway().areaState<gateway::MediaState>().oversizedComplete);
}

TEST_F(MediaImageNetworkTest, SlowPictureLoadsThenMovesToItsDiskCopy)
{
    auto *image = mediaImage({.url = pictureUrl(QStringLiteral("/media/slow/warm.png?delayMs=300&Signature=1")),
                              .fileName = QStringLiteral("warm.png")});
    EXPECT_EQ(image->state(), NetworkImageState::loading);
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::disk; }));
    // The picture is first shown from the network answer and only then moves to the file, so both
    // states must appear, in this order.
    EXPECT_EQ(states, (QList<NetworkImageState>{NetworkImageState::loading, NetworkImageState::network, NetworkImageState::disk}));
    ASSERT_TRUE(image->cachedPath());
    EXPECT_TRUE(QFileInfo(*image->cachedPath()).isFile());
    EXPECT_EQ(image->shownImage().size(), QSize(320, 240));

    // A later component (even after a restart, with an empty memory cache) starts from disk.
    images->evict(VexoStableNetworkImage(image->activeUrl()));
    // Counted before the second image is made, so any new download would raise it.
    const int before = requestsTo(QStringLiteral("/media/slow/warm.png"));
    // Only the signature differs from the first address. With the memory entry evicted, the
    // picture can come without a request only if the disk copy is found regardless of the
    // signature.
    auto *again = mediaImage({.url = pictureUrl(QStringLiteral("/media/slow/warm.png?delayMs=300&Signature=2")),
                              .fileName = QStringLiteral("warm.png")});
    ASSERT_TRUE(waitUntil([&] { return again->state() == NetworkImageState::disk; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/media/slow/warm.png")), before);
}

TEST_F(MediaImageNetworkTest, FailingFirstUrlSwitchesOnceToTheFallback)
{
    const QString failing = pictureUrl(QStringLiteral("/media/failing/thumb.png"));
    const QString full = pictureUrl(QStringLiteral("/media/images/full.png"));
    // The spaces around the fallback must be trimmed; the activeUrl check below compares with the
    // bare address.
    auto *image = mediaImage({.url = failing, .fallbackUrl = QStringLiteral("  ") + full + QStringLiteral(" ")});
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::disk; }));
    EXPECT_TRUE(image->usesFallback());
    EXPECT_EQ(image->activeUrl(), full);
    EXPECT_TRUE(states.contains(NetworkImageState::networkFallback));
    EXPECT_TRUE(errors.isEmpty());
    // One request means that the failing address was not tried again before or after the switch.
    EXPECT_EQ(requestsTo(QStringLiteral("/media/failing/thumb.png")), 1);
    // A failure leaves no entry in the memory cache.
    EXPECT_FALSE(images->find(VexoStableNetworkImage(failing)));
}

TEST_F(MediaImageNetworkTest, BothUrlsFailingShowTheErrorViewOnce)
{
    auto *image = mediaImage({.url = pictureUrl(QStringLiteral("/media/failing/a.png")),
                              .fallbackUrl = pictureUrl(QStringLiteral("/media/failing/b.png"))});
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::failed; }));
    // Gives a repeated attempt or a second error view 100 ms to show up before the counts are
    // checked.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(image->usesFallback());
    EXPECT_EQ(requestsTo(QStringLiteral("/media/failing/a.png")), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/media/failing/b.png")), 1);
    EXPECT_FALSE(images->find(VexoStableNetworkImage(pictureUrl(QStringLiteral("/media/failing/a.png")))));
}

TEST_F(MediaImageNetworkTest, FallbackEqualToUrlIsNoFallback)
{
    const QString url = pictureUrl(QStringLiteral("/media/failing/same.png"));
    // The fallback differs from the address only by trailing spaces, so it counts as the same
    // address and must not cause a second request.
    auto *image = mediaImage({.url = url, .fallbackUrl = url + QStringLiteral("  ")});
    EXPECT_FALSE(image->usableFallbackUrl());
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::failed; }));
    EXPECT_FALSE(image->usesFallback());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/media/failing/same.png")), 1);
}

TEST_F(MediaImageNetworkTest, ANewUrlDropsTheAnswerForTheOldOne)
{
    // The old picture is 50 by 50 and late, the new one 90 by 60 and quick, so the size shown
    // tells which answer won.
    auto *image = mediaImage({.url = pictureUrl(QStringLiteral("/media/slow/old.png?delayMs=300&w=50&h=50"))});
    image->setSource({.url = pictureUrl(QStringLiteral("/media/images/new.png?w=90&h=60"))});
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::disk; }));
    // Wait for the old answer too: it must change nothing.
    ASSERT_TRUE(waitUntil([&] { return !images->isLoading(VexoStableNetworkImage(
                                           pictureUrl(QStringLiteral("/media/slow/old.png?delayMs=300&w=50&h=50")))); }));
    // Leaves time for an update still queued after the old load ended to reach the image.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(image->shownImage().size(), QSize(90, 60));
    EXPECT_EQ(image->state(), NetworkImageState::disk);
}

TEST_F(MediaImageNetworkTest, PreviewResolvesPagesInOrderAndCopiesThemToDisk)
{
    QList<ImagePreviewItem> items;
    for (int i = 0; i < 5; ++i) {
        ImagePreviewItem item;
        // The first two are slow; the third is quick but waits its turn.
        item.url = i < 2 ? pictureUrl(QStringLiteral("/media/slow/p%1.png?delayMs=250").arg(i))
                         : pictureUrl(QStringLiteral("/media/images/p%1.png").arg(i));
        item.fileName = QStringLiteral("p%1.png").arg(i);
        items.append(item);
    }
    ImagePreviewItem gone;
    // No file of this name is ever written, so page 5 has to fall back to its url.
    gone.localPath = folder() + QStringLiteral("/deleted.png");
    gone.url = pictureUrl(QStringLiteral("/media/images/fallback-source.png"));
    items.append(gone);

    // Opens on page 2, whose picture is quick, yet it shows a spinner because pages 0 and 1 are
    // resolved first.
    QPointer<ImagePreview> preview = ImagePreview::showList(root.get(), items, 2);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pageKind(2), ImagePreview::PageKind::spinner);
    ASSERT_TRUE(waitUntil([&] { return preview->hasProvider(0); }));
    // Page 0 is ready but page 1 still has its own 250 ms delay ahead, so page 2 must not have
    // been resolved yet.
    EXPECT_FALSE(preview->hasProvider(2));
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(2) == ImagePreview::PageKind::picture; }));
    EXPECT_TRUE(preview->hasProvider(1));
    // The last page to resolve; with it, five listed pictures and the one replacing the missing
    // file make the six files counted below.
    ASSERT_TRUE(waitUntil([&] { return preview->hasProvider(5); }));
    EXPECT_EQ(preview->pixelSize(5), QSize(320, 240));
    // Every picture now has a disk copy.
    EXPECT_EQ(cachedFiles().size(), 6);
    preview->dismiss();
    // The QPointer turns null once the preview has been destroyed, so this waits for the deletion
    // itself.
    ASSERT_TRUE(waitUntil([&] { return preview.isNull(); }));
}

TEST_F(MediaImageNetworkTest, GrabForReview)
{
    root->resize(880, 220);
    const struct
    {
        QString url;
        VexoBoxFit fit;
    } tiles[] = {
        {pictureUrl(QStringLiteral("/media/images/cover.png?w=400&h=300")), VexoBoxFit::cover},
        {pictureUrl(QStringLiteral("/media/images/contain.jpg?w=400&h=300")), VexoBoxFit::contain},
        {pictureUrl(QStringLiteral("/media/slow/loading.png?delayMs=5000")), VexoBoxFit::cover},
        {pictureUrl(QStringLiteral("/media/failing/broken.png")), VexoBoxFit::cover},
    };
    QList<VexoMediaImage *> shown;
    // Tiles are 200 wide and 210 apart, so they start at 20, 230, 440 and 650 and end at 850,
    // inside the 880 wide root.
    int x = 20;
    for (const auto &tile : tiles) {
        auto *image = new VexoMediaImage(root.get()); // owned by root
        image->setGeometry(x, 20, 200, 180);
        image->setFit(tile.fit);
        image->setLoadingBuilder([](QWidget *parent) { return createVexoMediaImageLoadingBox(parent); });
        image->setSource({.url = tile.url});
        shown.append(image);
        x += 210;
    }
    root->show();
    ASSERT_TRUE(waitUntil([&] {
        return shown[0]->state() != NetworkImageState::loading && shown[1]->state() != NetworkImageState::loading
               && shown[3]->state() == NetworkImageState::failed;
    }));
    // Its answer is delayed by five seconds, which keeps this tile loading while the others
    // settle.
    EXPECT_EQ(shown[2]->state(), NetworkImageState::loading);
    const QImage row = root->grab().toImage();
    // The loading and failed tiles are painted in the subtle background token.
    const QRgb subtle = vexo::vexo(root.get()).backgroundSubtle.toQColor().rgb();
    // Samples 5 pixels inside the third tile: x is 20 + 420 + 5 = 445 and y is 25, with the tile
    // starting at 440, 20.
    EXPECT_EQ(row.pixelColor(20 + 2 * 210 + 5, 25).rgb(), subtle);
    EXPECT_EQ(row.pixelColor(20 + 3 * 210 + 5, 25).rgb(), subtle);
    // A 400 by 300 picture contained in 200 by 180 is drawn 200 by 150, leaving 30 rows uncovered.
    // Sampling at y 55, 35 below the tile's top, hits the picture however those rows are split.
    EXPECT_NE(row.pixelColor(20 + 210 + 5, 25 + 30).rgb(), subtle); // the contained picture, not a placeholder

    QList<ImagePreviewItem> items;
    for (const char *path : {"/media/images/first.jpg?w=1600&h=1200", "/media/failing/second.png"}) {
        ImagePreviewItem item;
        item.url = pictureUrl(QString::fromLatin1(path));
        items.append(item);
    }
    root->resize(1000, 700);
    QPointer<ImagePreview> preview = ImagePreview::showList(root.get(), items, 0);
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(0) == ImagePreview::PageKind::picture; }));
    // Waits until the fade-in is over, so that the grab shows the preview fully drawn.
    waitUntil([] { return false; }, ImagePreview::kFadeInMs + 100);
    // The height limits the fit: 1000 / 1600 is 0.625, while 700 / 1200 is about 0.583, and the
    // smaller one is used.
    EXPECT_DOUBLE_EQ(preview->scale(), 700.0 / 1200.0);
    const QImage first = preview->grab().toImage();
    preview->nextPage();
    ASSERT_TRUE(waitUntil([&] { return preview->pageKind(1) == ImagePreview::PageKind::fallback; }));
    const QImage second = preview->grab().toImage();
    // The pictures are written only when the variable names a folder; otherwise the test just
    // makes its checks.
    if (const QByteArray dir = qgetenv("VEXO_GRAB_DIR"); !dir.isEmpty()) {
        row.save(QString::fromUtf8(dir) + QStringLiteral("/media_image_network.png"));
        first.save(QString::fromUtf8(dir) + QStringLiteral("/image_preview_network.png"));
        second.save(QString::fromUtf8(dir) + QStringLiteral("/image_preview_fallback.png"));
    }
}

TEST_F(MediaImageNetworkTest, ANewUrlReplacesAPictureShownFromDisk)
{
    auto *image = mediaImage({.url = pictureUrl(QStringLiteral("/media/images/before.png?w=64&h=32"))});
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::disk; }));
    // Drops the first picture's states, so the comparison at the end covers the second source
    // alone.
    states.clear();
    image->setSource({.url = pictureUrl(QStringLiteral("/media/images/after.png?w=48&h=48"))});
    EXPECT_EQ(image->shownImage().size(), QSize(64, 32)); // the old picture stays until the new one is decoded
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::disk; }));
    EXPECT_EQ(image->shownImage().size(), QSize(48, 48));
    EXPECT_EQ(states, (QList<NetworkImageState>{NetworkImageState::loading, NetworkImageState::network, NetworkImageState::disk}));
}

TEST_F(MediaImageNetworkTest, UnreadableLocalFileGivesWayToTheUrl)
{
    auto *image = mediaImage({.url = pictureUrl(QStringLiteral("/media/images/remote.png?w=30&h=20")),
                              .localPath = folder() + QStringLiteral("/deleted.png")});
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImageState::disk; }));
    EXPECT_EQ(image->shownImage().size(), QSize(30, 20));
    // A missing local file is not reported as an error as long as the url delivers.
    EXPECT_TRUE(errors.isEmpty());
}
