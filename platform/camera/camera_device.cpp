/*
 * Prepares a camera list for display and choice: fills in missing names and moves infrared cameras
 * behind the others, judging by name alone. Numbers come from positions in the list as given, so
 * naming has to precede ordering for them to match the platform's order.
 */
#include "platform/camera/camera_device.h"

#include <algorithm>

namespace vexo::camera {

QList<CameraDevice> namedCameraDevices(QList<CameraDevice> platformOrder)
{
    for (qsizetype i = 0; i < platformOrder.size(); ++i) {
        if (platformOrder[i].name.isEmpty())
            platformOrder[i].name = QStringLiteral("Camera ") + QString::number(i + 1);
    }
    return platformOrder;
}

bool isInfraredCameraName(const QString &name)
{
    const QString lower = name.toLower();
    // Found anywhere in the name: "USB IR Camera" matches, a bare "IR" does not.
    for (const char *marker : {"ir camera", "infrared", "windows hello", "hello facial"}) {
        if (lower.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

QList<CameraDevice> orderCameraDevices(QList<CameraDevice> devices)
{
    std::stable_partition(devices.begin(), devices.end(),
                          [](const CameraDevice &device) { return !isInfraredCameraName(device.name); });
    return devices;
}

} // namespace vexo::camera
