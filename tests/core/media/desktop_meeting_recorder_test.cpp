// The meeting recorder's shapes (dual, system-only, mic-only), its fallbacks and the microphone
// hot switch, against a scripted system-audio plug-in and fake microphones.

#include "tests/support/capture_fakes.h"
#include "services/media/desktop_meeting_recorder.h"
#include "services/media/dual_pcm_stream_mixer.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::engine::MethodCall;
using vexo::engine::MethodResultPtr;
using vexo::engine::StandardValue;
using vexo::test::advance;
using vexo::test::runUntilDone;

namespace {

// Runs a recorder on a fake clock, with a scripted plug-in for system audio and microphones taken
// from world. Tests set holdStart, startError or world before starting, then drive the clock until
// the operation is done.
struct RecorderFixture : test::CaptureChannelFixture
{
    std::shared_ptr<DesktopMeetingRecorder> recorder;
    std::vector<QByteArray> blocks;
    StreamSubscriptionPtr blockSubscription;
    // Replies to startCapture kept back while holdStart is set, so a test can answer them late or
    // not at all.
    std::vector<MethodResultPtr> heldStarts;
    bool holdStart = false;
    std::optional<QString> startError;

    RecorderFixture()
    {
        // The order of the branches matters: holdStart wins over startError, and both touch
        // startCapture alone. Other methods, stopCapture among them, are answered with true.
        plugin.setHandler([this](const MethodCall &call, MethodResultPtr r) {
            if (call.method == QLatin1String("getCaptureBackend"))
                r->success(StandardValue("wasapiLoopback"));
            else if (call.method == QLatin1String("startCapture") && holdStart)
                heldStarts.push_back(r);
            else if (call.method == QLatin1String("startCapture") && startError)
                r->error(*startError, "device busy");
            else
                r->success(StandardValue(true));
        });
        recorder = std::make_shared<DesktopMeetingRecorder>(
            DesktopCaptureEnvironment{&messenger.appSide(), &clock, world.factory()});
        // Subscribed before any start, so blocks from the first moments of a run are collected
        // too.
        blockSubscription = recorder->audioStream().listen({[this](const QByteArray &b) { blocks.push_back(b); }, {}, {}});
    }

    ~RecorderFixture() override
    {
        // The recorder is disposed of first, with the clock running so that the operation can
        // finish; only then are the held replies answered, so none is left open.
        runUntilDone(clock, recorder->dispose());
        for (auto &r : heldStarts)
            r->success(StandardValue(true));
    }

    // Flattens two layers: whether the operation finished at all, and whether it succeeded. An
    // unfinished start fails the expectation and returns the error "not done", so callers can use
    // ok() without unwrapping an empty value.
    Result<Done> start(bool forceMicOnly = false, bool deviceOnly = false, std::optional<AudioInputDevice> mic = {})
    {
        auto result = runUntilDone(clock, recorder->start(forceMicOnly, deviceOnly, mic));
        EXPECT_TRUE(result.has_value());
        return result ? *result : Result<Done>(AudioError::other("not done"));
    }
};

} // namespace

TEST_F(RecorderFixture, DualRunMixesBothSources)
{
    // An entry in world.amplitude is what gives this start a working microphone; a test that
    // leaves the map empty gets system audio alone.
    world.amplitude = {{"", 3000}};
    ASSERT_TRUE(start().ok());
    EXPECT_TRUE(recorder->isRunning());
    EXPECT_TRUE(recorder->micStreamActive());
    EXPECT_FALSE(recorder->micOnlyFallback());
    EXPECT_EQ(recorder->captureBackend(), QStringLiteral("wasapiLoopback"));
    ASSERT_TRUE(recorder->mixer());
    EXPECT_TRUE(recorder->mixer()->micActive());
    EXPECT_TRUE(recorder->mixer()->systemActive());
    ASSERT_TRUE(plugin.sink);
    // Drops whatever was emitted while starting, so the count below covers only the audio pushed
    // here.
    blocks.clear();
    for (int i = 0; i < 10; ++i) {
        plugin.sink->success(StandardValue(test::squareWave(320, 8000)));
        test::advanceWithRealTime(clock, 20);
    }
    // Ten blocks went in, but eight are enough: the rest may still be buffered. Nudging the clock
    // on each try lets the mixer go on emitting while the test waits.
    ASSERT_TRUE(test::waitUntil([&] {
        test::advanceWithRealTime(clock, 5);
        return blocks.size() >= 8;
    }));
    for (const auto &b : blocks)
        EXPECT_EQ(b.size(), 640);
    EXPECT_TRUE(runUntilDone(clock, recorder->stop())->ok());
    // Stopping releases the mixer, so code that reaches for it must check that a run is active.
    EXPECT_FALSE(recorder->mixer());
    EXPECT_EQ(plugin.calls.count(QStringLiteral("stopCapture")), 1);
}

