// The capture session, its window and the host's camera channel, against scripted cameras and
// the generated test pattern.

#include "generated/l10n.h"
#include "host/desktop_camera_channel.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/media/desktop_camera_service.h"
#include "platform/camera/test_pattern_camera.h"
#include "platform/engine/engine_messenger.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <map>

using namespace vexo;
using namespace vexo::camera;
using engine::StandardValue;

namespace {

// Cameras whose opening and frames each test scripts.
class ScriptedCameraBackend : public CameraBackend
{
public:
    QList<CameraDevice> devices;
    std::map<QString, CameraOpenError> refusals; // device id -> why it does not open
    // Holds each attempt in order, refused ones included, because open() adds the id before it
    // looks for a refusal.
    QList<QString> opened;
    // Does not own the stream; it is null when no stream is open. Tests emit frames and failures
    // through it.
    CameraStream *current = nullptr;

    QList<CameraDevice> enumerate() override { return devices; }
    CameraOpenResult open(const CameraDevice &device) override
    {
        opened << device.id;
        if (const auto it = refusals.find(device.id); it != refusals.end())
            return {nullptr, it->second};
        auto stream = std::make_unique<CameraStream>();
        current = stream.get();
        // The session owns the stream and may destroy it at any time, so its end has to clear
        // current. The comparison matters when a new stream was opened before the old one went:
        // the late destruction must not clear the newer pointer. The old pointer is only compared
        // here, not followed.
        QObject::connect(stream.get(), &QObject::destroyed, [this, raw = stream.get()] {
            if (current == raw)
                current = nullptr;
        });
        return {std::move(stream), CameraOpenError::none};
    }
    void deliver(int width = 640, int height = 480)
    {
        // A fatal failure here leaves deliver() only; the calling test carries on.
        ASSERT_NE(current, nullptr);
        // Four bytes per pixel, so the default frame takes 640 × 480 × 4 = 1,228,800 bytes.
        // Widening the width first keeps the product out of int arithmetic.
        QByteArray bytes(qsizetype(width) * height * 4, char(90));
        emit current->frameReady(
            *convertRgb32(reinterpret_cast<const std::uint8_t *>(bytes.constData()), bytes.size(), width, height));
    }
};

// Tells three states apart: nothing answered yet, answered as not implemented with reply left
// empty, and answered with a decoded envelope.
struct ChannelAnswer
{
    bool answered = false;
    bool notImplemented = false;
    std::optional<engine::MethodReply> reply;
};

engine::MethodResultPtr resultInto(ChannelAnswer &answer)
{
    // Writes through a reference, so the answer has to stay alive until the result has been used.
    // An unimplemented method carries no envelope, so nothing is decoded for it.
    return std::make_shared<engine::MethodResult>([&answer](const QByteArray &reply, bool notImplemented) {
        answer.answered = true;
        answer.notImplemented = notImplemented;
        if (!notImplemented)
            answer.reply = engine::decodeEnvelope(reply);
    });
}

StandardValue options512()
{
    return StandardValue(engine::ValueMap{{StandardValue("maxWidth"), StandardValue(512)},
                                          {StandardValue("maxHeight"), StandardValue(512)},
                                          {StandardValue("imageQuality"), StandardValue(85)}});
}

class CameraSessionFixture : public ::testing::Test
{
protected:
    // Reads the device list at the moment of the call, so a test fills backend.devices first.
    // Nothing is opened until openFirst().
    std::unique_ptr<CameraCaptureSession> session()
    {
        return std::make_unique<CameraCaptureSession>(backend, orderCameraDevices(backend.devices), CaptureOptions{},
                                                      folder.path());
    }

