/*
 * Lists cameras, opens one and turns its frames into the program's own frame type. Opening leads
 * from a device id to a chosen capture format to a running stream; a frame the sink delivers then
 * passes through convertVideoFrame and leaves as frameReady, or is dropped when it cannot be
 * converted. The preference list steers only what is asked of the camera, while the conversion
 * goes by the format that really arrives. Problems found before a stream exists come back in the
 * open result, later ones through the failed signal.
 */
#include "platform/media/qt_camera_backend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstring>

namespace vexo::camera {

namespace {

// There are three outcomes: a real format to request, a null format meaning "leave the camera at
// its default", and nullopt for a camera with no usable format. The error is written only in the
// last case.
std::optional<QCameraFormat> chooseFormat(const QCameraDevice &device, CameraOpenError *error)
{
    const QList<QCameraFormat> formats = device.videoFormats();
    if (formats.isEmpty())
        return QCameraFormat(); // the backend tells nothing: its default format
    // The order of the list counts before size: a JPEG format at 640x480 is taken over YUYV at
    // 1920x1080, because the first pixel format with a fitting size ends the search.
    for (const auto pixelFormat : preferredCameraPixelFormats()) {
        std::optional<QCameraFormat> best;
        for (const QCameraFormat &format : formats) {
            const QSize size = format.resolution();
            // The limit holds for each side on its own, so an upright 1080x1920 format is skipped
            // although its area equals that of 1920x1080.
            if (format.pixelFormat() != pixelFormat || size.width() > 1920 || size.height() > 1080)
                continue;
            // Only a strictly larger area replaces the best so far, so among formats of equal area
            // the one the device lists first stays.
            if (!best || size.width() * size.height() > best->resolution().width() * best->resolution().height())
                best = format;
        }
        if (best)
            return best;
    }
    // A camera that delivers nothing we convert could not open; it is no access problem.
    *error = CameraOpenError::unsupportedFormat;
    return std::nullopt;
}

// The session only refers to the camera and the sink and does not own them, so all three are
// members and live as long as the stream.
class QtCameraStream : public CameraStream
{
public:
    QtCameraStream(const QCameraDevice &device, const QCameraFormat &format)
        : m_camera(device)
    {
        // A null format comes from a device that lists no formats; the camera then keeps its own
        // default.
        if (!format.isNull())
            m_camera.setCameraFormat(format);
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
        // The sink and error handlers are connected before the camera starts, so an early frame or
        // error is not lost.
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (const auto converted = convertVideoFrame(frame))
                emit frameReady(*converted);
        });
        connect(&m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
            qWarning("[DesktopCamera] camera error: %s", qPrintable(text));
            emit failed(classifyCameraErrorText(text));
        });
        m_camera.start();
    }

private:
    QCamera m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
};

class QtCameraBackend : public CameraBackend
{
public:
    QList<CameraDevice> enumerate() override
    {
        QList<CameraDevice> devices;
        for (const QCameraDevice &device : QMediaDevices::videoInputs())
            devices.push_back({QString::fromUtf8(device.id()), device.description()});
        return namedCameraDevices(devices);
    }

    CameraOpenResult open(const CameraDevice &device) override
    {
        // The devices are listed afresh here, so a camera unplugged since enumerate() finds no
        // match and ends as failed. The id must go through the same UTF-8 conversion as in
        // enumerate() to compare equal.
        for (const QCameraDevice &candidate : QMediaDevices::videoInputs()) {
            if (QString::fromUtf8(candidate.id()) != device.id)
                continue;
            // A device node the user may not read is an access problem, whatever the backend says later.
            const QFileInfo node(device.id);
            // Only ids that are device paths can be checked this way; an id of another shape goes
            // straight on to the format choice.
            if (device.id.startsWith(QLatin1String("/dev/")) && node.exists() && !node.isReadable())
                return {nullptr, CameraOpenError::accessDenied};
            CameraOpenError error = CameraOpenError::none;
            const auto format = chooseFormat(candidate, &error);
            if (!format)
                return {nullptr, error};
            return {std::make_unique<QtCameraStream>(candidate, *format), CameraOpenError::none};
        }
        return {nullptr, CameraOpenError::failed};
    }
};

} // namespace

