// The recorder service's back-end choice, lifecycle marks, bounds, settle times and device
// changes, on a manual clock with a scripted host channel, fake microphones and a fake desktop
// recorder.

#include "tests/support/capture_fakes.h"
#include "services/media/audio_recorder_service.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::engine::MethodCall;
using vexo::engine::MethodResultPtr;
using vexo::engine::StandardValue;
using vexo::test::advance;
using vexo::test::runUntilDone;

namespace {

// A desktop recorder whose outcomes the test sets.
class FakeDesktopRecorder final : public DesktopAudioRecorder
{
public:
    // Settings and counters live outside the recorder because each dual run may build a new one.
    // All of them hold a reference to the same script, so counts such as `starts` add up across
    // runs.
    struct Script
    {
        std::optional<AudioError> startError;
        bool hangStart = false;
        bool micOnlyFallback = false;
        bool switchOk = true;
        // stop() waits for the test to answer it.
        bool holdStop = false;
        // One completion per held stop, kept here so that a test can answer an old recorder after
        // a newer one has already started.
        std::vector<Completion<Done>> heldStops;
        // What the recorder still mixes out while it stops.
        QByteArray stopTail;
        int starts = 0;
        int stops = 0;
        int switches = 0;
        bool lastForceMicOnly = false;
        bool lastDeviceOnly = false;
        std::optional<AudioInputDevice> lastPreferred;
        // Points into the recorder built last. Tests push PCM through it, so they check it for
        // null first.
        PcmStream *lastStream = nullptr;
    };

    explicit FakeDesktopRecorder(Script &script)
        : m_script(script)
    {
        m_script.lastStream = &m_stream;
    }
    ~FakeDesktopRecorder() override
    {
        // An abandoned recorder can be destroyed after its successor was built. Without the
        // comparison it would then wipe the pointer to the successor's stream.
        if (m_script.lastStream == &m_stream)
            m_script.lastStream = nullptr;
    }

    AudioTask<Done> start(bool forceMicOnly, bool deviceOnly, std::optional<AudioInputDevice> preferredMic, int) override
    {
        ++m_script.starts;
        m_script.lastForceMicOnly = forceMicOnly;
        m_script.lastDeviceOnly = deviceOnly;
        m_script.lastPreferred = preferredMic;
        // The completion is dropped unanswered, so the task stays pending and the start can end
        // only through the service's own time bound.
        if (m_script.hangStart)
            return Completion<Done>().task();
        if (m_script.startError)
            return completed<Done>(*m_script.startError);
        // Set just on a successful start. A forced microphone-only run and a fallback the recorder
        // chose itself look the same to the service afterwards.
        m_micOnly = m_script.micOnlyFallback || forceMicOnly;
        return completed<Done>(Done{});
    }
    AudioTask<Done> stop() override
    {
        ++m_script.stops;
        // The tail goes out before the stop is answered, even when the answer is held, so the
        // service has to be listening still at this point to receive it.
        if (!m_script.stopTail.isEmpty())
            m_stream.add(m_script.stopTail);
        if (m_script.holdStop) {
            m_script.heldStops.emplace_back();
            return m_script.heldStops.back().task();
        }
        return completed<Done>(Done{});
    }
    AudioTask<Done> dispose() override
    {
        // Closing the stream ends whoever still listens to it, as a recorder that goes away would.
        m_stream.close();
        return completed<Done>(Done{});
    }
    AudioTask<bool> switchMicrophone(bool, AudioInputDevice) override
    {
        ++m_script.switches;
        // A failed switch is reported as the value false, not as an error. The service is then
        // expected to restart the run on a new recorder.
        return completed<bool>(m_script.switchOk);
    }
    // Returns a copy, which has to share its listeners with `m_stream`: the service listens on the
    // copy while tests add chunks through `lastStream`.
    PcmStream audioStream() const override { return m_stream; }
    QString captureBackend() const override { return QStringLiteral("wasapiLoopback"); }
    bool micOnlyFallback() const override { return m_micOnly; }
    bool micStreamActive() const override { return true; }
    std::optional<AudioInputDevice> preferredMic() const override { return m_script.lastPreferred; }

private:
    Script &m_script;
    PcmStream m_stream;
    bool m_micOnly = false;
};

// Wires one service to the scripted host channel, the fake microphones and the fake desktop
// recorder, all on one manual clock. Until `hostDelivers` installs a handler the host channel has
// none, so a microphone run goes to the recorder stream.
struct ServiceFixture : test::CaptureChannelFixture
{
    // Declared before `service`: members are destroyed in reverse order, so the script outlives
    // the service and the recorders it still owns.
    FakeDesktopRecorder::Script desktop;
    std::shared_ptr<AudioRecorderService> service;
    std::vector<QString> frames;
    std::vector<int> volumes;
    // Bytes the fake host answers per read; none = the host holds no channel.
    std::optional<int> hostReadBytes;
    int hostStops = 0;

