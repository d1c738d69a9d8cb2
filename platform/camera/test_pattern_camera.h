#pragma once

#include "platform/camera/camera_backend.h"

#include <QByteArray>
#include <QTimer>

namespace vexo::camera {

// Colour bars in YUY2 with a bar that moves from frame to frame, about 30 frames a second.
class TestPatternCameraStream : public CameraStream
{
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    explicit TestPatternCameraStream(QObject *parent = nullptr);
    // The packed pattern of frame number `index`.
    [[nodiscard]] static QByteArray patternYuy2(int index);

private:
    void deliver();

    QTimer m_timer;
    int m_index = 0;
};

} // namespace vexo::camera
