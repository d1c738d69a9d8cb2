#pragma once

// The cameras of this machine behind one small interface: the list of devices and a stream of
// frames from one of them. The capture window uses only this; tests give their own. UI thread.

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame.h"

#include <QObject>

#include <memory>

namespace vexo::camera {

// Why a device did not open (or stopped).
enum class CameraOpenError { none, accessDenied, busy, unsupportedFormat, failed };

// Frames of one opened device until it is destroyed.
class CameraStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void frameReady(const vexo::camera::CameraFrame &frame);
    // The device stopped delivering after it opened.
    void failed(vexo::camera::CameraOpenError error);
};

struct CameraOpenResult
{
    std::unique_ptr<CameraStream> stream; // null when the device did not open
    CameraOpenError error = CameraOpenError::none;
};

class CameraBackend
{
public:
    virtual ~CameraBackend() = default;
    // The devices in the platform's order, named; empty when there is none.
    [[nodiscard]] virtual QList<CameraDevice> enumerate() = 0;
    [[nodiscard]] virtual CameraOpenResult open(const CameraDevice &device) = 0;
};

// Qt Multimedia's cameras (V4L2 on Linux), from the media plug-in opened on first use. With
// `testPatternWhenEmpty`, a machine without a camera offers the generated test pattern instead, so
// the capture path runs anywhere.
[[nodiscard]] std::unique_ptr<CameraBackend> makeSystemCameraBackend(bool testPatternWhenEmpty);

// A camera that delivers a generated 1280 x 720 YUY2 pattern through the YUY2 conversion.
[[nodiscard]] std::unique_ptr<CameraBackend> makeTestPatternCameraBackend();

// The device of the test pattern.
inline const QString kTestPatternDeviceId = QStringLiteral("vexo-test-pattern");

} // namespace vexo::camera