    ServiceFixture()
    {
        AudioRecorderService::Environment environment;
        environment.messenger = &messenger.appSide();
        environment.clock = sharedClock;
        environment.recorders = world.factory();
        // A fresh recorder per call, as the service may start a new one while an older one has yet
        // to answer its stop.
        environment.desktopRecorders = [this] { return std::make_shared<FakeDesktopRecorder>(desktop); };
        service = std::make_shared<AudioRecorderService>(std::move(environment));
        // Both lists grow in the same call, so `volumes[i]` belongs to `frames[i]`.
        service->onAudioFrame = [this](const QString &frame, int volume) {
            frames.push_back(frame);
            volumes.push_back(volume);
        };
        // mic-1 is listed first but mic-2 is scripted louder, so a test that expects mic-1 also
        // shows that loudness does not decide the choice.
        world.devices = {{"mic-1", "Mic One"}, {"mic-2", "Mic Two"}};
        world.amplitude = {{"", 2000}, {"mic-1", 2000}, {"mic-2", 2500}};
    }

    // Ends any run still going while the fixture's members exist. Stopping an idle service is
    // harmless, so tests may also stop by themselves.
    ~ServiceFixture() override { runUntilDone(clock, service->stopRecording()); }

    void hostDelivers(int bytesPerRead)
    {
        // Read anew at each host call. With 0 the host accepts the start but answers each read
        // with an empty block, which is how a silent host is played.
        hostReadBytes = bytesPerRead;
        // `squareWave` counts 16-bit samples, hence the halving: 640 bytes are 320 samples, or 20
        // ms at 16 kHz mono.
        host.setHandler([this](const MethodCall &call, MethodResultPtr r) {
            if (call.method == QLatin1String("getDefaultInputDeviceId"))
                r->success(StandardValue("mic-1"));
            else if (call.method == QLatin1String("readSharedPcmCapture"))
                r->success(StandardValue(test::squareWave(*hostReadBytes / 2, 3000)));
            else if (call.method == QLatin1String("stopSharedPcmCapture"))
                ++hostStops, r->success(StandardValue(true));
            else
                r->success(StandardValue(true));
        });
    }

    // Folds three failures into false: no answer in time, an error, and a refusal. Tests that care
    // which one it was read `lastStartFailure` afterwards.
    bool start(bool includeSystemAudio = false, bool forceMicOnly = false)
    {
        auto result = runUntilDone(clock, service->startStreamRecording(includeSystemAudio, forceMicOnly));
        return result && result->ok() && result->value();
    }
};

} // namespace