    // The backend and the folder belong to the fixture, so they outlive the sessions and windows
    // that tests keep as locals.
    ScriptedCameraBackend backend;
    QTemporaryDir folder;
};

// The channel over one process's worth of camera sources, with a messenger nobody answers through.
class CameraChannelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sources.backend = backendHolder;
        // Asked through a lambda, so a test can change denied after the channel has been built.
        sources.accessDenied = [this] { return denied; };
        sources.photoFolder = folder.path();
        // Keeps just the latest window. A test with two windows has to copy the pointer before it
        // starts the second capture.
        sources.windowShown = [this](CameraCaptureDialog &window) { shown = &window; };
        channel = std::make_unique<host::DesktopCameraChannel>(messenger.nativeSide(), sources);
    }

    ChannelAnswer call(const char *method, const StandardValue &args = {})
    {
        ChannelAnswer answer;
        channel->handle({QString::fromLatin1(method), args}, resultInto(answer));
        return answer;
    }

    std::shared_ptr<CameraBackend> backendHolder = makeTestPatternCameraBackend();
    host::CameraChannelSources sources;
    engine::EngineMessenger messenger;
    std::unique_ptr<host::DesktopCameraChannel> channel;
    QTemporaryDir folder;
    // Becomes null by itself when the window is destroyed, which is how the tests see that a
    // window has gone.
    QPointer<CameraCaptureDialog> shown;
    bool denied = false;
};

} // namespace

TEST_F(CameraSessionFixture, AFirstCameraThatFailsIsSkippedAndTheOrdinaryOneOpensFirst)
{
    // The infrared camera is listed first but ordered last, so the attempts are "broken", which is
    // refused, then "ok". The infrared one is not tried at all.
    backend.devices = {{"ir", "Integrated IR Camera"}, {"broken", "USB Camera"}, {"ok", "Integrated Camera"}};
    backend.refusals["broken"] = CameraOpenError::failed;
    auto s = session();
    ASSERT_TRUE(s->openFirst());
    EXPECT_EQ(backend.opened, QList<QString>({"broken", "ok"}));
    // The index refers to the ordered list, not to backend.devices. This has to be read before the
    // window below takes the session over.
    EXPECT_EQ(s->devices()[s->currentIndex()].id, QStringLiteral("ok"));

    CameraCaptureDialog window(std::move(s), {"T", "C", "P"});
    ASSERT_NE(window.deviceBox(), nullptr);
    EXPECT_EQ(window.deviceBox()->count(), 3);
    EXPECT_EQ(window.deviceBox()->currentText(), QStringLiteral("Integrated Camera"));
    EXPECT_EQ(window.deviceBox()->itemText(2), QStringLiteral("Integrated IR Camera"));
}

TEST_F(CameraSessionFixture, NoDeviceOpensGivesTheCodeOfTheLastRefusal)
{
    const struct
    {
        CameraOpenError error;
        QString code;
    } cases[] = {
        {CameraOpenError::accessDenied, kCameraPermissionDeniedCode},
        {CameraOpenError::busy, kCameraInUseCode},
        // A camera that delivers no format we convert was not refused: it could not be opened.
        {CameraOpenError::unsupportedFormat, kCameraOpenFailedCode},
        {CameraOpenError::failed, kCameraOpenFailedCode},
    };
    backend.devices = {{"a", "A"}, {"b", "B"}};
    for (const auto &c : cases) {
        // The first camera refuses with a plain failure in each row, so a permission or in-use
        // code can only come from the second one, the last to be tried.
        backend.refusals["a"] = CameraOpenError::failed;
        backend.refusals["b"] = c.error;
        // A session is finished once all cameras have refused, so each row needs a new one.
        auto s = session();
        EXPECT_FALSE(s->openFirst());
        EXPECT_TRUE(s->isFinished());
        EXPECT_EQ(s->outcome().status, CaptureOutcome::Status::failed);
        EXPECT_EQ(s->outcome().failure, c.code);
    }
}

TEST_F(CameraSessionFixture, PhotoBeforeAnyFrameIsNotReady)
{
    backend.devices = {{"a", "A"}};
    auto s = session();
    ASSERT_TRUE(s->openFirst());
    // The scripted camera sends frames only from deliver(), so the session is open here but has
    // nothing to save.
    s->takePhoto();
    EXPECT_EQ(s->outcome().failure, kCameraNotReadyCode);
}

