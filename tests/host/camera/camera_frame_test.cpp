// Frame conversions of the capture window, device naming and ordering, capture options and the
// photo's size.

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame.h"
#include "platform/camera/camera_photo.h"
#include "platform/engine/standard_value.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

using namespace vexo;
using namespace vexo::camera;
using engine::StandardValue;

namespace {

// Rows are found through the frame's own stride, so padded rows read correctly. There is no bounds
// check: x and y must lie inside the frame.
Bgra pixelAt(const CameraFrame &frame, int x, int y)
{
    // With a stride of 12, pixel (1, 1) starts at byte 12 + 4 = 16. The cast widens y before the
    // multiplication, so the offset is not computed in int.
    const auto *p = reinterpret_cast<const std::uint8_t *>(frame.bytes.constData()) + qsizetype(y) * frame.stride + x * 4;
    return Bgra{p[0], p[1], p[2], p[3]};
}

// Comparing pixels as text makes a failed expectation print all four channels as numbers, in blue,
// green, red, alpha order.
std::string describePixel(const Bgra &p)
{
    return std::to_string(p.b) + "," + std::to_string(p.g) + "," + std::to_string(p.r) + "," + std::to_string(p.a);
}

// Builds the map argument that parseCaptureOptions reads; both keys and values are StandardValue.
// Entries of an initializer list are const, so they are copied into the map, and only the finished
// map is moved.
StandardValue captureArgs(std::initializer_list<std::pair<const char *, StandardValue>> entries)
{
    engine::ValueMap map;
    for (const auto &[key, value] : entries)
        map.emplace(StandardValue(key), value);
    return StandardValue(std::move(map));
}

} // namespace