TEST_F(ServiceFixture, SharedHostCaptureComesFirstAndIsCutIntoFrames)
{
    hostDelivers(640);
    ASSERT_TRUE(start());
    EXPECT_TRUE(service->usingSharedCapture());
    EXPECT_FALSE(service->usingPluginRecorder());
    EXPECT_EQ(service->state(), AudioRecorderState::recording);
    // The host capture is enough by itself, so no microphone recorder may have been opened beside
    // it.
    EXPECT_TRUE(world.starts.isEmpty());
    // With 640 bytes every 20 ms, 16 reads fill a frame of 10,240 bytes. A frame thus takes 320
    // ms, and 700 ms leaves room for two plus the start-up.
    advance(clock, 700);
    ASSERT_GE(frames.size(), 2u);
    // Frames travel as Base64 text, so the size is checked after decoding: 5,120 samples of two
    // bytes.
    EXPECT_EQ(QByteArray::fromBase64(frames.front().toLatin1()).size(), 10240);
    EXPECT_EQ(service->emittedFrameCount(), qint64(frames.size()));
    EXPECT_GT(volumes.front(), 0);
    runUntilDone(clock, service->stopRecording());
    EXPECT_EQ(service->state(), AudioRecorderState::idle);
    EXPECT_GE(hostStops, 1);
}

TEST_F(ServiceFixture, WithoutHostChannelTheRecorderStreamServes)
{
    ASSERT_TRUE(start());
    EXPECT_FALSE(service->usingSharedCapture());
    EXPECT_TRUE(service->usingPluginRecorder());
    // With no host to name a default device, the first listed microphone is opened by its id.
    ASSERT_EQ(world.starts, QStringList{"mic-1"});
    EXPECT_EQ(service->currentInputDevice()->id, QStringLiteral("mic-1"));
    advance(clock, 700);
    EXPECT_GE(frames.size(), 2u);
}

TEST_F(ServiceFixture, HostWithoutPcmWithin600msFallsBack)
{
    hostDelivers(0);
    // Not run to its end yet, so that the state just before the fallback can be looked at.
    auto op = service->startStreamRecording();
    // Still inside the 600 ms the host has to deliver its first PCM, so the recorder must not have
    // been touched.
    advance(clock, 550);
    EXPECT_TRUE(world.starts.isEmpty());
    auto result = runUntilDone(clock, op);
    ASSERT_TRUE(result->value());
    EXPECT_TRUE(service->usingPluginRecorder());
    // The silent host capture has to be closed when it is given up, or it would stay open beside
    // the recorder.
    EXPECT_GE(hostStops, 1);
}

TEST_F(ServiceFixture, SystemAudioChoosesDesktopDual)
{
    // The host could serve this run as well; asking for system audio must still choose the desktop
    // recorder.
    hostDelivers(640);
    ASSERT_TRUE(start(true));
    EXPECT_TRUE(service->usingDesktopDual());
    EXPECT_EQ(desktop.starts, 1);
    EXPECT_FALSE(service->isDesktopSystemAudioUnavailable());
    EXPECT_TRUE(service->supportsMeetingSystemAudioCapture());
    ASSERT_TRUE(desktop.lastStream);
    // 32 blocks of 320 samples make 10,240 samples, exactly two frames of 5,120. The clock does
    // not move here, so frames are cut as blocks arrive and not on a timer.
    for (int i = 0; i < 32; ++i)
        desktop.lastStream->add(test::squareWave(320, 1000));
    EXPECT_EQ(frames.size(), 2u);
    runUntilDone(clock, service->stopRecording());
    EXPECT_EQ(desktop.stops, 1);
    EXPECT_FALSE(service->usingDesktopDual());
}

TEST_F(ServiceFixture, SystemAudioUnavailableFlags)
{
    // Here the caller asks for microphone only, so the flag is set although the recorder itself
    // reports no trouble.
    ASSERT_TRUE(start(true, true));
    EXPECT_TRUE(desktop.lastForceMicOnly);
    EXPECT_TRUE(service->isDesktopSystemAudioUnavailable());
    runUntilDone(clock, service->stopRecording());
    // This time the caller wants system audio and it is the recorder that falls back; the flag
    // must follow that as well.
    desktop.micOnlyFallback = true;
    ASSERT_TRUE(start(true));
    EXPECT_TRUE(service->isDesktopSystemAudioUnavailable());
    runUntilDone(clock, service->stopRecording());
    // The script still says fallback, but a plain microphone run does not use the desktop
    // recorder, so the flag left by the previous run has to be cleared.
    ASSERT_TRUE(start(false));
    EXPECT_FALSE(service->isDesktopSystemAudioUnavailable());
    EXPECT_FALSE(service->supportsMeetingSystemAudioCapture());
}