TEST_F(CameraSessionFixture, AFailedSwitchDropsThePreviousCamerasFrame)
{
    backend.devices = {{"a", "A"}, {"b", "B"}};
    backend.refusals["b"] = CameraOpenError::busy;
    auto s = session();
    ASSERT_TRUE(s->openFirst());
    backend.deliver();
    ASSERT_FALSE(s->latestFrame().isEmpty());
    // Index 1 is the camera that reports busy. The switch closes off the first camera's picture
    // even though no new one replaces it.
    EXPECT_FALSE(s->openDevice(1));
    EXPECT_TRUE(s->latestFrame().isEmpty());
    EXPECT_FALSE(s->isFinished()); // the window stays open on a failed switch
    // With the old frame still held, this would save a picture from the camera the user had just
    // switched away from. The empty folder below shows that no file was written.
    s->takePhoto();
    EXPECT_EQ(s->outcome().failure, kCameraNotReadyCode);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(CameraSessionFixture, ADeviceThatStopsBeforeItsFirstFrameHandsOverToTheNext)
{
    backend.devices = {{"a", "A"}, {"b", "B"}};
    auto s = session();
    ASSERT_TRUE(s->openFirst());
    // The device opened but has delivered no frame, so its failure counts like a refusal to open,
    // and the session goes on to the next camera.
    emit backend.current->failed(CameraOpenError::busy);
    // Lets the event loop turn once, so that work queued by the failure can run before the result
    // is checked.
    QTest::qWait(0);
    EXPECT_EQ(backend.opened, QList<QString>({"a", "b"}));
    EXPECT_FALSE(s->isFinished());
    // By now current is the second camera's stream. No device is left after it, so this failure
    // ends the session with the busy code.
    emit backend.current->failed(CameraOpenError::busy);
    QTest::qWait(0);
    EXPECT_TRUE(s->isFinished());
    EXPECT_EQ(s->outcome().failure, kCameraInUseCode);
}

TEST_F(CameraSessionFixture, PhotoIsTheLatestFrameScaledAndTakenOnce)
{
    backend.devices = {{"a", "A"}};
    CaptureOptions options;
    options.maxWidth = 100;
    // Built by hand because session() passes default options, and this test needs a width limit.
    auto s = std::make_unique<CameraCaptureSession>(backend, backend.devices, options, folder.path());
    ASSERT_TRUE(s->openFirst());
    backend.deliver(640, 480);
    CameraCaptureDialog window(std::move(s), {"T", "C", "P"});
    EXPECT_EQ(window.deviceBox(), nullptr); // one camera: no device box
    QSignalSpy captured(&window, &CameraCaptureDialog::captured);
    window.captureButton()->click();
    // The second click comes before the event loop runs again and must not produce another signal
    // or another file.
    window.captureButton()->click();
    ASSERT_EQ(captured.size(), 1);
    const auto outcome = captured.first().first().value<CaptureOutcome>();
    ASSERT_EQ(outcome.status, CaptureOutcome::Status::saved);
    // Limiting the width to 100 scales the height by the same factor: 480 × 100 / 640 = 75.
    EXPECT_EQ(QImageReader(outcome.path).size(), QSize(100, 75));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(CameraSessionFixture, EscapeKeepsTheWindowAndCloseCancels)
{
    backend.devices = {{"a", "A"}};
    auto s = session();
    ASSERT_TRUE(s->openFirst());
    CameraCaptureDialog window(std::move(s), {"T", "C", "P"});
    window.show();
    QSignalSpy captured(&window, &CameraCaptureDialog::captured);
    // Qt's dialogs close on Escape by default, so staying open is behaviour the window has to keep
    // up on purpose.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(captured.isEmpty());
    // Closing reports an outcome as well, so whoever asked for the photo gets an answer and is not
    // left waiting.
    window.close();
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first().first().value<CaptureOutcome>().status, CaptureOutcome::Status::cancelled);
}

TEST(CameraCaptureReply, OutcomesBecomeTheChannelsAnswers)
{
    // An outcome with nothing set answers as a success with a null value, not as an error.
    // Failures split in two: a known code is kept and given the host's message for it, while a
    // failure that is itself a text goes out under the general code with that text as the message.
    const struct
    {
        CaptureOutcome outcome;
        bool success;
        StandardValue value;
        QString code, message;
    } cases[] = {
        {{CaptureOutcome::Status::saved, "/tmp/p.jpg", {}}, true, StandardValue("/tmp/p.jpg"), {}, {}},
        {{}, true, StandardValue(), {}, {}},
        {{CaptureOutcome::Status::failed, {}, kCameraNotReadyCode}, false, {}, kCameraNotReadyCode, "摄像头尚未就绪"},
        {{CaptureOutcome::Status::failed, {}, kCameraOpenFailedCode}, false, {}, kCameraOpenFailedCode, "无法打开摄像头"},
        {{CaptureOutcome::Status::failed, {}, kPhotoWriteFailedText}, false, {}, kCameraFailedCode, kPhotoWriteFailedText},
        {{CaptureOutcome::Status::failed, {}, kNoCameraText}, false, {}, kCameraFailedCode, kNoCameraText},
    };
    for (const auto &c : cases) {
        ChannelAnswer answer;
        host::answerCaptureOutcome(c.outcome, *resultInto(answer));
        ASSERT_TRUE(answer.reply) << c.outcome.failure.toStdString();
        EXPECT_EQ(answer.reply->success, c.success);
        if (c.success) {
            EXPECT_EQ(answer.reply->value, c.value);
        } else {
            EXPECT_EQ(answer.reply->error.code, c.code);
            EXPECT_EQ(answer.reply->error.message, c.message);
            EXPECT_TRUE(answer.reply->error.details.isNull());
        }
    }
}

// The whole path: channel, window and the generated camera, driven offscreen.
TEST_F(CameraChannelFixture, CaptureWithTheTestPatternGivesAJpegWithinTheBounds)
{
    EXPECT_EQ(call("isAvailable").reply->value, StandardValue(true));
    ChannelAnswer capture = call("capture", options512());
    ASSERT_TRUE(shown);
    EXPECT_FALSE(capture.answered);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("拍摄"));
    EXPECT_EQ(shown->captureButton()->text(), QStringLiteral("拍摄"));
    EXPECT_EQ(shown->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(shown->size(), QSize(720, 560));
    // A photo taken before the first frame fails as not ready, so the click has to wait for the
    // camera.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shown->session().latestFrame().isEmpty(); }, 3000));
    QTest::mouseClick(shown->captureButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&capture] { return capture.answered; }, 3000));
    ASSERT_TRUE(capture.reply && capture.reply->success);
    const QString path = *capture.reply->value.asString();
    EXPECT_TRUE(path.startsWith(folder.path()));
    QImageReader photo(path);
    EXPECT_EQ(photo.format(), QByteArray("jpeg"));
    // The pattern is 16:9, so the width reaches its limit first and the height follows: 512 × 9 /
    // 16 = 288.
    EXPECT_EQ(photo.size(), QSize(512, 288));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown.isNull(); }, 3000)); // the window is gone
}

