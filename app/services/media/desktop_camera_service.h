#pragma once

#include "services/core/desktop_permissions.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo::engine {
class BinaryMessenger;
}

namespace vexo {

class AppContext;
class MessageFacility;
class S;

enum class DesktopCameraFailure { unsupported, unavailable, permissionDenied, permissionPermanentlyDenied, failed, inUse };

[[nodiscard]] QString desktopCameraFailureName(DesktopCameraFailure kind);

struct DesktopCameraException
{
    DesktopCameraFailure kind = DesktopCameraFailure::failed;
    QString message;

    // "DesktopCameraException(DesktopCameraFailure.<kind>): <message>"
    [[nodiscard]] QString toString() const;
    // The user's text of the kind, from the window's catalogue.
    [[nodiscard]] QString localizedMessage(const S &s) const;
};

// What one capture gives: the photo's path, none when the user closed the window, or the failure.
struct DesktopCameraCaptureResult
{
    std::optional<QString> path;
    std::optional<DesktopCameraException> error;

    [[nodiscard]] bool failed() const { return error.has_value(); }
};

// The host code of a failed capture as a failure kind; a refused camera is permanent when the
// system's camera status says denied or restricted.
[[nodiscard]] DesktopCameraFailure desktopCameraFailureForCode(const QString &code, DesktopPermissionTccStatus status);

// A photo with the computer's camera through the host's "vexo.desktop/camera" channel. One per
// window (reached through the window's context). UI thread.
class DesktopCameraService
{
public:
    static inline const QString kChannelName = QStringLiteral("vexo.desktop/camera");
    static constexpr int kMaxSide = 512;
    static constexpr int kImageQuality = 85;

    struct Options
    {
        engine::BinaryMessenger *messenger = nullptr; // no host channel when null
        // The window's catalogue: the capture window shows its texts. The host's own when null.
        const MessageFacility *texts = nullptr;
        // The system's camera permission status, asked only when the host refused the camera.
        std::function<QCoro::Task<DesktopPermissionTccStatus>()> cameraStatus;
    };

    explicit DesktopCameraService(Options options);

    // The window's service, created on first use and owned by the context.
    [[nodiscard]] static DesktopCameraService &of(AppContext &context);

    // Whether the host sees a camera; false when it cannot tell. Never fails.
    QCoro::Task<bool> isAvailable();
    // One photo of at most 512 x 512 at quality 85, in a capture window titled in the window's
    // language.
    QCoro::Task<DesktopCameraCaptureResult> capturePhoto();

private:
    Options m_options;
};

} // namespace vexo
