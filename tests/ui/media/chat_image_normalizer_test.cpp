/*
 * Checks how picked pictures are made fit for upload: the size cap, the output name, the search
 * for an encoding within a byte limit, and the whole conversion from file to file. The first three
 * are plain functions tested without a fixture. The conversion runs through a fixture with
 * separate source and output folders, so that an untouched or refused picture shows as an empty
 * output folder. Sources are generated on the spot, which lets the expected sizes and byte counts
 * be worked out in the test itself.
 */
#include "widgets/chat/chat_image_normalizer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

using namespace vexo;

namespace {

// Noise compresses badly, so a lower quality or a smaller size gives clearly fewer bytes. The
// fixed seed makes the pixels, and with them the byte counts, the same on each run.
QImage noiseImage(QSize size, quint32 seed = 7)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

QString savePicture(const QTemporaryDir &dir, const char *name, const QImage &image, const char *format)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QImageWriter writer(path, format);
    writer.write(image);
    return path;
}

// Gives the limits for the step test. It has to encode the way the normalizer does, since a
// difference of one byte would move a case to another step.
qint64 jpegBytes(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes.size();
}

struct NormalizerFixture : ::testing::Test
{
    // Waits for the coroutine, so the output folder can be inspected right after the call.
    ChatImageNormalizeOutcome prepare(const QString &name, const QString &path, qint64 maxBytes = ChatImageNormalizer::kMaxEncodedBytes)
    {
        ChatImageNormalizer::Options options;
        options.outputFolder = out.path();
        options.maxEncodedBytes = maxBytes;
        return QCoro::waitFor(ChatImageNormalizer::prepareForModelUpload(name, path, options));
    }
    QTemporaryDir in, out;
};

} // namespace