TEST(CameraYuv, Bt601VideoRangeTable)
{
    // At neutral chroma, u = v = 128, the three colours are equal and follow luma alone: 126 gives
    // (126 - 16) * 255 / 219, about 128. For 0, 0, 0 the chroma terms lift green to about -18.6 +
    // 50 + 104 = 135, while blue and red go negative and clamp to 0.
    const struct
    {
        int y, u, v;
        Bgra expected;
    } cases[] = {
        {16, 128, 128, {0, 0, 0, 255}},
        {235, 128, 128, {255, 255, 255, 255}},
        {126, 128, 128, {128, 128, 128, 255}},
        {81, 90, 240, {0, 0, 255, 255}},     // red bar: blue and green clamp at 0
        {41, 240, 110, {255, 0, 0, 255}},    // blue bar
        {0, 0, 0, {0, 135, 0, 255}},         // below video range: only green survives the clamp
        {255, 255, 255, {255, 125, 255, 255}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describePixel(yuvToBgra(c.y, c.u, c.v)), describePixel(c.expected)) << c.y << " " << c.u << " " << c.v;
}

TEST(CameraYuy2, GroupsGiveTwoPixelsAndRowsFollowTheStride)
{
    // Two rows of 3 pixels, stride 12 (two groups of four bytes and four bytes of padding).
    const std::vector<std::uint8_t> bytes = {
        16,  128, 235, 128, 81, 90, 16, 240, /* padding */ 9, 9, 9, 9,
        235, 128, 16,  128, 16, 128, 235, 128, 9, 9, 9, 9,
    };
    // Each group is Y0 U Y1 V, with both pixels sharing U and V. A width of 3 still takes two
    // whole groups, 8 bytes, and the second luma of the last group (16 in the first row) belongs
    // to no pixel.
    const auto frame = convertYuy2(bytes.data(), qsizetype(bytes.size()), 3, 2, 12);
    ASSERT_TRUE(frame);
    // This is the output stride, 3 pixels * 4 bytes. It equals the source stride of 8 + 4 padding
    // bytes only by coincidence.
    EXPECT_EQ(frame->stride, 12);
    EXPECT_EQ(frame->bytes.size(), 24);
    EXPECT_EQ(describePixel(pixelAt(*frame, 0, 0)), describePixel({0, 0, 0, 255}));
    EXPECT_EQ(describePixel(pixelAt(*frame, 1, 0)), describePixel({255, 255, 255, 255}));
    EXPECT_EQ(describePixel(pixelAt(*frame, 2, 0)), describePixel(yuvToBgra(81, 90, 240)));
    // The second row has to start at byte 12. Taking it at byte 8, straight after the pixel data,
    // would read the padding value 9 as luma and miss the white pixel.
    EXPECT_EQ(describePixel(pixelAt(*frame, 0, 1)), describePixel({255, 255, 255, 255}));
    EXPECT_EQ(describePixel(pixelAt(*frame, 1, 1)), describePixel({0, 0, 0, 255}));
}

TEST(CameraNv12, ChromaComesFromTheEvenColumnOfHalfTheRow)
{
    // 4 x 2 luma, one chroma row of two U V pairs.
    const std::vector<std::uint8_t> bytes = {
        16, 235, 16, 235, //
        235, 16, 235, 16, //
        128, 128, 90, 240,
    };
    // The buffer is exactly 4 * 2 luma bytes plus 4 chroma bytes. Both luma rows share the single
    // chroma row.
    const auto frame = convertNv12(bytes.data(), qsizetype(bytes.size()), 4, 2);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->stride, 16);
    // Column x takes its chroma pair at x rounded down to even. For (3, 1) luma is byte 4 + 3 = 7,
    // which is 16, and the pair starts at offset 2 of the chroma row, giving 90 and 240.
    const struct
    {
        int x, y;
        Bgra expected;
    } cases[] = {
        {0, 0, yuvToBgra(16, 128, 128)}, {1, 0, yuvToBgra(235, 128, 128)}, {2, 0, yuvToBgra(16, 90, 240)},
        {3, 0, yuvToBgra(235, 90, 240)}, {0, 1, yuvToBgra(235, 128, 128)}, {3, 1, yuvToBgra(16, 90, 240)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describePixel(pixelAt(*frame, c.x, c.y)), describePixel(c.expected)) << c.x << "," << c.y;
}

TEST(CameraRgb32, CopiedUnchangedWithTheSourceStride)
{
    // Two rows of 12 bytes hold 2 pixels, 8 bytes, plus 4 bytes of padding each. Every byte holds
    // its own index, so a shifted or dropped byte shows up as a wrong value.
    std::vector<std::uint8_t> bytes(2 * 12);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i);
    const auto frame = convertRgb32(bytes.data(), qsizetype(bytes.size()), 2, 2, 12);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->stride, 12);
    // All 24 bytes must match, so the padding is carried over along with the pixels.
    EXPECT_EQ(frame->bytes, QByteArray(reinterpret_cast<const char *>(bytes.data()), 24));
    EXPECT_EQ(describePixel(pixelAt(*frame, 1, 1)), describePixel({16, 17, 18, 19}));
}