TEST_F(CameraChannelFixture, ASecondCaptureOpensASecondWindowAndTheFirstIsAnsweredAfterIt)
{
    // Which window the user closes first; either way the later capture is answered first.
    for (const bool firstClosedFirst : {true, false}) {
        SCOPED_TRACE(firstClosedFirst ? "the first window closed first" : "the second window closed first");
        QStringList answered;
        // Each result adds its name to the list when it is answered, so the list shows the order
        // of the answers and not just that they came.
        const auto recording = [&answered](const char *name, ChannelAnswer &answer) {
            return std::make_shared<engine::MethodResult>([&answered, &answer, name](const QByteArray &reply, bool) {
                answered << QString::fromLatin1(name);
                answer.answered = true;
                answer.reply = engine::decodeEnvelope(reply);
            });
        };
        ChannelAnswer first;
        channel->handle({QStringLiteral("capture"), {}}, recording("first", first));
        // A copy, because the next capture makes shown point to the second window.
        const QPointer<CameraCaptureDialog> firstWindow = shown;
        ASSERT_TRUE(firstWindow);
        engine::EngineMessenger otherMessenger;
        // Built from the same sources as the fixture's channel, so the order checked below has to
        // hold across two channels, not just within one.
        host::DesktopCameraChannel otherEngine(otherMessenger.nativeSide(), sources); // another window's channel
        ChannelAnswer second;
        otherEngine.handle({QStringLiteral("capture"), {}}, recording("second", second));
        const QPointer<CameraCaptureDialog> secondWindow = shown;
        ASSERT_TRUE(secondWindow);
        ASSERT_NE(secondWindow, firstWindow);
        EXPECT_TRUE(secondWindow->isVisible());
        EXPECT_FALSE(first.answered || second.answered);

        if (firstClosedFirst) {
            firstWindow->cancelButton()->click();
            // The first window has gone, but the capture opened after it still runs.
            EXPECT_TRUE(answered.isEmpty());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !secondWindow->session().latestFrame().isEmpty(); }, 3000));
            QTest::mouseClick(secondWindow->captureButton(), Qt::LeftButton);
            // The first answer is the last to come, so waiting for it covers both. It still
            // carries the null of its own cancelled window, not the photo from the second.
            ASSERT_TRUE(QTest::qWaitFor([&] { return first.answered; }, 3000));
            ASSERT_TRUE(second.reply && second.reply->success);
            EXPECT_TRUE(second.reply->value.asString());
            ASSERT_TRUE(first.reply && first.reply->success);
            EXPECT_TRUE(first.reply->value.isNull());
        } else {
            secondWindow->cancelButton()->click();
            // The later capture does not wait for the earlier one: cancelling it is answered at
            // once, while the first window stays open and can still take its photo.
            EXPECT_EQ(answered, QStringList{QStringLiteral("second")});
            ASSERT_TRUE(QTest::qWaitFor([&] { return !firstWindow->session().latestFrame().isEmpty(); }, 3000));
            QTest::mouseClick(firstWindow->captureButton(), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return first.answered; }, 3000));
            ASSERT_TRUE(first.reply && first.reply->success);
            EXPECT_TRUE(first.reply->value.asString());
        }
        EXPECT_EQ(answered, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
        // Windows are deleted from the event loop, so this waits until both are gone before the
        // open count is checked and the next round starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return firstWindow.isNull() && secondWindow.isNull(); }, 3000));
        EXPECT_EQ(sources.windows->openCount(), 0);
    }
    // With every window gone, a capture opens one again.
    ChannelAnswer third = call("capture");
    EXPECT_FALSE(third.answered);
    ASSERT_TRUE(shown);
    // Closing counts as cancelling, and the answer is there before close() returns.
    shown->close();
    EXPECT_TRUE(third.answered);
}

