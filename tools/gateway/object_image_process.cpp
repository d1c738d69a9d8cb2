/*
 * Parses a resize instruction, decodes the stored picture, scales it down and encodes it again.
 * The instruction is checked in full before the bytes are touched, so a bad instruction is
 * reported even when the source is no picture.
 */
#include "tools/gateway/object_image_process.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace vexo::gateway {

namespace {

constexpr int kMaxSide = 16'384;

ImageProcessRefusal badArgument(const QString &message)
{
    return {400, QStringLiteral("InvalidArgument"), message};
}

} // namespace

std::variant<ProcessedImage, ImageProcessRefusal> processStoredImage(const QByteArray &bytes, const QString &instruction)
{
    // Exactly one action is accepted: "image/resize,w_100/rotate,90" has three steps and is
    // refused.
    const QStringList steps = instruction.trimmed().split(QLatin1Char('/'));
    if (steps.size() != 2 || steps[0] != QLatin1String("image"))
        return badArgument(QStringLiteral("The process instruction is not supported."));
    const QStringList action = steps[1].split(QLatin1Char(','));
    if (action.first() != QLatin1String("resize"))
        return badArgument(QStringLiteral("The image action is not supported."));
    int width = 0;
    int height = 0;
    for (qsizetype i = 1; i < action.size(); ++i) {
        const QString &parameter = action[i];
        bool isNumber = false;
        // The two-character prefix is cut off before it is checked, so "m_lfit" is refused here as
        // no number. A side given twice keeps its last value.
        const int value = parameter.mid(2).toInt(&isNumber);
        if (!isNumber || value < 1 || value > kMaxSide)
            return badArgument(QStringLiteral("The resize parameter is out of range."));
        if (parameter.startsWith(QLatin1String("w_")))
            width = value;
        else if (parameter.startsWith(QLatin1String("h_")))
            height = value;
        else
            return badArgument(QStringLiteral("The resize parameter is not supported."));
    }
    if (width == 0 && height == 0)
        return badArgument(QStringLiteral("The resize needs a width or a height."));

    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Detected from the bytes; it also picks the output format below.
    const QByteArray format = reader.format();
    QImage image;
    if (format.isEmpty() || !reader.read(&image) || image.isNull())
        return ImageProcessRefusal{400, QStringLiteral("BadRequest"), QStringLiteral("The source is not a picture.")};

    // Inside the box, proportions kept; a smaller picture keeps its size.
    QSize bounds(width ? width : image.width(), height ? height : image.height());
    // For 4000x3000 and "w_800" the bounds are 800x3000 and the target 800x600. A 5000x1 strip
    // with "w_100" would round to height 0, so each side is raised to at least 1.
    const QSize target = image.size().scaled(bounds.boundedTo(image.size()), Qt::KeepAspectRatio).expandedTo({1, 1});
    const QImage scaled = target == image.size() ? image
                                                 : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QByteArray outFormat = QImageWriter::supportedImageFormats().contains(format) ? format : QByteArray("png");
    ProcessedImage out;
    QBuffer sink(&out.bytes);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, outFormat);
    if (!writer.write(scaled))
        return ImageProcessRefusal{500, QStringLiteral("InternalError"), QStringLiteral("The picture could not be written.")};
    // The registered media type is "image/jpeg", so the format name "jpg" cannot be used as it is.
    out.contentType = QByteArrayLiteral("image/") + (outFormat == "jpg" ? QByteArrayLiteral("jpeg") : outFormat);
    return out;
}

} // namespace vexo::gateway
