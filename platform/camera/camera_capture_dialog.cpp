/*
 * Puts a window around a CameraCaptureSession that it owns: the buttons and the device box call
 * into the session, and the session's finished signal stops the preview, passes the outcome on and
 * hides the window. The preview is pulled, not pushed: a timer repaints the view, which reads the
 * session's latest frame at each paint. No device is opened here; openFirst must be called on the
 * session once the window exists, or an early finish would go unseen.
 */
#include "platform/camera/camera_capture_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace vexo::camera {

CameraPreviewView::CameraPreviewView(const CameraCaptureSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    // Qt then skips clearing the background, so paintEvent has to cover the whole area in both of
    // its branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const CameraFrame &frame = m_session.latestFrame();
    if (frame.isEmpty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The image borrows the frame's bytes without copying them, so it must not outlive this paint.
    const QImage image(reinterpret_cast<const uchar *>(frame.bytes.constData()), frame.width, frame.height,
                       frame.stride, QImage::Format_RGB32);
    painter.drawImage(rect(), image);
}

CameraCaptureDialog::CameraCaptureDialog(std::unique_ptr<CameraCaptureSession> session,
                                         const CameraCaptureTexts &texts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
    , m_session(std::move(session))
{
    setWindowTitle(texts.title);
    setFixedSize(kWidth, kHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The screen's own offset is added so that a primary screen away from the origin works
        // too. On 1920 x 1080 at 0, 0 the window lands at 600, 260.
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
    // Has to come before the timer is connected, since it creates m_preview, the receiver of the
    // timeouts.
    createControls(texts);

    connect(m_session.get(), &CameraCaptureSession::finished, this, [this](const CaptureOutcome &outcome) {
        m_previewTimer.stop();
        emit captured(outcome);
        hide();
    });
    // About 30 repaints a second, whatever rate the camera delivers at.
    m_previewTimer.setInterval(kPreviewIntervalMs);
    connect(&m_previewTimer, &QTimer::timeout, m_preview, qOverload<>(&QWidget::update));
    m_previewTimer.start();
}

CameraCaptureDialog::~CameraCaptureDialog() = default;

void CameraCaptureDialog::createControls(const CameraCaptureTexts &texts)
{
    auto *topBar = new QWidget(this);
    topBar->setGeometry(0, 0, kWidth, kTopBarHeight);

    m_cancel = new QPushButton(texts.cancel, this);
    m_cancel->setGeometry(20, 16, 88, 32);
    // An auto-default button takes over Enter when it gets the focus; with this off, Enter stays
    // with the capture button.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, m_session.get(), &CameraCaptureSession::cancel);

    m_capture = new QPushButton(texts.capture, this);
    m_capture->setGeometry(612, 16, 88, 32);
    m_capture->setDefault(true);
    connect(m_capture, &QPushButton::clicked, this, [this] {
        // A second press while the photo is written does nothing.
        m_capture->setEnabled(false);
        m_session->takePhoto();
        if (!m_session->isFinished())
            m_capture->setEnabled(true);
    });

    if (m_session->devices().size() >= 2) {
        m_deviceBox = new QComboBox(this);
        m_deviceBox->setGeometry(124, 14, 240, 36);
        for (const CameraDevice &device : m_session->devices())
            m_deviceBox->addItem(device.name);
        // The index is -1 until a device has opened, which would leave the box blank, so the first
        // entry is shown instead.
        m_deviceBox->setCurrentIndex(std::max(0, m_session->currentIndex()));
        // Unlike currentIndexChanged, activated comes only from the user's choice, and also when
        // the same entry is picked again, which reopens that device.
        connect(m_deviceBox, &QComboBox::activated, m_session.get(), &CameraCaptureSession::openDevice);
    }

    m_preview = new CameraPreviewView(*m_session, this);
    m_preview->setGeometry(0, kTopBarHeight, kWidth, kHeight - kTopBarHeight);
}

void CameraCaptureDialog::closeEvent(QCloseEvent *event)
{
    // Does nothing once the session has finished, so closing the window later cannot replace a
    // saved photo's outcome.
    m_session->cancel();
    event->accept();
}

void CameraCaptureDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog; only the cancel and close buttons end it without a photo.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vexo::camera