TEST(ChatImageNormalizerSizes, LongerSideCappedAt4096)
{
    const struct
    {
        // The scale is 4096 divided by the longer side, and smaller pictures are not enlarged.
        // 6000 x 3000 gives 3000 * 4096 / 6000 = 2048. For 9000 x 1 the height would be 0.46, so
        // it is held at 1 to keep the picture from becoming empty.
        QSize in, out;
    } cases[] = {
        {{6000, 3000}, {4096, 2048}}, {{3000, 6000}, {2048, 4096}}, {{5000, 5000}, {4096, 4096}},
        {{4096, 100}, {4096, 100}},   {{100, 80}, {100, 80}},       {{9000, 1}, {4096, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatImageNormalizer::cappedSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(ChatImageNormalizerNames, OutputNameTable)
{
    const struct
    {
        // Just the last path component counts and just its last extension is replaced. A leading
        // dot starts a name and not an extension, hence .webp.jpg, and an empty name falls back to
        // image.
        const char *in, *out;
    } cases[] = {
        {"anim.gif", "anim.jpg"}, {"photo.heic", "photo.jpg"}, {".webp", ".webp.jpg"},
        {"dir/../x.bmp", "x.jpg"}, {"a.b.webp", "a.b.jpg"},    {"", "image.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatImageNormalizer::outputName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The quality falls step by step until the encoding fits, then the picture shrinks to 75% at a time.
TEST(ChatImageNormalizerSteps, QualityThenShrinkSteps)
{
    const QImage image = noiseImage({200, 150});
    const qint64 at92 = jpegBytes(image, 92);
    const qint64 at75 = jpegBytes(image, 75);
    const qint64 at65 = jpegBytes(image, 65);
    // 75% of 200 x 150 is 150 x 112.5, rounded to 150 x 113. The size and the smooth scaling have
    // to match the normalizer's own first step for the byte count to agree.
    const QImage shrunk = image.scaled(150, 113, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const qint64 shrunkAt65 = jpegBytes(shrunk, 65);
    // Without these gaps a limit meant for one step would already be met by an earlier one, and
    // the cases would no longer tell the steps apart.
    ASSERT_GT(at92, at75);
    ASSERT_GT(at65, shrunkAt65);
    const struct
    {
        const char *name;
        // Inclusive: an encoding of exactly this many bytes fits.
        qint64 limit;
        int quality, shrinkSteps;
        // Rounding happens at each shrink, on the size before it: 200 x 150, 150 x 113, 113 x 85,
        // 85 x 64, 64 x 48. Applying 0.75 four times in one go would give a width of 63.
        QSize size;
    } cases[] = {
        {"fits at 92", at92, 92, 0, {200, 150}},
        {"fits at 75", at75, 75, 0, {200, 150}},
        {"fits only shrunk once", shrunkAt65, 65, 1, {150, 113}},
        {"never fits", 10, 65, 4, {64, 48}},
    };
    for (const auto &c : cases) {
        const ChatImageEncoding e = ChatImageNormalizer::encodeWithinLimit(image, c.limit);
        EXPECT_EQ(e.quality, c.quality) << c.name;
        EXPECT_EQ(e.shrinkSteps, c.shrinkSteps) << c.name;
        EXPECT_EQ(e.size, c.size) << c.name;
        // After four shrinks the search stops and returns its last encoding, even if that is over
        // the limit, so a result with bytes in it does not prove that the limit was met.
        EXPECT_FALSE(e.bytes.isEmpty()) << c.name;
    }
}

TEST_F(NormalizerFixture, PicturesTheModelTakesPassUntouched)
{
    const QString png = savePicture(in, "shot.PNG", noiseImage({20, 10}), "png");
    const ChatImageNormalizeOutcome outcome = prepare(QStringLiteral("shot.PNG"), png);
    ASSERT_TRUE(outcome.result);
    // The result points at the picked file itself; no copy is made. The upper-case extension does
    // not get in the way.
    EXPECT_EQ(outcome.result->path, png);
    EXPECT_EQ(outcome.result->mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(outcome.result->size, QFileInfo(png).size());
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(NormalizerFixture, ABitmapBecomesAJpegNamedAfterThePickedFile)
{
    const QString bmp = savePicture(in, "scan.bmp", noiseImage({64, 32}), "bmp");
    const ChatImageNormalizeOutcome outcome = prepare(QStringLiteral("scan.bmp"), bmp);
    ASSERT_TRUE(outcome.result) << outcome.errorText().toStdString();
    EXPECT_EQ(outcome.result->fileName, QStringLiteral("scan.jpg"));
    EXPECT_EQ(outcome.result->mimeType, QStringLiteral("image/jpeg"));
    // The stored file has something before the name, while fileName carries the plain name for
    // display and upload.
    EXPECT_TRUE(QFileInfo(outcome.result->path).fileName().endsWith(QStringLiteral("_scan.jpg")));
    EXPECT_TRUE(outcome.result->path.startsWith(out.path()));
    QImageReader reader(outcome.result->path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(64, 32));
    EXPECT_EQ(outcome.result->size, QFileInfo(outcome.result->path).size());
}

TEST_F(NormalizerFixture, AWideWebpIsEncodedAt4096)
{
    // WebP comes from an optional Qt plug-in, so its absence skips the test and does not fail it.
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        GTEST_SKIP() << "no WebP image format plug-in";
    QImage wide(6000, 3000, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QString webp = savePicture(in, "wide.webp", wide, "webp");
    const ChatImageNormalizeOutcome outcome = prepare(QStringLiteral("wide.webp"), webp);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(QImageReader(outcome.result->path).size(), QSize(4096, 2048));
}

TEST_F(NormalizerFixture, UndecodableAndOversizedPicturesFail)
{
    // HEIC has no decoder here: it fails like any picture that cannot be read.
    const struct
    {
        const char *name;
        // The HEIC bytes contain NULs, so their length is given; without it the array would end at
        // the first one and be empty. The literal is split because the f of ftyp is a hex digit
        // and would be read as part of the \x18 escape.
        QByteArray bytes;
    } cases[] = {
        {"broken.bmp", "BM this is no bitmap"},
        {"photo.heic", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)},
        {"empty.webp", ""},
    };
    for (const auto &c : cases) {
        const QString path = in.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const ChatImageNormalizeOutcome outcome = prepare(QString::fromUtf8(c.name), path);
        EXPECT_FALSE(outcome.result) << c.name;
        EXPECT_EQ(outcome.errorText(), QStringLiteral("ChatImageNormalizeException(decode_or_encode_failed)")) << c.name;
    }

    // A header claiming more pixels than the budget is refused before decoding.
    const QString bmp = savePicture(in, "big.bmp", noiseImage({300, 300}), "bmp");
    // 300 * 300 = 90000 pixels pass at a budget of 90000 and are refused at 89999.
    EXPECT_TRUE(ChatImageNormalizer::decodeFirstFrame(bmp, 300 * 300).width() == 300);
    EXPECT_TRUE(ChatImageNormalizer::decodeFirstFrame(bmp, 300 * 300 - 1).isNull());
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(NormalizerFixture, AHugeJpegIsDecodedScaledDown)
{
    QImage huge(8192, 4096, QImage::Format_RGB32);
    huge.fill(Qt::darkRed);
    const QString jpg = savePicture(in, "huge.jpg", huge, "jpeg");
    // Full size would need 32 Mi pixels; decoding scaled stays within 8 Mi.
    const QImage decoded = ChatImageNormalizer::decodeFirstFrame(jpg, 8 * 1024 * 1024);
    // 4096 * 2048 is exactly 8 Mi, so the budget is just met. Unlike the bitmap above, a JPEG over
    // the budget is not refused, because it can be decoded at a reduced size.
    EXPECT_EQ(decoded.size(), QSize(4096, 2048));
}
