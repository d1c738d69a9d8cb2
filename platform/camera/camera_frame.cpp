/*
 * Turns raw YUY2, NV12 and 32-bit RGB buffers, and QImages, into frames of four bytes a pixel in
 * B, G, R, A order that own their bytes. The raw converters check the size and the buffer length
 * before they read and return nullopt when either does not fit; a source stride of zero or less
 * means rows without padding. Both YUV formats share the colour formula and differ only in where
 * they find Y, U and V.
 */
#include "platform/camera/camera_frame.h"

#include <algorithm>
#include <cstring>

namespace vexo::camera {

namespace {

std::uint8_t clampByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

void putPixel(char *out, const Bgra &p)
{
    out[0] = static_cast<char>(p.b);
    out[1] = static_cast<char>(p.g);
    out[2] = static_cast<char>(p.r);
    out[3] = static_cast<char>(p.a);
}

// Whether `length` bytes hold `rows` rows `stride` apart whose last row is `lastRowBytes` long.
bool holdsRows(qsizetype length, int rows, qsizetype stride, qsizetype lastRowBytes)
{
    // The last row may come without its padding: 3 rows of 1000 bytes at a stride of 1024 need 2 *
    // 1024 + 1000 = 3048 bytes, not 3072.
    return rows >= 1 && stride >= lastRowBytes && length >= stride * (rows - 1) + lastRowBytes;
}

CameraFrame blankFrame(int width, int height)
{
    CameraFrame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    // The bytes start out undefined, so the caller has to write every pixel.
    frame.bytes = QByteArray(qsizetype(frame.stride) * height, Qt::Uninitialized);
    return frame;
}

} // namespace

// The wrapping image only borrows the frame's bytes; the copy lets the result outlive the frame.
QImage CameraFrame::toImage() const
{
    if (isEmpty())
        return {};
    // Format_RGB32 is B G R X in memory on little-endian machines, so the camera's alpha byte is ignored.
    return QImage(reinterpret_cast<const uchar *>(bytes.constData()), width, height, stride, QImage::Format_RGB32)
        .copy();
}

Bgra yuvToBgra(int y, int u, int v)
{
    // Video-range YUV in fixed point: the factors are scaled by 256, and adding 128 rounds before
    // the shift. With U and V at 128, Y 16 gives 0 and Y 235 gives (298 * 219 + 128) >> 8 = 255; Y
    // 255 would give 278, hence the clamp.
    const int c = y - 16;
    const int d = u - 128;
    const int e = v - 128;
    return Bgra{clampByte((298 * c + 516 * d + 128) >> 8), clampByte((298 * c - 100 * d - 208 * e + 128) >> 8),
                clampByte((298 * c + 409 * e + 128) >> 8), 255};
}

std::optional<CameraFrame> convertYuy2(const std::uint8_t *data, qsizetype length, int width, int height,
                                       int sourceStride)
{
    if (!data || width < 1 || height < 1)
        return std::nullopt;
    // Each group of four bytes carries two pixels; an odd width still reads its last whole group.
    const qsizetype rowBytes = ((qsizetype(width) + 1) / 2) * 4;
    // A packed row of width 5 takes three groups, 12 bytes.
    const qsizetype stride = sourceStride > 0 ? sourceStride : rowBytes;
    if (!holdsRows(length, height, stride, rowBytes))
        return std::nullopt;
    CameraFrame frame = blankFrame(width, height);
    char *out = frame.bytes.data();
    for (int row = 0; row < height; ++row) {
        const std::uint8_t *src = data + stride * row;
        char *dst = out + qsizetype(frame.stride) * row;
        for (int x = 0; x < width; x += 2) {
            const std::uint8_t *group = src + (x / 2) * 4;
            // A group is Y0 U Y1 V: each pixel has its own brightness, and both share one colour.
            putPixel(dst + x * 4, yuvToBgra(group[0], group[1], group[3]));
            // With an odd width the last group's second pixel lies outside the row and is dropped.
            if (x + 1 < width)
                putPixel(dst + (x + 1) * 4, yuvToBgra(group[2], group[1], group[3]));
        }
    }
    return frame;
}

std::optional<CameraFrame> convertNv12(const std::uint8_t *data, qsizetype length, int width, int height,
                                       int sourceStride)
{
    if (!data || width < 1 || height < 1)
        return std::nullopt;
    const qsizetype stride = sourceStride > 0 ? sourceStride : width;
    // The U V plane starts right after the full luma plane, padding included, and uses the same
    // stride.
    const qsizetype lumaBytes = stride * height;
    // One chroma row serves two luma rows, rounded up: height 5 needs 3.
    const int chromaRows = (height + 1) / 2;
    // The chroma row of an odd width ends with a whole U V pair.
    const qsizetype chromaRowBytes = ((qsizetype(width) + 1) / 2) * 2;
    if (stride < width || length < lumaBytes || !holdsRows(length - lumaBytes, chromaRows, stride, chromaRowBytes))
        return std::nullopt;
    CameraFrame frame = blankFrame(width, height);
    char *out = frame.bytes.data();
    const std::uint8_t *chroma = data + lumaBytes;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t *luma = data + stride * row;
        const std::uint8_t *uv = chroma + stride * (row / 2);
        char *dst = out + qsizetype(frame.stride) * row;
        for (int x = 0; x < width; ++x) {
            // Rounds down to the start of the U V pair: pixels 4 and 5 both read bytes 4 and 5.
            const int pair = (x / 2) * 2;
            putPixel(dst + x * 4, yuvToBgra(luma[x], uv[pair], uv[pair + 1]));
        }
    }
    return frame;
}

std::optional<CameraFrame> convertRgb32(const std::uint8_t *data, qsizetype length, int width, int height,
                                        int sourceStride)
{
    if (!data || width < 1 || height < 1)
        return std::nullopt;
    const qsizetype stride = sourceStride > 0 ? sourceStride : qsizetype(width) * 4;
    // Here the last row needs its padding too, since the buffer is copied in one piece and the
    // frame keeps the source's stride.
    const qsizetype size = stride * height;
    if (stride < qsizetype(width) * 4 || length < size)
        return std::nullopt;
    CameraFrame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = int(stride);
    frame.bytes = QByteArray(reinterpret_cast<const char *>(data), size);
    return frame;
}

std::optional<CameraFrame> frameFromImage(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    // Brings any image format to four bytes a pixel, so each row holds at least the frame's stride
    // of width * 4 bytes. Rows are copied one at a time because the image has a line length of its
    // own.
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
    CameraFrame frame = blankFrame(converted.width(), converted.height());
    for (int row = 0; row < frame.height; ++row)
        std::memcpy(frame.bytes.data() + qsizetype(frame.stride) * row, converted.constScanLine(row),
                    size_t(frame.stride));
    return frame;
}

} // namespace vexo::camera
