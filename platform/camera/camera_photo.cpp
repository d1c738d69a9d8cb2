/*
 * Turns one captured frame into a JPEG on disk. The caller's argument map is first reduced to
 * options whose numbers are already in range, so the sizing and writing steps use them without
 * checking again. Writing then goes from frame to image, to the target size, to a temporary file
 * that is kept only once encoding and flushing have both succeeded.
 */
#include "platform/camera/camera_photo.h"

#include "platform/engine/standard_value.h"

#include <QDir>
#include <QImageWriter>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo::camera {

namespace {

std::optional<qint64> integerOf(const engine::StandardValue *value)
{
    if (!value)
        return std::nullopt;
    if (const auto *v = value->asInt32())
        return *v;
    if (const auto *v = value->asInt64())
        return *v;
    return std::nullopt;
}

// Zero and negative values mean no limit, not a limit of 1. Larger 64-bit values are capped before
// the cast, which would otherwise wrap.
std::optional<qint32> sizeLimit(const engine::StandardValue &arguments, const char *key)
{
    const auto value = integerOf(arguments.find(QString::fromLatin1(key)));
    if (!value || *value < 1)
        return std::nullopt;
    return qint32(std::min<qint64>(*value, std::numeric_limits<qint32>::max()));
}

} // namespace

CaptureOptions parseCaptureOptions(const engine::StandardValue &arguments)
{
    CaptureOptions options;
    if (!arguments.isMap())
        return options;
    options.maxWidth = sizeLimit(arguments, "maxWidth");
    options.maxHeight = sizeLimit(arguments, "maxHeight");
    if (const auto quality = integerOf(arguments.find(QStringLiteral("imageQuality"))))
        options.imageQuality = qint32(std::clamp<qint64>(*quality, 1, 100));
    return options;
}

QSize capturePhotoSize(QSize frame, const CaptureOptions &options)
{
    if (frame.width() < 1 || frame.height() < 1)
        return {};
    // The tighter limit wins and the ratio is kept: 1280x720 with limits 640 and 180 gives 0.5,
    // then 0.25, so 320x180.
    double scale = 1.0;
    if (options.maxWidth)
        scale = std::min(double(*options.maxWidth) / frame.width(), 1.0);
    if (options.maxHeight)
        scale = std::min(double(*options.maxHeight) / frame.height(), scale);
    if (scale >= 1.0)
        return frame;
    // The casts truncate, so a 1000x2 frame limited to width 100 would get height 0 without the
    // floor of 1.
    return QSize(std::max(1, int(frame.width() * scale)), std::max(1, int(frame.height() * scale)));
}

std::optional<QString> writeCapturePhoto(const QString &folder, const CameraFrame &frame, const CaptureOptions &options)
{
    if (frame.isEmpty())
        return std::nullopt;
    QImage image = frame.toImage();
    const QSize size = capturePhotoSize(image.size(), options);
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Created exclusively, so another program cannot have placed a file or link at the name first.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("vexo_camera_XXXXXX.jpg")));
    if (!file.open())
        return std::nullopt;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(options.imageQuality);
    // Flushing brings out a late write error while the file still removes itself.
    if (!writer.write(image) || !file.flush())
        return std::nullopt; // the temporary file removes itself
    file.setAutoRemove(false);
    return file.fileName();
}

} // namespace vexo::camera
