#pragma once

#include "platform/camera/camera_capture_dialog.h"
#include "platform/engine/method_channel.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>
#include <memory>

namespace vexo::host {

inline constexpr const char *kDesktopCameraChannel = "vexo.desktop/camera";

// The message the host answers with each error code.
[[nodiscard]] QString cameraErrorMessage(const QString &code);
// The capture window's texts: the caller's "title", "cancelLabel" and "captureLabel" (its window's
// language) where they are non-empty texts, else the host's own.
[[nodiscard]] camera::CameraCaptureTexts captureTextsOf(const engine::StandardValue &arguments);
// Answers a finished capture: the path, null for a cancel, or the coded error.
void answerCaptureOutcome(const camera::CaptureOutcome &outcome, engine::MethodResult &result);

// The capture windows open in the process, in the order they opened. A capture is answered once
// its window has closed and every capture that opened after it has been answered, as nested calls
// return: the last one first.
struct CameraCaptureWindows
{
    struct Open
    {
        QPointer<camera::CameraCaptureDialog> window;
        engine::MethodResultPtr result;
        std::optional<camera::CaptureOutcome> outcome;
    };
    std::vector<Open> open;

    // The window's outcome is in (a window that went without one counts as cancelled); answers
    // what may be answered now.
    void finish(const camera::CameraCaptureDialog *window, const camera::CaptureOutcome &outcome);
    [[nodiscard]] int openCount() const;
};

// What one process's camera channels share: the cameras and the capture windows open.
struct CameraChannelSources
{
    std::shared_ptr<camera::CameraBackend> backend;
    // True when the system refuses this user the camera; checked before any window appears.
    std::function<bool()> accessDenied;
    QString photoFolder; // the system temporary folder when empty
    // Told about each capture window once it is shown (tests drive it from here).
    std::function<void(camera::CameraCaptureDialog &)> windowShown;
    // Shared by every engine's channel.
    std::shared_ptr<CameraCaptureWindows> windows = std::make_shared<CameraCaptureWindows>();
};

// The live sources: Qt Multimedia's cameras (the test pattern where none exists and
// VEXO_CAMERA_TEST_PATTERN is set), the device and consent-store access check.
[[nodiscard]] CameraChannelSources systemCameraSources();

// "vexo.desktop/camera": "isAvailable" and "capture". A capture answers once its window closes; a
// second capture while a window is open opens a second window, and the first is answered after it.
class DesktopCameraChannel
{
public:
    DesktopCameraChannel(engine::BinaryMessenger &messenger, CameraChannelSources sources);
    ~DesktopCameraChannel();

    // The handler itself, for tests that call it directly.
    void handle(const engine::MethodCall &call, const engine::MethodResultPtr &result);

private:
    void capture(const engine::StandardValue &arguments, const engine::MethodResultPtr &result);

    CameraChannelSources m_sources;
    engine::MethodChannel m_channel;
};

} // namespace vexo::host
