#pragma once

// The photo of one capture: the caller's size limits and quality, and the JPEG file.

#include "platform/camera/camera_frame.h"

#include <QSize>
#include <QString>

#include <optional>

namespace vexo::engine {
class StandardValue;
}

namespace vexo::camera {

struct CaptureOptions
{
    std::optional<qint32> maxWidth;  // at least 1 when present
    std::optional<qint32> maxHeight; // at least 1 when present
    qint32 imageQuality = 90;        // 1 to 100
};

// The "capture" call's argument: sizes from integers of at least 1, the quality clamped to 1..100
// (90 when it is no integer); anything but a map counts as no keys.
[[nodiscard]] CaptureOptions parseCaptureOptions(const engine::StandardValue &arguments);

// The photo's size: the frame scaled down to fit the limits, never enlarged.
[[nodiscard]] QSize capturePhotoSize(QSize frame, const CaptureOptions &options);

// Writes the frame as a JPEG at the options' quality and size into a new, exclusively created
// file "vexo_camera_XXXXXX.jpg" in `folder`. The path, or none when anything failed; a file that
// could not be written whole is removed.
[[nodiscard]] std::optional<QString> writeCapturePhoto(const QString &folder, const CameraFrame &frame,
                                                       const CaptureOptions &options);

} // namespace vexo::camera