TEST_F(ServiceFixture, DesktopStartFailuresLeaveTheServiceIdle)
{
    // First case: the recorder answers with an error at once. The service must drop it and return
    // to idle.
    desktop.startError = AudioError::systemAudio("CAPTURE_ERROR", "busy");
    EXPECT_FALSE(start(true));
    EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::startFailed);
    EXPECT_EQ(service->state(), AudioRecorderState::idle);
    EXPECT_FALSE(service->usingDesktopDual());

    desktop.startError.reset();
    desktop.hangStart = true;
    auto op = service->startStreamRecording(true);
    // Second case: the recorder never answers. The start is still pending after 34 s and must end
    // by itself within the next 2 s.
    advance(clock, 34000);
    EXPECT_FALSE(op.isReady());
    auto result = runUntilDone(clock, op, 2000);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->value());
    EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::startFailed);
}

TEST_F(ServiceFixture, StrictPinnedMicrophoneNotListedFailsBeforeCapture)
{
    // An idle service accepts a strict choice without looking for the device; the missing
    // microphone shows up at the next start.
    EXPECT_TRUE(runUntilDone(clock, service->setPreferredInputDevice({"usb-9", "USB Mic"}, true))->value());
    EXPECT_FALSE(start(true));
    EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::noInputDevice);
    // The check comes before any back end is opened, for the desktop recorder here and for the
    // microphone recorder below.
    EXPECT_EQ(desktop.starts, 0);
    EXPECT_FALSE(start(false));
    EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::noInputDevice);
    EXPECT_TRUE(world.starts.isEmpty());
}

TEST_F(ServiceFixture, PinnedMicrophoneGoesToTheDesktopRecorder)
{
    // The id is given with blanks around it and must be stored trimmed, since it is later compared
    // with listed ids.
    EXPECT_TRUE(runUntilDone(clock, service->setPreferredInputDevice({" mic-2 ", "Mic Two"}, true))->value());
    EXPECT_EQ(service->preferredInputDeviceId(), std::optional<QString>(QStringLiteral("mic-2")));
    EXPECT_EQ(service->state(), AudioRecorderState::idle);
    ASSERT_TRUE(start(true));
    // The strict flag of the choice has to reach the recorder, so that it does not quietly take
    // another microphone.
    EXPECT_TRUE(desktop.lastDeviceOnly);
    EXPECT_EQ(desktop.lastPreferred->id, QStringLiteral("mic-2"));
    // Clearing forgets both the wish and the device that was in use, so neither getter may go on
    // naming mic-2.
    service->clearInputDevicePreference();
    EXPECT_FALSE(service->preferredInputDeviceId());
    EXPECT_FALSE(service->currentInputDevice());
}

TEST_F(ServiceFixture, PermissionRefused)
{
    world.permission = false;
    EXPECT_FALSE(start());
    EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::permissionDenied);
    // The desktop path asks for permission too, and must report the same reason as the microphone
    // path.
    EXPECT_FALSE(start(true));
    EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::permissionDenied);
    EXPECT_FALSE(service->usingPluginRecorder());
}

TEST_F(ServiceFixture, PermissionCheckThatFailsIsAFailedStartNotARefusal)
{
    // The check itself breaks, so nobody has said no. Reporting `permissionDenied` here would
    // blame the user for a platform error.
    world.permissionError = AudioError::platform(QStringLiteral("PERMISSION_ERROR"), QStringLiteral("no answer"));
    for (const bool includeSystemAudio : {false, true}) {
        EXPECT_FALSE(start(includeSystemAudio));
        EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::startFailed) << includeSystemAudio;
        EXPECT_EQ(service->state(), AudioRecorderState::idle);
    }
    EXPECT_EQ(desktop.starts, 0);
}

