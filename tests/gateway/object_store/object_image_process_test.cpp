/*
 * Draws small two-coloured pictures in memory, runs them through processStoredImage with an
 * instruction string and inspects the variant that comes back. An accepted instruction must yield
 * a ProcessedImage, whose bytes are decoded again to check format, size and colours. A refused one
 * must yield an ImageProcessRefusal with status 400 and a code. Both tests are tables of cases,
 * and SCOPED_TRACE names the row that failed.
 */
#include "tools/gateway/object_image_process.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace vexo::gateway;

namespace {

// A picture whose left half is red and right half blue, in the format given.
QByteArray picture(QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    // Blue goes everywhere first, then the loop paints columns 0 to width / 2 - 1 red.
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

struct Decoded
{
    QByteArray format;
    QImage image;
};

// Reads the format from the bytes themselves, so it is checked independently of the content type
// the result claims. If decoding fails the image stays null, and the caller's size assertion
// catches it.
Decoded decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    Decoded out{reader.format(), {}};
    reader.read(&out.image);
    return out;
}

} // namespace

TEST(ObjectImageProcess, AResizeScalesWithinItsBoundsAndKeepsTheFormat)
{
    struct Case
    {
        const char *name;
        QSize source;
        const char *format;
        const char *instruction;
        QSize expected;
        const char *expectedFormat;
        const char *contentType;
    };
    // The expected sizes keep the aspect ratio and drop fractions: h_100 on 400x300 gives 400 *
    // 100 / 300 = 133. With w_200,h_50 the factors are 1/2 and 1/6; the smaller one wins, so the
    // width is 66.
    const Case cases[] = {
        {"the thumbnail width", {640, 480}, "png", "image/resize,w_200", {200, 150}, "png", "image/png"},
        {"a JPEG stays JPEG", {800, 400}, "jpeg", "image/resize,w_200", {200, 100}, "jpeg", "image/jpeg"},
        {"a height bound", {400, 300}, "png", "image/resize,h_100", {133, 100}, "png", "image/png"},
        {"the tighter of two bounds", {400, 300}, "png", "image/resize,w_200,h_50", {66, 50}, "png", "image/png"},
        {"a small picture is not enlarged", {120, 90}, "png", "image/resize,w_200", {120, 90}, "png", "image/png"},
        {"a BMP stays BMP", {300, 300}, "bmp", "image/resize,w_200", {200, 200}, "bmp", "image/bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = processStoredImage(picture(c.source, c.format), QString::fromLatin1(c.instruction));
        const auto *image = std::get_if<ProcessedImage>(&result);
        // Fatal, because the pointer is null when the result holds a refusal and the next lines
        // dereference it.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->contentType, c.contentType);
        const Decoded decoded = decode(image->bytes);
        EXPECT_EQ(decoded.format, c.expectedFormat);
        ASSERT_EQ(decoded.image.size(), c.expected);
        // Still the same picture: red on the left, blue on the right.
        const QColor left = decoded.image.pixelColor(decoded.image.width() / 8, decoded.image.height() / 2);
        const QColor right = decoded.image.pixelColor(decoded.image.width() * 7 / 8, decoded.image.height() / 2);
        // The samples lie an eighth in from each side, x = 25 and 175 at width 200, away from the
        // edge in the middle where scaling mixes the colours. The loose limits leave room for JPEG
        // loss.
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
    }
}

TEST(ObjectImageProcess, WhatItCannotCarryOutIsRefused)
{
    const QByteArray png = picture({64, 64}, "png");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *instruction;
    };
    // The first row pairs an instruction that works elsewhere with bytes that are no image. The
    // others use a valid PNG, so the instruction alone must cause the refusal.
    const Case cases[] = {
        {"no picture", QByteArray(2048, 'c'), "image/resize,w_200"},
        {"another action", png, "image/crop,w_10"},
        {"another service", png, "video/snapshot,t_0"},
        {"a zero width", png, "image/resize,w_0"},
        {"a width beyond the store's limit", png, "image/resize,w_99999"},
        {"an unknown parameter", png, "image/resize,p_50"},
        {"no bound", png, "image/resize"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = processStoredImage(c.bytes, QString::fromLatin1(c.instruction));
        const auto *refusal = std::get_if<ImageProcessRefusal>(&result);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->status, 400);
        EXPECT_FALSE(refusal->code.isEmpty());
    }
}
