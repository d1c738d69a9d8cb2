// The app's end of the camera channel against a scripted host.

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/media/desktop_camera_service.h"
#include "tests/support/capture_fakes.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace vexo;
using engine::MethodCall;
using engine::MethodResultPtr;
using engine::StandardValue;

namespace {

// Joins a service on the app side of an in-memory messenger to a fake host on the native side. A
// test scripts the host's answer first, then builds a service and waits for its call.
struct CameraServiceFixture : ::testing::Test
{
    DesktopCameraService service()
    {
        DesktopCameraService::Options options;
        options.messenger = &messenger.appSide();
        // Stands in for the system's permission query. It reads systemStatus when called, so a
        // test can change the status after the service exists, and it counts the calls.
        options.cameraStatus = [this]() -> QCoro::Task<DesktopPermissionTccStatus> {
            ++statusAsked;
            co_return systemStatus;
        };
        return DesktopCameraService(std::move(options));
    }
    void answerError(const char *code, const char *message)
    {
        // Captures the bare pointers, so the code and message must outlive the handler; the
        // callers pass string literals. Calling this again replaces the answer for later requests.
        host.setHandler([code, message](const MethodCall &, MethodResultPtr r) { r->error(code, message); });
    }

    engine::EngineMessenger messenger;
    // Declared after the messenger because it is constructed from the messenger's native side.
    test::FakeNativeChannel host{messenger.nativeSide(), DesktopCameraService::kChannelName};
    DesktopPermissionTccStatus systemStatus = DesktopPermissionTccStatus::granted;
    int statusAsked = 0;
    MessageFacility texts;
};

} // namespace

TEST_F(CameraServiceFixture, CaptureAsksForABoundedPhotoAndGivesItsPath)
{
    // Filled by the handler through a reference, and read only once the capture has been waited
    // for.
    StandardValue arguments;
    host.setHandler([&arguments](const MethodCall &call, MethodResultPtr r) {
        arguments = call.arguments;
        r->success(StandardValue("/tmp/vexo_camera_1.jpg"));
    });
    auto camera = service();
    const DesktopCameraCaptureResult result = QCoro::waitFor(camera.capturePhoto());
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(result.path, std::optional<QString>(QStringLiteral("/tmp/vexo_camera_1.jpg")));
    // The lookups below dereference what find returns, so the test must stop here if the arguments
    // aren't a map.
    ASSERT_TRUE(arguments.isMap());
    EXPECT_EQ(*arguments.find(QStringLiteral("maxWidth")), StandardValue(512));
    EXPECT_EQ(*arguments.find(QStringLiteral("maxHeight")), StandardValue(512));
    EXPECT_EQ(*arguments.find(QStringLiteral("imageQuality")), StandardValue(85));
}

TEST_F(CameraServiceFixture, AClosedWindowIsNoFailure)
{
    // Success without a value is how the host reports that the user closed the window: the result
    // has neither a path nor an error.
    host.setHandler([](const MethodCall &, MethodResultPtr r) { r->success(); });
    auto camera = service();
    const DesktopCameraCaptureResult result = QCoro::waitFor(camera.capturePhoto());
    EXPECT_FALSE(result.failed());
    EXPECT_FALSE(result.path.has_value());
}

TEST_F(CameraServiceFixture, HostCodesBecomeKindsWithTheirTexts)
{
    // Each row pairs a host code with the kind, the message and the user's text it must produce.
    // The host's own message is kept for the error, as with "x" for CAMERA_IN_USE, while the
    // user's text follows the kind. An unknown code such as SOMETHING_NEW counts as a general
    // failure. For CAMERA_PERMISSION_DENIED the system status decides: denied and restricted give
    // the permanent kind, notDetermined the plain one.
    const struct
    {
        const char *code;
        const char *message;
        DesktopPermissionTccStatus system;
        DesktopCameraFailure kind;
        QString expectedMessage;
        QString userText;
    } cases[] = {
        {"CAMERA_UNAVAILABLE", "未检测到可用的摄像头", DesktopPermissionTccStatus::granted,
         DesktopCameraFailure::unavailable, "未检测到可用的摄像头", "请连接摄像头"},
        {"CAMERA_IN_USE", "x", DesktopPermissionTccStatus::granted, DesktopCameraFailure::inUse, "x",
         "摄像头正被其他应用占用，请关闭后重试"},
        {"CAMERA_NOT_READY", "摄像头尚未就绪", DesktopPermissionTccStatus::granted, DesktopCameraFailure::failed,
         "摄像头尚未就绪", "无法打开摄像头，请确认设备正常且未被其他应用占用后重试"},
        {"CAMERA_OPEN_FAILED", "", DesktopPermissionTccStatus::granted, DesktopCameraFailure::failed,
         "拍摄失败，请重试", "无法打开摄像头，请确认设备正常且未被其他应用占用后重试"},
        {"CAMERA_FAILED", "拍摄失败：照片编码错误", DesktopPermissionTccStatus::granted, DesktopCameraFailure::failed,
         "拍摄失败：照片编码错误", "无法打开摄像头，请确认设备正常且未被其他应用占用后重试"},
        {"SOMETHING_NEW", "m", DesktopPermissionTccStatus::granted, DesktopCameraFailure::failed, "m",
         "无法打开摄像头，请确认设备正常且未被其他应用占用后重试"},
        {"CAMERA_PERMISSION_DENIED", "未获得摄像头权限", DesktopPermissionTccStatus::denied,
         DesktopCameraFailure::permissionPermanentlyDenied, "未获得摄像头权限", "需要摄像头权限"},
        {"CAMERA_PERMISSION_DENIED", "未获得摄像头权限", DesktopPermissionTccStatus::restricted,
         DesktopCameraFailure::permissionPermanentlyDenied, "未获得摄像头权限", "需要摄像头权限"},
        {"CAMERA_PERMISSION_DENIED", "未获得摄像头权限", DesktopPermissionTccStatus::notDetermined,
         DesktopCameraFailure::permissionDenied, "未获得摄像头权限", "未获得摄像头权限，请允许访问后重试"},
    };
    for (const auto &c : cases) {
        answerError(c.code, c.message);
        // Set before the capture, since the service asks for the status while it handles the
        // refusal.
        systemStatus = c.system;
        auto camera = service();
        const DesktopCameraCaptureResult result = QCoro::waitFor(camera.capturePhoto());
        // The checks below dereference the error, so a row that unexpectedly succeeds has to end
        // the test here.
        ASSERT_TRUE(result.failed()) << c.code;
        EXPECT_EQ(result.error->kind, c.kind) << c.code;
        EXPECT_EQ(result.error->message, c.expectedMessage) << c.code;
        EXPECT_EQ(result.error->localizedMessage(texts.current()), c.userText) << c.code;
    }
}