TEST_F(ServiceFixture, SecondStartWhileStartingIsRefused)
{
    desktop.hangStart = true;
    auto first = service->startStreamRecording(true);
    // Lets the first start reach the recorder, where it hangs, so the second call meets a service
    // that is still starting.
    advance(clock, 50);
    auto second = runUntilDone(clock, service->startStreamRecording());
    // The second call is turned down and not queued, and it must not build a second recorder.
    EXPECT_FALSE(second->value());
    EXPECT_EQ(service->lastStartFailure(), AudioRecorderStartFailure::startFailed);
    EXPECT_EQ(desktop.starts, 1);
    // The time limit is longer than the service's own start bound, so the hanging start is over
    // before the fixture is torn down.
    runUntilDone(clock, first, 40000);
    EXPECT_TRUE(first.isReady());
}

TEST_F(ServiceFixture, StopsAreBoundedAndNeverOverlap)
{
    // With nothing recording, a stop completes without reaching any recorder.
    runUntilDone(clock, service->stopRecording());
    EXPECT_EQ(world.stops, 0);
    ASSERT_TRUE(start());
    world.hangStop = true;
    auto first = service->stopRecording();
    // The overlapping stop returns quickly instead of waiting for the first one or stopping the
    // recorder a second time.
    auto second = service->stopRecording();
    advance(clock, 10);
    EXPECT_TRUE(second.isReady());
    // A recorder that never answers is abandoned after its stop (800 ms) and dispose (500 ms) bounds.
    advance(clock, 1250);
    // 1,260 ms have passed, short of the 800 + 500 = 1,300 ms that both bounds take together. The
    // next 300 ms bring it to 1,560, past them.
    EXPECT_FALSE(first.isReady());
    advance(clock, 300);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(world.stops, 1);
    EXPECT_EQ(service->state(), AudioRecorderState::idle);
    EXPECT_FALSE(service->usingPluginRecorder());
}

TEST_F(ServiceFixture, ResumeOnlyFromPauseKeepingTimeAndFrames)
{
    hostDelivers(640);
    // Resuming needs a paused run: it is refused when idle here, and again while recording below.
    EXPECT_FALSE(runUntilDone(clock, service->resumeRecording())->value());
    ASSERT_TRUE(start());
    EXPECT_FALSE(runUntilDone(clock, service->resumeRecording())->value());
    std::vector<qint64> durations;
    auto sub = service->durationStream().listen({[&durations](const qint64 &ms) { durations.push_back(ms); }, {}, {}});
    advance(clock, 2000);
    const qint64 framesBefore = service->emittedFrameCount();
    ASSERT_GT(framesBefore, 0);
    runUntilDone(clock, service->pauseRecording());
    EXPECT_EQ(service->state(), AudioRecorderState::paused);
    const qint64 elapsedAtPause = service->elapsedMs();
    const size_t ticksAtPause = durations.size();
    advance(clock, 5000);
    // Neither the ticks nor the elapsed time may move during the 5 s pause.
    EXPECT_EQ(durations.size(), ticksAtPause);
    EXPECT_EQ(service->elapsedMs(), elapsedAtPause);

    auto resumed = runUntilDone(clock, service->resumeRecording());
    ASSERT_TRUE(resumed->value());
    EXPECT_EQ(service->state(), AudioRecorderState::recording);
    advance(clock, 1500);
    EXPECT_GE(durations.back(), elapsedAtPause);
    // About 1.5 s were recorded since the pause. Had the 5 s of pause been counted, the value
    // would lie beyond this limit.
    EXPECT_LT(durations.back(), elapsedAtPause + 3000);
    // The frame count carries on from its old value; a resume is the same recording, not a new
    // one.
    EXPECT_GT(service->emittedFrameCount(), framesBefore);
}

