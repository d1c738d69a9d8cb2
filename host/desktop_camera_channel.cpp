/*
 * Serves the camera method channel: a capture call passes an access check and a device check, then
 * a session opens a camera, and only then does a window appear. Failures before the window are
 * answered on the spot; later outcomes go through the shared list of open windows, which holds
 * each reply until its turn. The window's connections hold the list and the backend by shared
 * pointer, so a window can still answer after the channel object is gone.
 */
#include "host/desktop_camera_channel.h"

#include "host/desktop_permissions_channel.h"

#include <QDir>

namespace vexo::host {

namespace {

// For a caller that sends no texts of its own. The error messages stay fixed whatever the caller
// sends: the app maps the codes to texts of its window's language.
const camera::CameraCaptureTexts kHostCaptureTexts{QStringLiteral("拍摄"), QStringLiteral("取消"), QStringLiteral("拍摄")};

// A missing key, a value that is not a string and a string of nothing but spaces all take the
// fallback. Trimming serves the test alone: accepted text keeps its outer spaces.
QString captureTextOr(const engine::StandardValue &arguments, const char *key, const QString &fallback)
{
    const engine::StandardValue *value = arguments.find(QString::fromLatin1(key));
    const QString *text = value ? value->asString() : nullptr;
    return text && !text->trimmed().isEmpty() ? *text : fallback;
}

// Codes that pass here are sent as they are with a fixed message; anything else goes out as free
// text under the general failure code. A code added here needs its text in cameraErrorMessage too,
// or its message is empty.
bool isKnownCode(const QString &text)
{
    return text == camera::kCameraUnavailableCode || text == camera::kCameraPermissionDeniedCode
           || text == camera::kCameraInUseCode || text == camera::kCameraOpenFailedCode
           || text == camera::kCameraNotReadyCode;
}

} // namespace

camera::CameraCaptureTexts captureTextsOf(const engine::StandardValue &arguments)
{
    return {captureTextOr(arguments, "title", kHostCaptureTexts.title),
            captureTextOr(arguments, "cancelLabel", kHostCaptureTexts.cancel),
            captureTextOr(arguments, "captureLabel", kHostCaptureTexts.capture)};
}

QString cameraErrorMessage(const QString &code)
{
    if (code == camera::kCameraUnavailableCode)
        return QStringLiteral("未检测到可用的摄像头");
    if (code == camera::kCameraPermissionDeniedCode)
        return QStringLiteral("未获得摄像头权限");
    if (code == camera::kCameraInUseCode)
        return QStringLiteral("摄像头正被其他应用占用");
    if (code == camera::kCameraOpenFailedCode)
        return QStringLiteral("无法打开摄像头");
    if (code == camera::kCameraNotReadyCode)
        return QStringLiteral("摄像头尚未就绪");
    return {};
}

void answerCaptureOutcome(const camera::CaptureOutcome &outcome, engine::MethodResult &result)
{
    using Status = camera::CaptureOutcome::Status;
    switch (outcome.status) {
    case Status::saved:
        result.success(engine::StandardValue(outcome.path));
        return;
    case Status::cancelled:
        result.success();
        return;
    case Status::failed:
        break;
    }
    if (isKnownCode(outcome.failure))
        result.error(outcome.failure, cameraErrorMessage(outcome.failure));
    else
        result.error(camera::kCameraFailedCode, outcome.failure);
}

CameraChannelSources systemCameraSources()
{
    CameraChannelSources sources;
    sources.backend = camera::makeSystemCameraBackend(qEnvironmentVariableIntValue("VEXO_CAMERA_TEST_PATTERN") == 1);
    const PermissionSources permissions = systemPermissionSources();
    // Only a definite false refuses. With no device node and no consent entry both answers are
    // unknown, the combination is null, and the capture goes on to the device check.
    sources.accessDenied = [permissions] {
        const engine::StandardValue answer =
            combinePermissionAnswers(permissions.cameraDevice(), queryConsentStoreStatus(permissions, QStringLiteral("webcam")));
        return answer.asBool() && !*answer.asBool();
    };
    return sources;
}

DesktopCameraChannel::DesktopCameraChannel(engine::BinaryMessenger &messenger, CameraChannelSources sources)
    : m_sources(std::move(sources))
    , m_channel(messenger, QString::fromLatin1(kDesktopCameraChannel))
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResultPtr result) { handle(call, result); });
}

