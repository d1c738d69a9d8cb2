#pragma once

// Camera frames as the capture window keeps them: 32-bit pixels in blue, green, red, alpha order,
// rows top to bottom. The conversions from the formats cameras deliver are pure and never read
// past the buffer they are given: a buffer shorter than the frame geometry needs gives no frame.

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>

namespace vexo::camera {

struct CameraFrame
{
    QByteArray bytes;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes from one row to the next

    [[nodiscard]] bool isEmpty() const { return bytes.isEmpty() || width < 1 || height < 1; }
    // A deep copy as an image; the fourth byte is ignored. Null for an empty frame.
    [[nodiscard]] QImage toImage() const;
};

struct Bgra
{
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const Bgra &, const Bgra &) = default;
};

// ITU-R BT.601 video range in integer arithmetic, alpha 255.
[[nodiscard]] Bgra yuvToBgra(int y, int u, int v);

// Packed Y0 U Y1 V; `sourceStride` 0 means twice the width.
[[nodiscard]] std::optional<CameraFrame> convertYuy2(const std::uint8_t *data, qsizetype length, int width,
                                                     int height, int sourceStride = 0);
// A luma plane (rows `sourceStride` apart, 0 meaning the width) followed by interleaved U V at
// half resolution.
[[nodiscard]] std::optional<CameraFrame> convertNv12(const std::uint8_t *data, qsizetype length, int width,
                                                     int height, int sourceStride = 0);
// 32-bit pixels copied as they are; the frame keeps the source stride (0 meaning four times the width).
[[nodiscard]] std::optional<CameraFrame> convertRgb32(const std::uint8_t *data, qsizetype length, int width,
                                                      int height, int sourceStride = 0);
// A decoded picture (a camera's MJPG frame) as a frame.
[[nodiscard]] std::optional<CameraFrame> frameFromImage(const QImage &image);

} // namespace vexo::camera
