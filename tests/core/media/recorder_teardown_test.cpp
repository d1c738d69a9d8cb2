// Closing a window while its recorder runs, starts or stops: the service is torn down with the
// context, its captures stop at once, and steps still pending end without touching the window's
// channels after they are gone (run under AddressSanitizer to see a use after free).

#include "tests/support/capture_fakes.h"
#include "app/app_context.h"
#include "common/preference_store.h"
#include "services/media/audio_recorder_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::engine::MethodCall;
using vexo::engine::MethodResultPtr;
using vexo::engine::StandardValue;
using vexo::test::advance;
using vexo::test::drainEvents;

namespace {

enum class Moment
{
    // Recording on the host's shared capture; the app asked to stop and the host holds the answer.
    sharedStopPending,
    // Starting: the host holds the default input id.
    sharedStartPending,
    // Recording from the recorder stream (the host has no channel).
    recorderStreamRunning,
    // A meeting start waits for the system-audio plug-in to register.
    desktopWaitingForPlugin,
    // A meeting recording; the app asked to stop and the plug-in holds the answer.
    desktopStopPending,
};

struct Case
{
    const char *name;
    Moment moment;
};

class RecorderTeardown : public ::testing::TestWithParam<Case>
{
protected:
    RecorderTeardown()
    {
        world.devices = {{"mic-1", "Mic One"}};
        world.amplitude = {{"", 2000}, {"mic-1", 2000}};
        AppContext::Options options;
        options.prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
        options.gatewaySettings = GatewaySettings{};
        options.messenger = &messenger->appSide();
        context = std::make_unique<AppContext>(std::move(options));

        AudioRecorderService::Environment environment;
        environment.messenger = &messenger->appSide();
        environment.clock = clock;
        environment.recorders = world.factory();
        std::shared_ptr<AudioRecorderService> attached = AudioRecorderService::attach(*context, std::move(environment));
        service = attached;
        attached->onAudioFrame = [this](const QString &, int) {
            if (closed)
                ++framesAfterClose;
        };
    }

    ~RecorderTeardown() override
    {
        // Answers the native side still held go nowhere now.
        held.clear();
    }

    void serveHost()
    {
        host->setHandler([this](const MethodCall &call, MethodResultPtr r) {
            nativeCalls.append(call.method);
            if (holds.contains(call.method))
                held.push_back(r);
            else if (call.method == QLatin1String("getDefaultInputDeviceId"))
                r->success(StandardValue("mic-1"));
            else if (call.method == QLatin1String("readSharedPcmCapture"))
                r->success(StandardValue(test::squareWave(800, 3000)));
            else
                r->success(StandardValue(true));
        });
    }

    void servePlugin()
    {
        plugin->setHandler([this](const MethodCall &call, MethodResultPtr r) {
            nativeCalls.append(call.method);
            if (holds.contains(call.method))
                held.push_back(r);
            else if (call.method == QLatin1String("getCaptureBackend"))
                r->success(StandardValue("wasapiLoopback"));
            else
                r->success(StandardValue(true));
        });
    }

    AudioRecorderService &recorder() { return *service.lock(); }

    void startAndRun(bool includeSystemAudio)
    {
        std::optional<Result<bool>> started = test::runUntilDone(*clock, recorder().startStreamRecording(includeSystemAudio));
        ASSERT_TRUE(started && started->ok() && started->value());
        advance(*clock, 200);
    }

    // The window goes: its context first, then the engine with its channels.
    void closeWindow()
    {
        context.reset();
        closed = true;
        callsBeforeEngineGone = nativeCalls.size();
        plugin.reset();
        host.reset();
        messenger.reset();
    }

    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<engine::EngineMessenger> messenger = std::make_unique<engine::EngineMessenger>();
    std::unique_ptr<test::FakeNativeChannel> host = std::make_unique<test::FakeNativeChannel>(
        messenger->nativeSide(), QStringLiteral("vexo.desktop/audio_input"));
    std::unique_ptr<test::FakeSystemAudioPlugin> plugin
        = std::make_unique<test::FakeSystemAudioPlugin>(messenger->nativeSide());
    test::FakeMicWorld world{clock.get()};
    std::unique_ptr<AppContext> context;
    std::weak_ptr<AudioRecorderService> service;
    QStringList holds;
    std::vector<MethodResultPtr> held;
    QStringList nativeCalls;
    qsizetype callsBeforeEngineGone = 0;
    bool closed = false;
    int framesAfterClose = 0;
};

} // namespace