DesktopCameraChannel::~DesktopCameraChannel() = default;

// Example: windows A and B open in that order and A closes first. A's outcome is stored, but B at
// the end has none, so nothing is answered; when B closes, the loop answers B and then A.
void CameraCaptureWindows::finish(const camera::CameraCaptureDialog *window, const camera::CaptureOutcome &outcome)
{
    for (Open &entry : open) {
        // A stored outcome is final, so the second call, made when a settled window is destroyed,
        // cannot turn a saved photo into a cancel.
        if (entry.outcome)
            continue;
        // By the time a widget emits destroyed its guarded pointers are already null, so that call
        // matches through the empty-pointer branch and not by address.
        if (entry.window == window)
            entry.outcome = outcome;
        else if (!entry.window)
            entry.outcome = camera::CaptureOutcome{}; // gone without a word: a cancel
    }
    // Answered in turn from the newest: a capture whose later one still runs waits for it.
    while (!open.empty() && open.back().outcome) {
        Open last = std::move(open.back());
        open.pop_back();
        answerCaptureOutcome(*last.outcome, *last.result);
    }
}

int CameraCaptureWindows::openCount() const
{
    int count = 0;
    for (const Open &entry : open)
        count += entry.window && !entry.outcome;
    return count;
}

void DesktopCameraChannel::handle(const engine::MethodCall &call, const engine::MethodResultPtr &result)
{
    if (call.method == QLatin1String("isAvailable")) {
        // Infrared cameras count; no access check and no window.
        result->success(engine::StandardValue(m_sources.backend && !m_sources.backend->enumerate().isEmpty()));
        return;
    }
    if (call.method == QLatin1String("capture")) {
        capture(call.arguments, result);
        return;
    }
    result->notImplemented();
}

void DesktopCameraChannel::capture(const engine::StandardValue &arguments, const engine::MethodResultPtr &result)
{
    const camera::CaptureOptions options = camera::parseCaptureOptions(arguments);
    auto fail = [&result](const QString &code) { answerCaptureOutcome({camera::CaptureOutcome::Status::failed, {}, code}, *result); };
    // Refusal is tested before the devices are listed, so a refused user gets the permission code
    // even when no camera is present.
    if (m_sources.accessDenied && m_sources.accessDenied()) {
        fail(camera::kCameraPermissionDeniedCode);
        return;
    }
    const QList<camera::CameraDevice> devices =
        m_sources.backend ? camera::orderCameraDevices(m_sources.backend->enumerate()) : QList<camera::CameraDevice>{};
    if (devices.isEmpty()) {
        fail(camera::kCameraUnavailableCode);
        return;
    }
    const QString folder = m_sources.photoFolder.isEmpty() ? QDir::tempPath() : m_sources.photoFolder;
    auto session = std::make_unique<camera::CameraCaptureSession>(*m_sources.backend, devices, options, folder);
    // The camera is opened before any window exists, so a failure is answered at once with the
    // session's own outcome.
    if (!session->openFirst()) {
        answerCaptureOutcome(session->outcome(), *result);
        return;
    }
    // The window owns the session; it deletes itself once it has answered, and the backend
    // outlives it through the connection's copy of the shared pointer.
    auto *window = new camera::CameraCaptureDialog(std::move(session), captureTextsOf(arguments)); // owned by itself, see below
    // Listed before the signals are connected and the window is shown, so an outcome that comes at
    // once finds its entry.
    m_sources.windows->open.push_back({window, result, std::nullopt});
    QObject::connect(window, &camera::CameraCaptureDialog::captured, window,
                     [windows = m_sources.windows, window, backend = m_sources.backend](const camera::CaptureOutcome &outcome) {
                         windows->finish(window, outcome);
                         window->deleteLater();
                     });
    // Covers a window destroyed without reporting. Its address is only compared, not dereferenced,
    // as the object is already being torn down.
    QObject::connect(window, &QObject::destroyed,
                     [windows = m_sources.windows, window] { windows->finish(window, camera::CaptureOutcome{}); });
    window->show();
    window->raise();
    window->activateWindow();
    if (m_sources.windowShown)
        m_sources.windowShown(*window);
}

} // namespace vexo::host
