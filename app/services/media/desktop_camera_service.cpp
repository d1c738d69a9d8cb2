/*
 * Takes photos and checks for a camera through a host method channel, turning the channel's
 * callbacks into awaitable answers. Each request goes through one helper that yields success,
 * error or missing channel, and the service maps these to a path, a failure kind or false. A
 * refused camera leads to a further question about the system's permission status, which decides
 * whether the refusal counts as permanent. The service lives in a holder object parented to the
 * window's context, which is how later lookups find it again.
 */
#include "services/media/desktop_camera_service.h"

#include "app/app_context.h"
#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "generated/l10n.h"
#include "platform/engine/method_channel.h"

#include <QDebug>


#include <memory>

namespace vexo {

namespace {

// One answer of a host method call.
struct CameraChannelAnswer
{
    // Missing is the default, so the not-implemented callback and the null-messenger path need not
    // fill in anything.
    enum class Kind { success, error, missing } kind = Kind::missing;
    engine::StandardValue value;
    engine::MethodError error;
};

// The parameters are taken by value because they must live in the coroutine frame while the host's
// answer is awaited.
QCoro::Task<CameraChannelAnswer> callCameraChannel(engine::BinaryMessenger *messenger, QString method,
                                                   engine::StandardValue arguments)
{
    if (!messenger)
        co_return CameraChannelAnswer{};
    struct Pending
    {
        CameraChannelAnswer answer;
        OneShotSignal done;
    };
    // Shared with the three callbacks, so an answer that arrives after this coroutine is gone
    // still writes to live memory.
    auto pending = std::make_shared<Pending>();
    engine::MethodChannel channel(*messenger, DesktopCameraService::kChannelName);
    channel.invokeMethod(method, arguments,
                         {[pending](const engine::StandardValue &value) {
                              pending->answer = {CameraChannelAnswer::Kind::success, value, {}};
                              pending->done.fire();
                          },
                          [pending](const engine::MethodError &error) {
                              pending->answer = {CameraChannelAnswer::Kind::error, {}, error};
                              pending->done.fire();
                          },
                          [pending] { pending->done.fire(); }});
    // The answer may already have come inside invokeMethod(). Waiting for a signal that has
    // already fired would not resume, so the flag is tested first.
    if (!pending->done.done())
        co_await nextSignal(&pending->done, &OneShotSignal::fired);
    co_return pending->answer;
}

// For "capture" this gives "MissingPluginException(No implementation found for method capture on
// channel vexo.desktop/camera)".
QString missingChannelText(const QString &method)
{
    return QStringLiteral("MissingPluginException(No implementation found for method ") + method
           + QStringLiteral(" on channel ") + DesktopCameraService::kChannelName + QLatin1Char(')');
}

// Keeps the window's service with the window's context.
class DesktopCameraServiceHolder : public QObject
{
public:
    DesktopCameraServiceHolder(AppContext &context, DesktopCameraService::Options options)
        : QObject(&context)
        , service(std::move(options))
    {
        // This name is the key of() searches for. The class has no Q_OBJECT, so findChild() cannot
        // tell it from other QObjects by type, and no other direct child of the context may use
        // the same name.
        setObjectName(QStringLiteral("vexoDesktopCamera"));
    }
    DesktopCameraService service;
};

} // namespace

QString desktopCameraFailureName(DesktopCameraFailure kind)
{
    switch (kind) {
    case DesktopCameraFailure::unsupported:
        return QStringLiteral("unsupported");
    case DesktopCameraFailure::unavailable:
        return QStringLiteral("unavailable");
    case DesktopCameraFailure::permissionDenied:
        return QStringLiteral("permissionDenied");
    case DesktopCameraFailure::permissionPermanentlyDenied:
        return QStringLiteral("permissionPermanentlyDenied");
    case DesktopCameraFailure::failed:
        return QStringLiteral("failed");
    case DesktopCameraFailure::inUse:
        return QStringLiteral("inUse");
    }
    // Reached for a value outside the enumerators; the switch has no default, so a compiler can
    // warn when a new kind is not handled.
    return QStringLiteral("failed");
}

QString DesktopCameraException::toString() const
{
    return QStringLiteral("DesktopCameraException(DesktopCameraFailure.") + desktopCameraFailureName(kind)
           + QStringLiteral("): ") + message;
}

// The text depends on the kind alone; the message field, which may hold the host's own wording, is
// not shown through here.
QString DesktopCameraException::localizedMessage(const S &s) const
{
    switch (kind) {
    case DesktopCameraFailure::unsupported:
        return s.cameraUnsupported();
    case DesktopCameraFailure::unavailable:
        return s.cameraConnectRequired();
    case DesktopCameraFailure::permissionDenied:
        return s.cameraPermissionDeniedBrief();
    case DesktopCameraFailure::permissionPermanentlyDenied:
        return s.cameraPermissionTitle();
    case DesktopCameraFailure::failed:
        return s.cameraOpenFailed();
    case DesktopCameraFailure::inUse:
        return s.cameraInUse();
    }
    return s.cameraOpenFailed();
}

// Codes are compared exactly, and an unknown or empty one becomes failed. The unsupported kind
// does not come from here: capturePhoto() sets it when the channel is missing.
DesktopCameraFailure desktopCameraFailureForCode(const QString &code, DesktopPermissionTccStatus status)
{
    if (code == QLatin1String("CAMERA_UNAVAILABLE"))
        return DesktopCameraFailure::unavailable;
    if (code == QLatin1String("CAMERA_IN_USE"))
        return DesktopCameraFailure::inUse;
    if (code == QLatin1String("CAMERA_PERMISSION_DENIED")) {
        // CAMERA_PERMISSION_DENIED with status restricted gives permissionPermanentlyDenied; with
        // notDetermined it gives permissionDenied. The status has no effect on other codes.
        const bool permanent =
            status == DesktopPermissionTccStatus::denied || status == DesktopPermissionTccStatus::restricted;
        return permanent ? DesktopCameraFailure::permissionPermanentlyDenied : DesktopCameraFailure::permissionDenied;
    }
    return DesktopCameraFailure::failed;
}

DesktopCameraService::DesktopCameraService(Options options)
    : m_options(std::move(options))
{}

DesktopCameraService &DesktopCameraService::of(AppContext &context)
{
    if (auto *holder = context.findChild<DesktopCameraServiceHolder *>(QStringLiteral("vexoDesktopCamera"),
                                                                       Qt::FindDirectChildrenOnly))
        return holder->service;
    Options options;
    options.messenger = context.messenger();
    options.texts = &context.messages();
    // The captured messenger is used before the first co_await, because a lambda's captures live
    // in the closure and not in the coroutine frame.
    options.cameraStatus = [messenger = context.messenger()]() -> QCoro::Task<DesktopPermissionTccStatus> {
        DesktopPermissions::Options permissionOptions;
        permissionOptions.messenger = messenger;
        auto permissions = std::make_shared<DesktopPermissions>(std::move(permissionOptions));
        auto status = std::make_shared<DesktopPermissionTccStatus>(DesktopPermissionTccStatus::notDetermined);
        OneShotSignal done;
        // The callback also holds permissions, which keeps that object alive for as long as the
        // request keeps its callback.
        permissions->getTccStatus(DesktopPermissionKind::camera, [status, &done, permissions](DesktopPermissionTccStatus s) {
            *status = s;
            done.fire();
        });
        // Like callCameraChannel(), this allows for a status delivered before getTccStatus()
        // returns.
        if (!done.done())
            co_await nextSignal(&done, &OneShotSignal::fired);
        co_return *status;
    };
    auto *holder = new DesktopCameraServiceHolder(context, std::move(options)); // owned by the context
    return holder->service;
}

QCoro::Task<bool> DesktopCameraService::isAvailable()
{
    const CameraChannelAnswer answer =
        co_await callCameraChannel(m_options.messenger, QStringLiteral("isAvailable"), {});
    switch (answer.kind) {
    case CameraChannelAnswer::Kind::success:
        // An answer that is not a bool has no bool pointer and counts as no camera.
        co_return answer.value.asBool() && *answer.value.asBool();
    case CameraChannelAnswer::Kind::missing:
        qWarning().noquote() << QStringLiteral("DesktopCamera channel missing (rebuild native runner): ")
                                    + missingChannelText(QStringLiteral("isAvailable")) + QLatin1Char('\n');
        co_return false;
    case CameraChannelAnswer::Kind::error:
        qWarning().noquote() << QStringLiteral("DesktopCamera isAvailable failed: PlatformException(")
                                    + answer.error.code + QStringLiteral(", ") + answer.error.message
                                    + QStringLiteral(")\n");
        co_return false;
    }
    co_return false;
}

QCoro::Task<DesktopCameraCaptureResult> DesktopCameraService::capturePhoto()
{
    qInfo("[DesktopCamera] capture start");
    engine::ValueMap options{
        {engine::StandardValue("maxWidth"), engine::StandardValue(std::int32_t(kMaxSide))},
        {engine::StandardValue("maxHeight"), engine::StandardValue(std::int32_t(kMaxSide))},
        {engine::StandardValue("imageQuality"), engine::StandardValue(std::int32_t(kImageQuality))},
    };
    // Without a catalogue the three text keys are left out of the call rather than sent empty.
    if (m_options.texts) {
        const S s = S::of(*m_options.texts);
        options.emplace(engine::StandardValue("title"), engine::StandardValue(s.cameraCaptureWindowTitle()));
        options.emplace(engine::StandardValue("cancelLabel"), engine::StandardValue(s.commonCancel()));
        options.emplace(engine::StandardValue("captureLabel"), engine::StandardValue(s.cameraCaptureShutter()));
    }
    const engine::StandardValue arguments(std::move(options));
    const CameraChannelAnswer answer =
        co_await callCameraChannel(m_options.messenger, QStringLiteral("capture"), arguments);
    DesktopCameraCaptureResult result;
    switch (answer.kind) {
    case CameraChannelAnswer::Kind::success: {
        const QString *path = answer.value.asString();
        // Only a non-empty string counts as a photo; any other successful answer is treated as a
        // cancel and sets no error.
        if (path && !path->isEmpty()) {
            qInfo().noquote() << QStringLiteral("[DesktopCamera] capture ok path=") + *path;
            result.path = *path;
        } else {
            qInfo("[DesktopCamera] capture cancelled");
            // A cancel takes two forms: an empty string is passed on as a set but empty path,
            // while a non-string answer leaves path unset. A set path alone therefore does not
            // prove that there is a photo.
            if (path)
                result.path = *path;
        }
        co_return result;
    }
    case CameraChannelAnswer::Kind::missing: {
        qWarning().noquote() << QStringLiteral("DesktopCamera channel missing (rebuild native runner): ")
                                    + missingChannelText(QStringLiteral("capture")) + QLatin1Char('\n');
        // A host without the channel is reported as unsupported, with a fixed message, since there
        // is no host error to quote.
        result.error = DesktopCameraException{DesktopCameraFailure::unsupported,
                                              QStringLiteral("当前系统暂不支持拍摄，请改用从相册选择")};
        co_return result;
    }
    case CameraChannelAnswer::Kind::error:
        break;
    }
    // A reference into answer, which lives in the coroutine frame, so it stays valid across the
    // co_await below.
    const QString &code = answer.error.code;
    qWarning().noquote() << QStringLiteral("[DesktopCamera] capture failed code=") + code
                                + QStringLiteral(" message=") + answer.error.message;
    // This starting value makes a refusal non-permanent when no status function was supplied.
    DesktopPermissionTccStatus status = DesktopPermissionTccStatus::notDetermined;
    // The status is asked for this one code because desktopCameraFailureForCode() ignores it for
    // the others.
    if (code == QLatin1String("CAMERA_PERMISSION_DENIED") && m_options.cameraStatus)
        status = co_await m_options.cameraStatus();
    // The host's message wins; the fixed retry text stands in when the host sent none.
    const QString message = answer.error.message.isEmpty() ? QStringLiteral("拍摄失败，请重试") : answer.error.message;
    result.error = DesktopCameraException{desktopCameraFailureForCode(code, status), message};
    co_return result;
}

} // namespace vexo