TEST_F(ServiceFixture, RestartSettleTimes)
{
    ASSERT_TRUE(start());
    struct Step
    {
        bool quick;
        qint64 settle;
    };
    // The first restart after a reset settles 400 ms, later ones 1,000 ms; a device change 250 ms.
    for (const Step step : {Step{false, 400}, Step{false, 1000}, Step{true, 250}}) {
        // The wait is measured from the request to the moment the fake microphone was started, so
        // it includes stopping the old one.
        const qint64 before = clock.nowMs();
        const int startsBefore = int(world.starts.size());
        // A device change during a recording restarts the stream by itself. It keeps its short
        // settle time even after two restarts that had raised the other one.
        auto op = step.quick ? service->setPreferredInputDevice({"mic-2", "Mic Two"}, false)
                             : service->restartStreamRecording();
        ASSERT_TRUE(runUntilDone(clock, op)->value());
        ASSERT_EQ(world.starts.size(), startsBefore + 1);
        const qint64 waited = world.startTimes.back() - before;
        EXPECT_GE(waited, step.settle);
        // The 100 ms of slack cover stopping, starting and the steps of the manual clock.
        EXPECT_LT(waited, step.settle + 100);
    }
    EXPECT_EQ(world.starts.back(), QStringLiteral("mic-2"));
    // The device change counts as a restart as well, which makes three.
    EXPECT_EQ(service->restartCount(), 3);
}

TEST_F(ServiceFixture, LockedActionsRunInCallOrder)
{
    ASSERT_TRUE(start());
    auto a = service->setPreferredInputDevice({"mic-2", "Mic Two"}, false);
    auto b = service->setPreferredInputDevice({"mic-1", "Mic One"}, false);
    // Waiting for the second call alone is enough: it cannot finish before the first one has.
    runUntilDone(clock, b);
    EXPECT_TRUE(a.isReady());
    // Entry 0 is the original start, so the list is compared from the second entry on.
    EXPECT_EQ(world.starts.mid(1), (QStringList{"mic-2", "mic-1"}));
}

TEST_F(ServiceFixture, FailedDeviceChangeRestoresThePreviousMicrophone)
{
    ASSERT_TRUE(start());
    // Listed, so the strict choice passes the check for a missing device and the failure comes
    // later, when the microphone is opened.
    world.devices.append(AudioInputDevice{"broken", "Broken Mic"});
    auto changed = runUntilDone(clock, service->setPreferredInputDevice({"broken", "Broken Mic"}, true));
    EXPECT_FALSE(changed->value());
    // No microphone was preferred before, so going back means no preference, with mic-1 opened
    // again as the default.
    EXPECT_EQ(service->preferredInputDeviceId(), std::nullopt);
    EXPECT_EQ(service->state(), AudioRecorderState::recording);
    EXPECT_EQ(world.starts.back(), QStringLiteral("mic-1"));
}

TEST_F(ServiceFixture, DualRunHotSwitchesTheMicrophone)
{
    ASSERT_TRUE(start(true));
    EXPECT_TRUE(runUntilDone(clock, service->setPreferredInputDevice({"mic-2", "Mic Two"}, false))->value());
    EXPECT_EQ(desktop.switches, 1);
    // Still one start: the microphone was swapped inside the running recorder, without a gap for
    // the system audio.
    EXPECT_EQ(desktop.starts, 1);

    // When the recorder cannot swap, the service falls back to a full restart, and the change
    // still counts as a success.
    desktop.switchOk = false;
    EXPECT_TRUE(runUntilDone(clock, service->setPreferredInputDevice({"mic-1", "Mic One"}, false))->value());
    EXPECT_EQ(desktop.switches, 2);
    EXPECT_EQ(desktop.starts, 2);
    EXPECT_TRUE(service->usingDesktopDual());
}