TEST_F(CameraChannelFixture, AWindowThatGoesWithoutAnswerDoesNotHoldTheCaptureBeforeIt)
{
    ChannelAnswer first = call("capture");
    const QPointer<CameraCaptureDialog> firstWindow = shown;
    ASSERT_TRUE(firstWindow);
    ChannelAnswer second = call("capture");
    ASSERT_TRUE(shown && shown != firstWindow);
    // The first capture's result is settled here, but its answer is held back while the later
    // window is open.
    firstWindow->cancelButton()->click();
    EXPECT_FALSE(first.answered);
    // The later window is torn down without an outcome (its process window went, say).
    delete shown.data();
    // The destroyed window's capture is answered with null, and that releases the answer held for
    // the first one, both without a turn of the event loop.
    ASSERT_TRUE(second.answered);
    EXPECT_TRUE(second.reply->value.isNull());
    ASSERT_TRUE(first.answered);
    EXPECT_TRUE(first.reply->value.isNull());
}

TEST_F(CameraChannelFixture, RefusalsAndMissingCamerasAnswerWithoutAWindow)
{
    denied = true;
    ChannelAnswer refused = call("capture");
    ASSERT_TRUE(refused.reply);
    EXPECT_EQ(refused.reply->error.code, kCameraPermissionDeniedCode);
    EXPECT_EQ(refused.reply->error.message, QStringLiteral("未获得摄像头权限"));
    EXPECT_TRUE(shown.isNull());

    // Has to be reset, since a denied permission would otherwise hide the missing camera.
    denied = false;
    auto none = std::make_shared<ScriptedCameraBackend>();
    // A scripted backend with no devices. A second channel is built after the swap, since the
    // fixture's channel was made with the test pattern.
    sources.backend = none;
    engine::EngineMessenger otherMessenger;
    host::DesktopCameraChannel empty(otherMessenger.nativeSide(), sources);
    ChannelAnswer available;
    empty.handle({QStringLiteral("isAvailable"), {}}, resultInto(available));
    EXPECT_EQ(available.reply->value, StandardValue(false));
    ChannelAnswer unavailable;
    empty.handle({QStringLiteral("capture"), {}}, resultInto(unavailable));
    EXPECT_EQ(unavailable.reply->error.code, kCameraUnavailableCode);
    EXPECT_EQ(unavailable.reply->error.message, QStringLiteral("未检测到可用的摄像头"));
    EXPECT_TRUE(shown.isNull());

    // An unknown method is reported as not implemented, which is a different answer from an error
    // envelope.
    EXPECT_TRUE(call("takePicture").notImplemented);
}

