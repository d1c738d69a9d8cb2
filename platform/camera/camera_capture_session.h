#pragma once

// One photo capture over an ordered device list: opens the first device that opens, keeps the
// latest converted frame, switches devices on request and ends once with an outcome. The capture
// window drives it; it needs no widgets. UI thread.

#include "platform/camera/camera_backend.h"
#include "platform/camera/camera_photo.h"

#include <QObject>

#include <memory>

namespace vexo::camera {

inline const QString kCameraUnavailableCode = QStringLiteral("CAMERA_UNAVAILABLE");
inline const QString kCameraPermissionDeniedCode = QStringLiteral("CAMERA_PERMISSION_DENIED");
inline const QString kCameraInUseCode = QStringLiteral("CAMERA_IN_USE");
inline const QString kCameraOpenFailedCode = QStringLiteral("CAMERA_OPEN_FAILED");
inline const QString kCameraNotReadyCode = QStringLiteral("CAMERA_NOT_READY");
inline const QString kCameraFailedCode = QStringLiteral("CAMERA_FAILED");
// Failure texts of their own (answered under CAMERA_FAILED).
inline const QString kPhotoWriteFailedText = QStringLiteral("拍摄失败：照片编码错误");
inline const QString kNoCameraText = QStringLiteral("未检测到可用的摄像头");

struct CaptureOutcome
{
    enum class Status { saved = 0, cancelled = 1, failed = 2 };
    Status status = Status::cancelled;
    QString path;    // saved
    QString failure; // failed: one of the codes above or a text of its own
};

// The failure code of a device that did not open: a camera that delivers no format we convert
// could not be opened; it was not refused.
[[nodiscard]] QString openFailureCode(CameraOpenError error);

class CameraCaptureSession : public QObject
{
    Q_OBJECT

public:
    // `devices` in preference order; `photoFolder` receives the photo file.
    CameraCaptureSession(CameraBackend &backend, QList<CameraDevice> devices, CaptureOptions options,
                         QString photoFolder, QObject *parent = nullptr);
    ~CameraCaptureSession() override;

    // Opens the devices in order until one opens; false (and finished) when none does.
    bool openFirst();
    // Switches to the device at `index`. When it fails the preview stops and the last frame is
    // dropped, so no photo of the previous camera can be taken by mistake.
    bool openDevice(int index);
    // Saves the latest frame as the photo and finishes; CAMERA_NOT_READY before any frame.
    void takePhoto();
    void cancel();

    [[nodiscard]] const QList<CameraDevice> &devices() const { return m_devices; }
    [[nodiscard]] int currentIndex() const { return m_current; }
    [[nodiscard]] const CameraFrame &latestFrame() const { return m_latest; }
    [[nodiscard]] bool isFinished() const { return m_finished; }
    [[nodiscard]] const CaptureOutcome &outcome() const { return m_outcome; }

signals:
    void frameChanged();
    // Once, with the first outcome given.
    void finished(const vexo::camera::CaptureOutcome &outcome);

private:
    bool tryOpen(int index);
    void onStreamFailed(CameraOpenError error);
    void finish(CaptureOutcome outcome);
    void closeStream();

    CameraBackend &m_backend;
    QList<CameraDevice> m_devices;
    CaptureOptions m_options;
    QString m_photoFolder;
    std::unique_ptr<CameraStream> m_stream;
    CameraFrame m_latest;
    CameraOpenError m_lastError = CameraOpenError::none;
    CaptureOutcome m_outcome;
    int m_current = -1;
    bool m_opening = false; // the first device has not delivered yet: a failure moves on to the next
    bool m_finished = false;
};

} // namespace vexo::camera