TEST_F(ServiceFixture, PausedRecordingStaysPausedAfterDeviceChange)
{
    hostDelivers(640);
    ASSERT_TRUE(start());
    runUntilDone(clock, service->pauseRecording());
    // The change may restart the capture underneath, but it must not turn a paused recording back
    // on.
    EXPECT_TRUE(runUntilDone(clock, service->setPreferredInputDevice({"mic-2", "Mic Two"}, false))->value());
    EXPECT_EQ(service->state(), AudioRecorderState::paused);
}

TEST_F(ServiceFixture, BlocksMixedOutWhileStoppingBecomeFrames)
{
    ASSERT_TRUE(start(true));
    ASSERT_TRUE(desktop.lastStream);
    // One and a half frames before the stop, the rest of the second frame and a whole third while
    // the recorder stops.
    desktop.lastStream->add(test::squareWave(5120 + 2560, 1000));
    // 7,680 samples came in: one frame of 5,120 went out and 2,560 samples wait for the rest of
    // theirs.
    EXPECT_EQ(frames.size(), 1u);
    desktop.stopTail = test::squareWave(2560 + 5120, 1000);
    runUntilDone(clock, service->stopRecording());
    // 7,680 + 7,680 = 15,360 samples are exactly three frames. Unsubscribing before the stop was
    // answered would lose the last two.
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_EQ(service->emittedFrameCount(), 3);
}

TEST_F(ServiceFixture, AbandonedStopDoesNotReachIntoTheNextRecording)
{
    ASSERT_TRUE(start(true));
    desktop.holdStop = true;
    // The recorder holds its answer, so the service has to give up and become idle on its own
    // within 3 s.
    auto stop = runUntilDone(clock, service->stopRecording(), 3000);
    ASSERT_TRUE(stop);
    EXPECT_EQ(service->state(), AudioRecorderState::idle);
    ASSERT_EQ(desktop.heldStops.size(), 1u);

    // The new recorder shares the script, so the hold is lifted for it; the old completion stays
    // in `heldStops`.
    desktop.holdStop = false;
    ASSERT_TRUE(start(true));
    EXPECT_EQ(service->state(), AudioRecorderState::recording);
    // The old recorder answers late, and then its own bound runs out as well.
    desktop.heldStops.front().resolve(Done{});
    // Long enough for leftover timers of the abandoned stop to fire while the second run is
    // recording.
    advance(clock, 6000);
    EXPECT_EQ(service->state(), AudioRecorderState::recording);
    EXPECT_TRUE(service->usingDesktopDual());
    const qint64 elapsed = service->elapsedMs();
    advance(clock, 1000);
    // The old stop must not have halted the elapsed time of the new run either.
    EXPECT_GE(service->elapsedMs(), elapsed + 1000);
    runUntilDone(clock, service->pauseRecording());
    EXPECT_EQ(service->state(), AudioRecorderState::paused);
}

TEST_F(ServiceFixture, StopThatOutlivesItsBoundLeavesTheNextRunsRecorderAlone)
{
    ASSERT_TRUE(start(true));
    desktop.holdStop = true;
    runUntilDone(clock, service->stopRecording(), 3000);
    // A microphone-only run on the recorder stream follows the abandoned stop.
    ASSERT_TRUE(start(false));
    ASSERT_TRUE(service->usingPluginRecorder());
    // Taken after the new start, so any increase would mean that the old stop reached the
    // microphone of the new run.
    const int stopsBefore = world.stops;
    desktop.heldStops.front().resolve(Done{});
    advance(clock, 2000);
    EXPECT_EQ(world.stops, stopsBefore);
    EXPECT_TRUE(service->usingPluginRecorder());
    EXPECT_EQ(service->state(), AudioRecorderState::recording);
    const size_t before = frames.size();
    advance(clock, 700);
    // State flags alone could look right over a dead stream, so new frames have to arrive as well.
    EXPECT_GT(frames.size(), before);
}