// The app's service of an English window asks the host: the window it opens reads English.
TEST_F(CameraChannelFixture, AnEnglishWindowsCaptureShowsEnglishTexts)
{
    MessageFacility english;
    S::load(english, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    DesktopCameraService::Options options;
    // The service works from the app's side of the messenger whose native side the fixture's
    // channel uses, so the request crosses the channel as it does in the app.
    options.messenger = &messenger.appSide();
    // Passed as a pointer, so the texts are declared before the service and outlive it.
    options.texts = &english;
    DesktopCameraService camera(std::move(options));

    std::optional<DesktopCameraCaptureResult> result;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable until the task has finished. A temporary would be gone at the first
    // suspension.
    auto capturing = [&]() -> QCoro::Task<> {
        QCoro::Task<DesktopCameraCaptureResult> asking = camera.capturePhoto();
        result = co_await asking;
    };
    auto task = capturing();
    // The request travels through the messenger, so the window may appear only after the event
    // loop has run.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shown.isNull(); }, 3000));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Take a Photo"));
    EXPECT_EQ(shown->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(shown->captureButton()->text(), QStringLiteral("Capture"));
    // For looking at, not for comparing: only when VEXO_CAMERA_SHOTS names a folder.
    if (const QString shots = qEnvironmentVariable("VEXO_CAMERA_SHOTS"); !shots.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !shown->session().latestFrame().isEmpty(); }, 3000));
        shown->repaint();
        EXPECT_TRUE(shown->grab().save(QDir(shots).filePath(QStringLiteral("camera_capture_en_US.png"))));
    }
    QTest::mouseClick(shown->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 3000));
    // A cancelled capture is neither a failure nor a photo: no error and no path.
    EXPECT_FALSE(result->failed());
    EXPECT_FALSE(result->path.has_value());
}

TEST(CameraCaptureTexts, TheCallersTextsWhereGivenElseTheHostsOwn)
{
    const StandardValue none;
    const CameraCaptureTexts fixed = host::captureTextsOf(none);
    EXPECT_EQ(fixed.title, QStringLiteral("拍摄"));
    EXPECT_EQ(fixed.cancel, QStringLiteral("取消"));
    EXPECT_EQ(fixed.capture, QStringLiteral("拍摄"));

    // Each text is decided separately: the title is taken over, while the blank and the number
    // fall back to the host's own words without affecting it.
    const StandardValue mixed(engine::ValueMap{{StandardValue("title"), StandardValue("Foto")},
                                               {StandardValue("cancelLabel"), StandardValue("  ")},
                                               {StandardValue("captureLabel"), StandardValue(std::int32_t(3))}});
    const CameraCaptureTexts chosen = host::captureTextsOf(mixed);
    EXPECT_EQ(chosen.title, QStringLiteral("Foto"));
    EXPECT_EQ(chosen.cancel, QStringLiteral("取消")) << "a blank text is none";
    EXPECT_EQ(chosen.capture, QStringLiteral("拍摄")) << "a number is no text";
}