// A camera sample shorter than its geometry must be skipped, never read past its end.
TEST(CameraFrames, ShortOrMalformedBuffersGiveNoFrame)
{
    // The buffer has 16384 bytes while the cases claim at most 1000, so it is the size argument,
    // not the real allocation, that each conversion is tested against.
    const std::vector<std::uint8_t> big(64 * 64 * 4, 128);
    const struct
    {
        const char *name;
        // The conversions run while the table is being built, before the first expectation. For 4
        // x 4 pixels YUY2 needs 32 bytes, NV12 16 + 8 = 24 and RGB32 64; a stride below the 8 byte
        // YUY2 row or the 16 byte RGB32 row is refused however large the buffer is.
        std::optional<CameraFrame> frame;
    } cases[] = {
        {"yuy2 one byte short", convertYuy2(big.data(), 4 * 4 * 2 - 1, 4, 4)},
        {"yuy2 stride beyond buffer", convertYuy2(big.data(), 4 * 4 * 2, 4, 4, 16)},
        {"yuy2 stride below a row", convertYuy2(big.data(), 1000, 4, 4, 4)},
        {"yuy2 no data", convertYuy2(nullptr, 1000, 4, 4)},
        {"yuy2 zero width", convertYuy2(big.data(), 1000, 0, 4)},
        {"nv12 chroma missing", convertNv12(big.data(), 4 * 4, 4, 4)},
        {"nv12 half the chroma", convertNv12(big.data(), 4 * 4 + 4, 4, 4)},
        {"nv12 negative height", convertNv12(big.data(), 1000, 4, -1)},
        {"rgb32 one row short", convertRgb32(big.data(), 4 * 4 * 3, 4, 4)},
        {"rgb32 stride below a row", convertRgb32(big.data(), 1000, 4, 4, 8)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(c.frame.has_value()) << c.name;
    // The exact sizes do convert.
    EXPECT_TRUE(convertYuy2(big.data(), 4 * 4 * 2, 4, 4));
    // 16 luma bytes and two chroma rows of 4 bytes, 24 in all; the failing case above stops at 20.
    EXPECT_TRUE(convertNv12(big.data(), 4 * 4 + 4 * 2, 4, 4));
    EXPECT_TRUE(convertRgb32(big.data(), 4 * 4 * 4, 4, 4));
}

TEST(CameraDevices, UnnamedDevicesAreNumberedInPlatformOrderThenInfraredGoLast)
{
    const QList<CameraDevice> platform = {
        {"a", "Integrated IR Camera"}, {"b", ""}, {"c", "Integrated Camera"}, {"d", ""},
    };
    // Numbering has to come before ordering, because the number is the position in the platform's
    // list. Numbered after ordering, "b" would become Camera 1 and "d" Camera 3.
    const QList<CameraDevice> named = namedCameraDevices(platform);
    EXPECT_EQ(named[1].name, QStringLiteral("Camera 2"));
    EXPECT_EQ(named[3].name, QStringLiteral("Camera 4"));
    const QList<CameraDevice> ordered = orderCameraDevices(named);
    QStringList ids;
    for (const CameraDevice &d : ordered)
        ids << d.id;
    // Only the infrared device moves; the others keep their relative order.
    EXPECT_EQ(ids, QStringList({"b", "c", "d", "a"}));
}

TEST(CameraDevices, InfraredNamesTable)
{
    // The letters IR count only as a word of their own, so "IRcamera" is not infrared. Case does
    // not matter for "INFRARED", and "Hello Facial Sensor" matches without "Windows".
    const struct
    {
        const char *name;
        bool infrared;
    } cases[] = {
        {"Integrated IR Camera", true}, {"USB INFRARED cam", true}, {"Windows Hello Face", true},
        {"Hello Facial Sensor", true},  {"Integrated Camera", false}, {"IRcamera", false},
        {"Logitech BRIO", false},       {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isInfraredCameraName(QString::fromUtf8(c.name)), c.infrared) << c.name;
}

TEST(CaptureOptionsParse, SizesAndQualityTable)
{
    // Sizes must be positive integers, otherwise there is no limit on that side. An integer
    // quality is clamped to 1..100, while a real or text one falls back to 90. A width of 1 << 40
    // saturates at the 32-bit maximum; plain truncation would turn it into 0.
    const struct
    {
        const char *name;
        StandardValue args;
        std::optional<qint32> maxWidth, maxHeight;
        qint32 quality;
    } cases[] = {
        {"no argument", StandardValue(), std::nullopt, std::nullopt, 90},
        {"a list", StandardValue(engine::ValueList{StandardValue(1)}), std::nullopt, std::nullopt, 90},
        {"all given", captureArgs({{"maxWidth", 512}, {"maxHeight", 512}, {"imageQuality", 85}}), 512, 512, 85},
        {"64-bit sizes", captureArgs({{"maxWidth", std::int64_t(640)}}), 640, std::nullopt, 90},
        {"zero and negative", captureArgs({{"maxWidth", 0}, {"maxHeight", -5}}), std::nullopt, std::nullopt, 90},
        {"real size", captureArgs({{"maxWidth", 512.0}}), std::nullopt, std::nullopt, 90},
        {"quality 0", captureArgs({{"imageQuality", 0}}), std::nullopt, std::nullopt, 1},
        {"quality 150", captureArgs({{"imageQuality", 150}}), std::nullopt, std::nullopt, 100},
        {"quality real", captureArgs({{"imageQuality", 85.5}}), std::nullopt, std::nullopt, 90},
        {"quality text", captureArgs({{"imageQuality", "85"}}), std::nullopt, std::nullopt, 90},
        {"huge width", captureArgs({{"maxWidth", std::int64_t(1) << 40}}), 2147483647, std::nullopt, 90},
    };
    for (const auto &c : cases) {
        const CaptureOptions o = parseCaptureOptions(c.args);
        EXPECT_EQ(o.maxWidth, c.maxWidth) << c.name;
        EXPECT_EQ(o.maxHeight, c.maxHeight) << c.name;
        EXPECT_EQ(o.imageQuality, c.quality) << c.name;
    }
}

TEST(CapturePhotoSize, ScaledDownOnlyTable)
{
    // The smaller ratio decides: 1280 x 720 in a 512 box scales by min(0.4, 0.71) = 0.4, giving
    // 512 x 288. 640 * 100 / 480 = 133.3 becomes 133, and 2 * 10 / 4000 = 0.005 is raised to 1 so
    // that no side vanishes.
    const struct
    {
        QSize frame;
        std::optional<qint32> maxWidth, maxHeight;
        QSize expected;
    } cases[] = {
        {{1280, 720}, 512, 512, {512, 288}},
        {{320, 240}, 512, 512, {320, 240}},
        {{640, 480}, std::nullopt, 100, {133, 100}},
        {{640, 480}, 512, std::nullopt, {512, 384}},
        {{640, 480}, std::nullopt, std::nullopt, {640, 480}},
        {{4000, 2}, 10, std::nullopt, {10, 1}},
    };
    for (const auto &c : cases) {
        CaptureOptions options;
        options.maxWidth = c.maxWidth;
        options.maxHeight = c.maxHeight;
        EXPECT_EQ(capturePhotoSize(c.frame, options), c.expected) << c.frame.width() << "x" << c.frame.height();
    }
}

TEST(CapturePhotoFile, WritesAJpegOfBoundedSizeAndLeavesNothingOnFailure)
{
    QTemporaryDir dir;
    std::vector<std::uint8_t> bgra(1280 * 720 * 4, 200);
    const auto frame = convertRgb32(bgra.data(), qsizetype(bgra.size()), 1280, 720);
    ASSERT_TRUE(frame);
    CaptureOptions options;
    options.maxWidth = 512;
    options.maxHeight = 512;
    const auto first = writeCapturePhoto(dir.path(), *frame, options);
    const auto second = writeCapturePhoto(dir.path(), *frame, options);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second); // each photo gets a file of its own
    // Naming the format ties the load to the JPEG decoder; a file it cannot read gives a null
    // image, whose size fails the next check.
    const QImage photo(*first, "JPEG");
    EXPECT_EQ(photo.size(), QSize(512, 288));

    QTemporaryDir gone;
    // The parent exists but this child was not created, so the write has no directory to go to.
    const QString missing = gone.path() + QStringLiteral("/absent");
    EXPECT_FALSE(writeCapturePhoto(missing, *frame, options));
    EXPECT_FALSE(writeCapturePhoto(dir.path(), CameraFrame{}, options));
    // Still just the two photos written above: the empty frame added no file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}