TEST_F(CameraServiceFixture, TheSystemStatusIsAskedOnlyForARefusal)
{
    answerError("CAMERA_IN_USE", "busy");
    // One service handles both answers, so the counter runs on: 0 after the busy camera, then 1
    // after the refusal.
    auto camera = service();
    QCoro::waitFor(camera.capturePhoto());
    EXPECT_EQ(statusAsked, 0);
    answerError("CAMERA_PERMISSION_DENIED", "no");
    QCoro::waitFor(camera.capturePhoto());
    EXPECT_EQ(statusAsked, 1);
}

TEST_F(CameraServiceFixture, AHostWithoutTheChannelIsUnsupported)
{
    // With no handler on the channel, the availability query resolves to false rather than
    // failing, and a capture reports its own kind with a hint to use the album.
    host.removeHandler();
    auto camera = service();
    EXPECT_FALSE(QCoro::waitFor(camera.isAvailable()));
    const DesktopCameraCaptureResult result = QCoro::waitFor(camera.capturePhoto());
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.error->kind, DesktopCameraFailure::unsupported);
    EXPECT_EQ(result.error->toString(),
              QStringLiteral("DesktopCameraException(DesktopCameraFailure.unsupported): 当前系统暂不支持拍摄，请改用从相册选择"));
    EXPECT_EQ(result.error->localizedMessage(texts.current()), QStringLiteral("当前系统暂不支持拍摄，请改用从相册选择"));
}

TEST_F(CameraServiceFixture, AvailabilityIsFalseUnlessTheHostSaysTrue)
{
    // Only a boolean true counts. The text "true", a missing value and an error reply all read as
    // unavailable, so a caller needs no error handling of its own.
    const struct
    {
        const char *name;
        std::function<void(MethodResultPtr)> answer;
        bool available;
    } cases[] = {
        {"true", [](MethodResultPtr r) { r->success(StandardValue(true)); }, true},
        {"false", [](MethodResultPtr r) { r->success(StandardValue(false)); }, false},
        {"null", [](MethodResultPtr r) { r->success(); }, false},
        {"text", [](MethodResultPtr r) { r->success(StandardValue("true")); }, false},
        {"error", [](MethodResultPtr r) { r->error("X", "y"); }, false},
    };
    for (const auto &c : cases) {
        // Capturing the row by reference is sound because the handler is replaced on the next pass
        // and each query finishes within its own.
        host.setHandler([&c](const MethodCall &, MethodResultPtr r) { c.answer(std::move(r)); });
        auto camera = service();
        EXPECT_EQ(QCoro::waitFor(camera.isAvailable()), c.available) << c.name;
    }
}

TEST_F(CameraServiceFixture, TheCaptureWindowIsTitledInTheWindowsLanguage)
{
    const struct
    {
        const char *language;
        const char *country;
        QString title, cancel, capture;
    } cases[] = {
        {"en", "US", QStringLiteral("Take a Photo"), QStringLiteral("Cancel"), QStringLiteral("Capture")},
        {"zh", "CN", QStringLiteral("拍摄"), QStringLiteral("取消"), QStringLiteral("拍摄")},
        {"ja", "JP", QStringLiteral("写真を撮影"), QStringLiteral("キャンセル"), QStringLiteral("撮影")},
    };
    for (const auto &c : cases) {
        MessageFacility window;
        // Loads the language into this window's own facility, not the fixture's, so the titles
        // show which facility the service reads.
        S::load(window, InterfaceLocale::fromSubtags(QString::fromLatin1(c.language), QString::fromLatin1(c.country)));
        StandardValue arguments;
        host.setHandler([&arguments](const MethodCall &call, MethodResultPtr r) {
            arguments = call.arguments;
            // Answering as a closed window is enough, because this test looks only at the
            // arguments sent.
            r->success();
        });
        // Built by hand rather than with service(), which leaves texts unset. No status callback
        // is needed, as the host never refuses here.
        DesktopCameraService::Options options;
        options.messenger = &messenger.appSide();
        options.texts = &window;
        DesktopCameraService camera(std::move(options));
        QCoro::waitFor(camera.capturePhoto());
        ASSERT_TRUE(arguments.isMap()) << c.language;
        EXPECT_EQ(*arguments.find(QStringLiteral("title")), StandardValue(c.title)) << c.language;
        EXPECT_EQ(*arguments.find(QStringLiteral("cancelLabel")), StandardValue(c.cancel)) << c.language;
        EXPECT_EQ(*arguments.find(QStringLiteral("captureLabel")), StandardValue(c.capture)) << c.language;
        // The size bound goes out along with the translated labels, whatever the language.
        EXPECT_EQ(*arguments.find(QStringLiteral("maxWidth")), StandardValue(512)) << c.language;
    }
}
