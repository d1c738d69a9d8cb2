/*
 * Draws placeholder pictures whose colours depend only on a name, and works out the size a client
 * asked for. The same name, size and format give the same pixels in every run.
 */
#include "tools/gateway/media_state.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>

namespace vexo::gateway {

QByteArray generatedPicture(const QString &name, QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    // A digest, not qHash: the process's hash seed would change the colours from run to run.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
    // The first two digest bytes form a number that is reduced to a hue: 0x12 and 0x34 give 4660,
    // and 4660 % 360 is 340. The band hue below wraps round the colour circle to 20.
    const int hue = int((quint8(digest[0]) << 8 | quint8(digest[1])) % 360);
    const QColor base = QColor::fromHsv(hue, 140, 230);
    const QColor band = QColor::fromHsv((hue + 40) % 360, 200, 150);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Diagonal bands, so scaling and cropping are easy to see on a screenshot.
            const bool inBand = ((x + y) / 24) % 2 == 0;
            // Sums of x and y from 0 to 23 take the band colour, 24 to 47 the base colour, and so
            // on.
            line[x] = (inBand ? band : base).rgb();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

QSize requestedPictureSize(std::optional<int> width, std::optional<int> height, const QString &ossProcess)
{
    QSize size(std::clamp(width.value_or(320), 1, 4000), std::clamp(height.value_or(240), 1, 4000));
    static const QRegularExpression resize(QStringLiteral("resize,.*w_(\\d+)"));
    const auto match = resize.match(ossProcess);
    if (match.hasMatch()) {
        // The resize width only ever shrinks the picture, and the height follows in proportion:
        // 320 by 240 with "resize,w_100" gives 100 by 75. The lower bound of 1 on the height keeps
        // a very flat picture from rounding to no rows.
        const int w = std::clamp(match.captured(1).toInt(), 1, size.width());
        size = QSize(w, std::max(1, size.height() * w / size.width()));
    }
    return size;
}

} // namespace vexo::gateway
