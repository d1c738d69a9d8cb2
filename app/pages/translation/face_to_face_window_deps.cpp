/*
 * Fills the dependency struct of the face-to-face page from one window's context. The socket and
 * the page share a clock kept by a small child object of that context, while the RTC bridge
 * belongs to the process. The user id and microphone callbacks read their provider at each call,
 * not when the struct is built. They hold the context as a bare pointer, so they must not be
 * called once it is gone.
 */
#include "pages/translation/face_to_face_window_deps.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "providers/app_providers.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/chat/recorder_voice_capture.h"
#include "services/speech/ding_rtc_bridge.h"
#include "services/speech/method_channel_ding_rtc_bridge.h"

namespace vexo {

namespace {

// The holder class has no Q_OBJECT, so findChild recognises it by this name alone; no other direct
// child of the context may carry it.
const QString kHolderName = QStringLiteral("faceToFaceTranslationHolder");

// The window's clock, kept with the window's context.
class FaceToFaceHolder : public QObject
{
public:
    explicit FaceToFaceHolder(AppContext &context)
        : QObject(&context)
    {
        setObjectName(kHolderName);
    }

    SystemClock clock;
};

// Creates the holder on the first call and finds it again afterwards, so every page of one window
// gets the same clock address.
FaceToFaceHolder &holderOf(AppContext &context)
{
    if (auto *holder = context.findChild<FaceToFaceHolder *>(kHolderName, Qt::FindDirectChildrenOnly))
        return *holder;
    return *new FaceToFaceHolder(context); // owned by the context
}

} // namespace

FaceToFaceTranslationDeps faceToFaceTranslationDeps(AppContext &context)
{
    FaceToFaceHolder &holder = holderOf(context);
    AppContext *window = &context;
    FaceToFaceTranslationDeps deps;
    deps.socket.connectEnvironment = &context.webSockets();
    deps.socket.clock = &holder.clock;
    deps.socket.gatewayBaseUrl = [window] { return window->http().gatewayBase(); };
    deps.socket.currentUserId = [window]() -> std::optional<QString> {
        const std::shared_ptr<AuthService> auth = window->providers().read(authServiceProvider);
        if (!auth || !auth->session() || !auth->session()->isValid())
            return std::nullopt;
        return auth->session()->userId;
    };
    // One engine for the process: the first window that asks for it with engine channels hosts its
    // platform side until it goes.
    DingRtcBridge &bridge = DingRtcBridge::instance();
    // A window without a messenger, or one that comes after the host, skips this and still gets
    // the shared bridge below.
    if (!bridge.hasHost() && context.messenger()) {
        engine::BinaryMessenger *messenger = context.messenger();
        bridge.setPlatformFactory(&context, [messenger] { return std::make_shared<MethodChannelDingRtcBridge>(messenger); });
    }
    deps.rtc = DingRtcBridge::shared();
    // The default applies only while the variable is unset; set but empty, it gives an empty app
    // id.
    deps.rtcAppId = qEnvironmentVariable("VEXO_RTC_APP_ID", QStringLiteral("vexo-desktop"));
    deps.clock = &holder.clock;
    deps.microphoneStatus = [window] {
        return askMicrophonePermission(window->providers().read(desktopPermissionsProvider), &DesktopPermissions::microphoneStatus);
    };
    deps.requestMicrophone = [window] {
        return askMicrophonePermission(window->providers().read(desktopPermissionsProvider), &DesktopPermissions::requestMicrophone);
    };
    deps.openMicrophoneSettings = [window] {
        if (const std::shared_ptr<DesktopPermissions> permissions = window->providers().read(desktopPermissionsProvider))
            (void)permissions->openSystemSettings(DesktopPermissionKind::microphone);
    };
    return deps;
}

} // namespace vexo