TEST_F(RecorderFixture, NoMicrophoneRecordsSystemAudioAlone)
{
    // No microphone is set up, yet the start succeeds: in an ordinary dual start a missing
    // microphone is tolerated.
    ASSERT_TRUE(start().ok());
    EXPECT_TRUE(recorder->isRunning());
    EXPECT_FALSE(recorder->micStreamActive());
    EXPECT_FALSE(recorder->mixer()->micActive());
}

TEST_F(RecorderFixture, LoopbackThatNeverAnswersFallsBackToMicOnlyAfter8s)
{
    holdStart = true;
    world.amplitude = {{"", 3000}};
    auto op = recorder->start(false, false, std::nullopt);
    // Just short of the 8 s limit, so the start must still be pending. The 3000 ms allowed next
    // carry the clock past 8000 and let the fallback finish.
    advance(clock, 7900);
    EXPECT_FALSE(op.isReady());
    auto result = runUntilDone(clock, op, 3000);
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE(recorder->micOnlyFallback());
    EXPECT_TRUE(recorder->micStreamActive());
    EXPECT_FALSE(recorder->mixer()->systemActive());
    // The loopback answering late is stopped instead of running unheard.
    heldStarts.front()->success(StandardValue(true));
    // The reply has been used, so it is removed to keep the fixture's destructor from answering it
    // a second time.
    heldStarts.clear();
    advance(clock, 50);
    EXPECT_EQ(plugin.calls.count(QStringLiteral("stopCapture")), 1);
}

TEST_F(RecorderFixture, MissingPluginFallsBackToMicOnly)
{
    // A plug-in that isn't there leads to the microphone fallback, unlike one that answers with an
    // error, which fails the start in the next test.
    plugin.removeHandler();
    world.amplitude = {{"", 3000}};
    ASSERT_TRUE(start().ok());
    EXPECT_TRUE(recorder->micOnlyFallback());
    EXPECT_EQ(recorder->captureBackend(), QStringLiteral("none"));
}

TEST_F(RecorderFixture, PluginErrorFailsTheStart)
{
    startError = QStringLiteral("CAPTURE_ERROR");
    world.amplitude = {{"", 3000}};
    const auto result = start();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, AudioError::Kind::SystemAudio);
    EXPECT_FALSE(recorder->isRunning());
    // No microphone was tried although one was available: system audio is started first, and its
    // error ends the start.
    EXPECT_TRUE(world.starts.isEmpty());
}

TEST_F(RecorderFixture, StrictMicrophoneThatFailsFailsTheDualStart)
{
    // The device is demanded strictly, so its failure fails the whole start. The message shows the
    // name without its surrounding blanks, starts holds just "I", so no other microphone was
    // tried, and the system audio already running is stopped again.
    const auto result = start(false, true, AudioInputDevice{"I", " Tom's iPhone "});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, QStringLiteral("指定麦克风启动失败: Tom's iPhone"));
    EXPECT_EQ(world.starts, QStringList{"I"});
    EXPECT_FALSE(recorder->isRunning());
    EXPECT_EQ(plugin.calls.count(QStringLiteral("stopCapture")), 1);
}

TEST_F(RecorderFixture, ForcedMicOnlyWithoutMicrophoneFails)
{
    const auto result = start(true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, QStringLiteral("麦克风采集启动失败"));
    // The plug-in is never asked to capture, so there is no system audio to fall back on and the
    // missing microphone is fatal.
    EXPECT_EQ(plugin.calls.count(QStringLiteral("startCapture")), 0);
}

