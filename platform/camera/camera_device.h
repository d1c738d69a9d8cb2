#pragma once

#include <QList>
#include <QString>

namespace vexo::camera {

// One video capture device as the capture window offers it.
struct CameraDevice
{
    QString id;   // the backend's handle of the device; may be empty
    QString name; // never empty in a list made by namedCameraDevices

    friend bool operator==(const CameraDevice &, const CameraDevice &) = default;
};

// The platform's devices, in its order, each without a name called "Camera " and its 1-based position.
[[nodiscard]] QList<CameraDevice> namedCameraDevices(QList<CameraDevice> platformOrder);
// Infrared and face-recognition cameras, recognised by name.
[[nodiscard]] bool isInfraredCameraName(const QString &name);
// Ordinary cameras before infrared ones, the platform's order kept inside both groups.
[[nodiscard]] QList<CameraDevice> orderCameraDevices(QList<CameraDevice> devices);

} // namespace vexo::camera
