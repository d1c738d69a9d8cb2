#pragma once

#include "platform/camera/camera_backend.h"

#include <QList>
#include <QString>
#include <QVideoFrameFormat>

#include <optional>

class QVideoFrame;

namespace vexo::camera {

// Qt Multimedia's cameras (V4L2 on Linux), in the media plug-in.
[[nodiscard]] std::unique_ptr<CameraBackend> makeQtCameraBackend();

// The pixel formats the capture window converts, in the order it asks a camera for them.
[[nodiscard]] const QList<QVideoFrameFormat::PixelFormat> &preferredCameraPixelFormats();
// A camera's error text as an open error: busy and access errors by their words, else failed.
[[nodiscard]] CameraOpenError classifyCameraErrorText(const QString &text);
// One frame of Qt Multimedia as a frame of ours; none for a format we do not convert or a short buffer.
[[nodiscard]] std::optional<CameraFrame> convertVideoFrame(const QVideoFrame &frame);

} // namespace vexo::camera