TEST_P(RecorderTeardown, ClosingTheWindowStopsEverythingAndLeavesNothingWaiting)
{
    std::optional<AudioTask<bool>> pendingStart;
    std::optional<AudioTask<Done>> pendingStop;
    switch (GetParam().moment) {
    case Moment::sharedStopPending:
        serveHost();
        startAndRun(false);
        ASSERT_TRUE(recorder().usingSharedCapture());
        holds = {QStringLiteral("stopSharedPcmCapture")};
        pendingStop = recorder().stopRecording();
        advance(*clock, 50);
        ASSERT_FALSE(pendingStop->isReady());
        break;
    case Moment::sharedStartPending:
        holds = {QStringLiteral("getDefaultInputDeviceId")};
        serveHost();
        pendingStart = recorder().startStreamRecording();
        advance(*clock, 100);
        ASSERT_FALSE(pendingStart->isReady());
        break;
    case Moment::recorderStreamRunning:
        startAndRun(false);
        ASSERT_TRUE(recorder().usingPluginRecorder());
        ASSERT_EQ(world.activeStreams, 1);
        break;
    case Moment::desktopWaitingForPlugin:
        serveHost();
        pendingStart = recorder().startStreamRecording(true);
        advance(*clock, 120);
        ASSERT_FALSE(pendingStart->isReady());
        break;
    case Moment::desktopStopPending:
        serveHost();
        servePlugin();
        startAndRun(true);
        ASSERT_TRUE(recorder().usingDesktopDual());
        ASSERT_TRUE(plugin->sink);
        holds = {QStringLiteral("stopCapture")};
        pendingStop = recorder().stopRecording();
        advance(*clock, 50);
        ASSERT_FALSE(pendingStop->isReady());
        break;
    }

    closeWindow();
    // Captures stop with the window, not when some step gets round to it.
    EXPECT_EQ(world.activeStreams, 0);
    {
        std::shared_ptr<AudioRecorderService> alive = service.lock();
        if (alive) {
            EXPECT_TRUE(alive->isShutDown());
            EXPECT_EQ(alive->state(), AudioRecorderState::idle);
        }
    }
    held.clear();

    // Every bound and retry runs out; none may touch the gone channels (AddressSanitizer) and none
    // may wait for an answer that cannot come.
    advance(*clock, 40000, 50);
    EXPECT_EQ(framesAfterClose, 0);
    EXPECT_EQ(world.activeStreams, 0);
    if (pendingStart) {
        ASSERT_TRUE(pendingStart->isReady());
        const std::optional<Result<bool>> result = test::runUntilDone(*clock, *pendingStart, 0);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok() && result->value());
    }
    if (pendingStop) {
        EXPECT_TRUE(pendingStop->isReady());
    }
    EXPECT_TRUE(service.expired()) << "a step still holds the service after its window closed";
}

INSTANTIATE_TEST_SUITE_P(Moments, RecorderTeardown,
                         ::testing::Values(Case{"SharedStopPending", Moment::sharedStopPending},
                                           Case{"SharedStartPending", Moment::sharedStartPending},
                                           Case{"RecorderStreamRunning", Moment::recorderStreamRunning},
                                           Case{"DesktopWaitingForPlugin", Moment::desktopWaitingForPlugin},
                                           Case{"DesktopStopPending", Moment::desktopStopPending}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST_F(RecorderTeardown, NoStartAfterTheWindowClosed)
{
    std::shared_ptr<AudioRecorderService> kept = service.lock();
    closeWindow();
    std::optional<Result<bool>> started = test::runUntilDone(*clock, kept->startStreamRecording());
    ASSERT_TRUE(started);
    EXPECT_FALSE(started->ok() && started->value());
    EXPECT_EQ(world.created, 0);
}
