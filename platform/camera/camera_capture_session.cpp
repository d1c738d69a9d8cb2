/*
 * Runs one capture from the first opened device to a single outcome. Frames of the open stream
 * replace m_latest, and a photo, a cancel or running out of devices leads to finish(), which keeps
 * the first outcome and closes the stream. m_opening covers the time from openFirst's success to
 * the first frame, when a failing stream makes way for the next device. openDevice ends that
 * phase, so a device the user picked is not replaced by another.
 */
#include "platform/camera/camera_capture_session.h"

namespace vexo::camera {

QString openFailureCode(CameraOpenError error)
{
    switch (error) {
    case CameraOpenError::accessDenied:
        return kCameraPermissionDeniedCode;
    case CameraOpenError::busy:
        return kCameraInUseCode;
    // A backend that gives no stream but leaves the error at none still gets the general code.
    case CameraOpenError::none:
    case CameraOpenError::unsupportedFormat:
    case CameraOpenError::failed:
        break;
    }
    return kCameraOpenFailedCode;
}

CameraCaptureSession::CameraCaptureSession(CameraBackend &backend, QList<CameraDevice> devices, CaptureOptions options,
                                           QString photoFolder, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_devices(std::move(devices))
    , m_options(options)
    , m_photoFolder(std::move(photoFolder))
{}

CameraCaptureSession::~CameraCaptureSession() = default;

void CameraCaptureSession::closeStream()
{
    // Disconnected first, so that nothing the stream emits while it is destroyed reaches this
    // session.
    if (m_stream)
        m_stream->disconnect(this);
    m_stream.reset();
}

bool CameraCaptureSession::tryOpen(int index)
{
    if (index < 0 || index >= m_devices.size())
        return false;
    // The old stream is released before the new open, so choosing the same device again does not
    // compete with itself. If the open then fails, no stream is left, while m_current and m_latest
    // stay for the caller to settle.
    closeStream();
    CameraOpenResult opened = m_backend.open(m_devices[index]);
    m_lastError = opened.error;
    if (!opened.stream)
        return false;
    m_stream = std::move(opened.stream);
    m_current = index;
    connect(m_stream.get(), &CameraStream::frameReady, this, [this](const CameraFrame &frame) {
        // An empty frame neither blanks the preview nor counts as the first delivery.
        if (frame.isEmpty())
            return;
        m_latest = frame;
        m_opening = false;
        emit frameChanged();
    });
    // Queued because onStreamFailed destroys the stream, which must not happen while the stream is
    // still inside its own emit.
    connect(m_stream.get(), &CameraStream::failed, this, &CameraCaptureSession::onStreamFailed, Qt::QueuedConnection);
    return true;
}

bool CameraCaptureSession::openFirst()
{
    if (m_devices.isEmpty()) {
        finish({CaptureOutcome::Status::failed, {}, kNoCameraText});
        return false;
    }
    for (int i = 0; i < m_devices.size(); ++i) {
        if (tryOpen(i)) {
            m_opening = true;
            return true;
        }
    }
    qWarning("[DesktopCamera] open failed: %s", qPrintable(openFailureCode(m_lastError)));
    finish({CaptureOutcome::Status::failed, {}, openFailureCode(m_lastError)});
    return false;
}

bool CameraCaptureSession::openDevice(int index)
{
    if (m_finished || index < 0 || index >= m_devices.size())
        return false;
    m_opening = false;
    if (tryOpen(index))
        return true;
    // tryOpen sets the index only on success; here it follows the user's choice even though the
    // device did not open.
    m_current = index;
    m_latest = {};
    emit frameChanged();
    return false;
}

void CameraCaptureSession::onStreamFailed(CameraOpenError error)
{
    if (m_finished)
        return;
    m_lastError = error;
    closeStream();
    m_latest = {};
    emit frameChanged();
    if (!m_opening)
        return; // the window stays open on a device that stopped; the user may pick another
    // The device first opened failed before its first frame: the next ones are tried in order.
    for (int i = m_current + 1; i < m_devices.size(); ++i) {
        // m_opening is still set and a success moves m_current on, so the search resumes where it
        // stopped: if device 0 fails, then 1 opens and fails before a frame, 2 is next.
        if (tryOpen(i))
            return;
    }
    finish({CaptureOutcome::Status::failed, {}, openFailureCode(m_lastError)});
}

void CameraCaptureSession::takePhoto()
{
    if (m_finished)
        return;
    if (m_latest.isEmpty()) {
        finish({CaptureOutcome::Status::failed, {}, kCameraNotReadyCode});
        return;
    }
    if (const auto path = writeCapturePhoto(m_photoFolder, m_latest, m_options))
        finish({CaptureOutcome::Status::saved, *path, {}});
    else
        finish({CaptureOutcome::Status::failed, {}, kPhotoWriteFailedText});
}

void CameraCaptureSession::cancel()
{
    // A default outcome has the status cancelled.
    finish({});
}

void CameraCaptureSession::finish(CaptureOutcome outcome)
{
    if (m_finished)
        return;
    // Set before the signal goes out, so a handler that calls cancel() or takePhoto() again
    // returns without a second outcome.
    m_finished = true;
    m_outcome = std::move(outcome);
    closeStream();
    emit finished(m_outcome);
}

} // namespace vexo::camera
