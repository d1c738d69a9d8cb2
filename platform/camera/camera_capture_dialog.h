#pragma once

#include "platform/camera/camera_capture_session.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QPushButton;

namespace vexo::camera {

// The host's texts of the window (the same whatever the app's language).
struct CameraCaptureTexts
{
    QString title;
    QString cancel;
    QString capture;
};

// The preview area: the latest frame stretched over the whole area, black without one.
class CameraPreviewView : public QWidget
{
public:
    explicit CameraPreviewView(const CameraCaptureSession &session, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const CameraCaptureSession &m_session;
};

// The capture window "拍摄": 720 x 560, a top bar with cancel, the device box (two or more
// devices) and the capture button, and the live preview below. Stays on top; the close button
// cancels, Escape does nothing. Emits `captured` once when the session ends, then closes.
class CameraCaptureDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 560;
    static constexpr int kTopBarHeight = 64;
    static constexpr int kPreviewIntervalMs = 33;

    CameraCaptureDialog(std::unique_ptr<CameraCaptureSession> session, const CameraCaptureTexts &texts,
                        QWidget *parent = nullptr);
    ~CameraCaptureDialog() override;

    [[nodiscard]] CameraCaptureSession &session() { return *m_session; }
    [[nodiscard]] QPushButton *captureButton() const { return m_capture; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QComboBox *deviceBox() const { return m_deviceBox; }

signals:
    void captured(const vexo::camera::CaptureOutcome &outcome);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls(const CameraCaptureTexts &texts);

    std::unique_ptr<CameraCaptureSession> m_session;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_capture = nullptr;
    QComboBox *m_deviceBox = nullptr;
    CameraPreviewView *m_preview = nullptr;
    QTimer m_previewTimer;
};

} // namespace vexo::camera
