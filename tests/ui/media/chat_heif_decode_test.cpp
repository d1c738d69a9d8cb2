/*
 * Encodes small HEIC pictures with libheif and runs them through the normalizer, to check that
 * they come out as JPEG, are scaled to the longest side and fail with a fixed error when damaged.
 * Sources go to one temporary folder and results to another, so a test can tell whether a failed
 * conversion left a file behind. The upload path is a coroutine that the fixture runs to its end
 * before returning; decoding of the first frame is called directly.
 */
#include "widgets/chat/chat_heif_decoder.h"
#include "widgets/chat/chat_image_normalizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <libheif/heif.h>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace vexo;

namespace {

// Writes a HEIC of the given size with libheif's HEVC encoder: left half red, right half blue.
// Empty when this libheif has no HEVC encoder.
QString writeHeicPicture(const QString &path, QSize size)
{
    heif_image *raw = nullptr;
    if (heif_image_create(size.width(), size.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code
        != heif_error_Ok)
        return {};
    // Raw pointers are wrapped as soon as the call that filled them has succeeded, so the early
    // returns below release what was made so far. Release runs against the declaration order:
    // encoder, context, image.
    const std::unique_ptr<heif_image, void (*)(const heif_image *)> image(raw, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, size.width(), size.height(), 8);
    int stride = 0;
    uint8_t *pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Rows may be padded, so a row starts at y * stride and not at y * width * 3. With a
            // width of 96, x = 47 is the last red column and x = 48 the first blue one.
            uint8_t *p = pixels + y * stride + x * 3;
            const bool left = x < size.width() / 2;
            p[0] = left ? 230 : 20;
            p[1] = 20;
            p[2] = left ? 20 : 230;
        }
    }
    const std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    // A picture that cannot be created, encoded or written gives an empty path too, not just a
    // missing encoder.
    if (heif_context_write_to_file(context.get(), path.toLocal8Bit().constData()).code != heif_error_Ok)
        return {};
    return path;
}

struct HeifPictureFixture : ::testing::Test
{
    // Blocks until the conversion is done, with an event loop running meanwhile.
    ChatImageNormalizeOutcome prepare(const QString &name, const QString &path)
    {
        ChatImageNormalizer::Options options;
        options.outputFolder = out.path();
        return QCoro::waitFor(ChatImageNormalizer::prepareForModelUpload(name, path, options));
    }

    // A missing encoder counts as a failure, not a skip. ADD_FAILURE lets the test run on, and
    // ASSERT macros do not compile in a function that returns a value, so callers check the path
    // themselves.
    QString heic(const char *name, QSize size)
    {
        const QString path = writeHeicPicture(in.filePath(QString::fromUtf8(name)), size);
        if (path.isEmpty())
            ADD_FAILURE() << "libheif could not encode a HEIC fixture";
        return path;
    }

    QTemporaryDir in, out;
};

} // namespace

TEST_F(HeifPictureFixture, AHeicBecomesAJpegOfItsPrimaryImage)
{
    const QString path = heic("IMG_0042.HEIC", QSize(96, 64));
    ASSERT_FALSE(path.isEmpty());
    const ChatImageNormalizeOutcome outcome = prepare(QStringLiteral("IMG_0042.HEIC"), path);
    ASSERT_TRUE(outcome.result) << outcome.errorText().toStdString();
    EXPECT_EQ(outcome.result->fileName, "IMG_0042.jpg");
    EXPECT_EQ(outcome.result->mimeType, "image/jpeg");

    QImageReader reader(outcome.result->path);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage jpeg = reader.read();
    ASSERT_EQ(jpeg.size(), QSize(96, 64));
    // The colours survive decoding: red on the left, blue on the right.
    const QColor left = jpeg.pixelColor(10, 32);
    const QColor right = jpeg.pixelColor(86, 32);
    // HEVC and JPEG are both lossy, so the limits are far from the source values 230 and 20, and
    // the samples at x = 10 and x = 86 lie well away from the colour edge at x = 48.
    EXPECT_GT(left.red(), 150);
    EXPECT_LT(left.blue(), 100);
    EXPECT_GT(right.blue(), 150);
    EXPECT_LT(right.red(), 100);
}

TEST_F(HeifPictureFixture, AWideHeicIsScaledToTheLongestSideAndTheSizeIsReadFirst)
{
    const QString path = heic("pano.heif", QSize(4400, 64));
    ASSERT_FALSE(path.isEmpty());
    const QImage decoded = ChatImageNormalizer::decodeFirstFrame(path);
    // 64 * 4096 / 4400 = 59.6, rounded to 60.
    EXPECT_EQ(decoded.size(), QSize(4096, 60));

    // Over the pixel budget: refused from the header, whatever the decoder could do.
    EXPECT_TRUE(ChatImageNormalizer::decodeFirstFrame(path, 4400LL * 64 - 1).isNull());
    // The budget is inclusive and counts source pixels: 4400 * 64 = 281600 passes at 281600 and is
    // refused at 281599, although the scaled result has just 245760.
    EXPECT_FALSE(ChatImageNormalizer::decodeFirstFrame(path, 4400LL * 64).isNull());
}

TEST_F(HeifPictureFixture, ABrokenHeicFailsTheConversion)
{
    const QString good = heic("whole.heic", QSize(64, 64));
    ASSERT_FALSE(good.isEmpty());
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // 64 bytes are enough for the format to be accepted, so the header-only case below gets past
    // detection and has to fail later.
    ASSERT_TRUE(ChatHeifDecoder::canDecode(bytes.left(64)));

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cut.heic", bytes.left(bytes.size() / 2)},
        {"header-only.heic", bytes.left(64)},
        {"not-heif.heic", QByteArray("definitely not a picture")},
    };
    for (const auto &c : cases) {
        const QString path = in.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const ChatImageNormalizeOutcome outcome = prepare(QString::fromUtf8(c.name), path);
        EXPECT_FALSE(outcome.result) << c.name;
        EXPECT_EQ(outcome.errorText(), "ChatImageNormalizeException(decode_or_encode_failed)") << c.name;
    }
    EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::Files)) << "no output is written for a failed conversion";
}