TEST_F(RecorderFixture, SwitchMicrophoneKeepsSystemAudio)
{
    world.devices = {{"u", "USB Mic"}};
    world.amplitude = {{"", 3000}, {"u", 4000}};
    ASSERT_TRUE(start().ok());
    // Taken after the start, so the check below counts only the recorder made for the switch.
    const int recordersBefore = world.created;
    auto switched = runUntilDone(clock, recorder->switchMicrophone(true, AudioInputDevice{"u", "USB Mic"}));
    ASSERT_TRUE(switched && switched->value());
    EXPECT_EQ(world.created, recordersBefore + 1);
    EXPECT_EQ(recorder->preferredMic()->id, QStringLiteral("u"));
    EXPECT_TRUE(recorder->micStreamActive());
    // Still one after the switch: system audio kept running and was not restarted.
    EXPECT_EQ(plugin.calls.count(QStringLiteral("startCapture")), 1);

    // A strict device that cannot start and has no stand-in: the run goes on with system audio alone.
    switched = runUntilDone(clock, recorder->switchMicrophone(true, AudioInputDevice{"gone", "Gone iPhone Mic"}));
    ASSERT_TRUE(switched);
    // The operation itself completes and reports the lost microphone as false, so a caller has to
    // look at the value as well as at success.
    EXPECT_FALSE(switched->value());
    EXPECT_TRUE(recorder->isRunning());
    EXPECT_FALSE(recorder->micStreamActive());
    EXPECT_FALSE(recorder->mixer()->micActive());
    EXPECT_EQ(plugin.calls.count(QStringLiteral("stopCapture")), 0);
}

TEST_F(RecorderFixture, SwitchThatFallsBackNamesTheDefaultAsInputAndKeepsThePick)
{
    world.devices = {{"r", "Realtek Mic"}, {"u", "USB Mic"}};
    world.defaultId = QStringLiteral("r");
    // Device u opens but delivers silence at amplitude 0, which makes the switch give it up and
    // turn to the default.
    world.amplitude = {{"", 3000}, {"u", 0}};
    ASSERT_TRUE(start().ok());
    // After a start without a chosen device, no input device is named, even though a default
    // exists.
    EXPECT_FALSE(recorder->inputDevice());
    auto switched = runUntilDone(clock, recorder->switchMicrophone(true, AudioInputDevice{"u", "USB Mic"}));
    ASSERT_TRUE(switched && switched->value());
    // Compares only the last two attempts, leaving out those made by the first start: u was tried,
    // then the default.
    EXPECT_EQ(world.starts.mid(world.starts.size() - 2), (QStringList{"u", "default"}));
    ASSERT_TRUE(recorder->inputDevice());
    // The fallback was opened as "default" but is reported under the real id r, taken from
    // world.defaultId.
    EXPECT_EQ(recorder->inputDevice()->id, QStringLiteral("r"));
    // The pick stays what a later start tries first.
    ASSERT_TRUE(recorder->preferredMic());
    EXPECT_EQ(recorder->preferredMic()->id, QStringLiteral("u"));

    // A pick that streams is the input.
    world.amplitude[QStringLiteral("u")] = 4000;
    // The same request as before, now with u at amplitude 4000, so the pick is kept and no
    // fallback is needed.
    switched = runUntilDone(clock, recorder->switchMicrophone(true, AudioInputDevice{"u", "USB Mic"}));
    ASSERT_TRUE(switched && switched->value());
    ASSERT_TRUE(recorder->inputDevice());
    EXPECT_EQ(recorder->inputDevice()->id, QStringLiteral("u"));
}

TEST_F(RecorderFixture, SwitchWhileIdleIsRefused)
{
    auto switched = runUntilDone(clock, recorder->switchMicrophone(false, AudioInputDevice{"u", "USB Mic"}));
    ASSERT_TRUE(switched);
    // With no run active the refusal arrives as a false value from a finished operation, not as an
    // error.
    EXPECT_FALSE(switched->value());
}