const QList<QVideoFrameFormat::PixelFormat> &preferredCameraPixelFormats()
{
    // Static, because callers get a reference that must outlive the call.
    static const QList<QVideoFrameFormat::PixelFormat> formats = {
        QVideoFrameFormat::Format_Jpeg,     QVideoFrameFormat::Format_YUYV,     QVideoFrameFormat::Format_BGRX8888,
        QVideoFrameFormat::Format_BGRA8888, QVideoFrameFormat::Format_NV12,
    };
    return formats;
}

CameraOpenError classifyCameraErrorText(const QString &text)
{
    // The text is lowered once so the word tests ignore case. Busy words are tested first, so a
    // text with both "in use" and "permission" counts as busy.
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("busy")) || lower.contains(QLatin1String("in use")))
        return CameraOpenError::busy;
    if (lower.contains(QLatin1String("permission")) || lower.contains(QLatin1String("access denied"))
        || lower.contains(QLatin1String("not authorized")))
        return CameraOpenError::accessDenied;
    return CameraOpenError::failed;
}

std::optional<CameraFrame> convertVideoFrame(const QVideoFrame &source)
{
    // Mapping needs a frame that is not const; the copy is a light handle that shares the pixel
    // data with the source.
    QVideoFrame frame(source);
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return std::nullopt;
    std::optional<CameraFrame> out;
    const int width = frame.width();
    const int height = frame.height();
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUYV:
        out = convertYuy2(frame.bits(0), frame.mappedBytes(0), width, height, frame.bytesPerLine(0));
        break;
    case QVideoFrameFormat::Format_NV12: {
        // The planes may lie apart; the conversion reads them as one buffer.
        const qsizetype luma = qsizetype(frame.bytesPerLine(0)) * height;
        // Chroma has half as many rows as luma, rounded up: a height of 5 gives 3 rows. At 640x480
        // with 640 bytes per line, luma takes 307200 bytes and chroma 153600.
        const qsizetype chroma = qsizetype(frame.bytesPerLine(1)) * ((height + 1) / 2);
        // The conversion takes a single line length, so both planes must share it. Leaving the
        // switch here keeps the result empty and still reaches the unmap below.
        if (frame.planeCount() < 2 || frame.bytesPerLine(0) != frame.bytesPerLine(1) || frame.mappedBytes(0) < luma
            || frame.mappedBytes(1) < chroma)
            break;
        QByteArray joined(luma + chroma, Qt::Uninitialized);
        std::memcpy(joined.data(), frame.bits(0), size_t(luma));
        std::memcpy(joined.data() + luma, frame.bits(1), size_t(chroma));
        out = convertNv12(reinterpret_cast<const std::uint8_t *>(joined.constData()), joined.size(), width, height,
                          frame.bytesPerLine(0));
        break;
    }
    case QVideoFrameFormat::Format_BGRX8888:
    case QVideoFrameFormat::Format_BGRA8888:
        out = convertRgb32(frame.bits(0), frame.mappedBytes(0), width, height, frame.bytesPerLine(0));
        break;
    case QVideoFrameFormat::Format_Jpeg:
        // A JPEG frame is one compressed block without lines, so the mapped byte count gives its
        // length.
        out = frameFromImage(QImage::fromData(frame.bits(0), int(frame.mappedBytes(0))));
        break;
    default:
        // Decoded by Qt Multimedia into a picture of its own.
        frame.unmap();
        // This case returns early and never reaches the shared unmap below, which is why it unmaps
        // by itself.
        return frameFromImage(source.toImage());
    }
    frame.unmap();
    return out;
}

std::unique_ptr<CameraBackend> makeQtCameraBackend()
{
    return std::make_unique<QtCameraBackend>();
}

} // namespace vexo::camera
