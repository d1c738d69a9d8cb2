// The app's ends of the host's microphone channel and of the system-audio plug-in, against
// scripted native handlers; and the device monitor against fake recorders.

#include "tests/support/capture_fakes.h"
#include "services/media/audio_input_device_monitor.h"
#include "services/media/desktop_audio_input_bridge.h"
#include "services/media/vexo_system_audio_capture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vexo;
using vexo::engine::MethodCall;
using vexo::engine::MethodResultPtr;
using vexo::engine::StandardValue;
using vexo::test::advance;
using vexo::test::runUntilDone;

namespace {

// Runs the real bridge against a scripted host. Tests install the native handler themselves, since
// its answers, or their absence, are what each test is about.
struct HostFixture : test::CaptureChannelFixture
{
    DesktopAudioInputBridge bridge{&messenger.appSide(), clock};
};

} // namespace

TEST_F(HostFixture, DefaultInputIdIsTrimmedAndBlankIsNone)
{
    QString answer;
    // Captured by reference, so changing `answer` changes the next reply without a new handler.
    host.setHandler([&answer](const MethodCall &, MethodResultPtr r) { r->success(StandardValue(answer)); });
    answer = QStringLiteral("  mic-1 ");
    auto id = runUntilDone(clock, bridge.getDefaultInputDeviceId());
    EXPECT_EQ(id->value(), std::optional<QString>(QStringLiteral("mic-1")));
    answer = QStringLiteral("   ");
    id = runUntilDone(clock, bridge.getDefaultInputDeviceId());
    EXPECT_EQ(id->value(), std::nullopt);

    // An error from the host and a host without any handler both read as no default device, and
    // not as a failure the caller must handle.
    host.setHandler([](const MethodCall &, MethodResultPtr r) { r->error("UNAVAILABLE", "none"); });
    EXPECT_EQ(runUntilDone(clock, bridge.getDefaultInputDeviceId())->value(), std::nullopt);
    host.removeHandler();
    EXPECT_EQ(runUntilDone(clock, bridge.getDefaultInputDeviceId())->value(), std::nullopt);
}

TEST_F(HostFixture, DefaultInputIdGivesUpAfterThreeSeconds)
{
    MethodResultPtr held;
    // Keeps the result without answering it, which plays a host that hangs.
    host.setHandler([&held](const MethodCall &, MethodResultPtr r) { held = r; });
    auto op = bridge.getDefaultInputDeviceId();
    // Just short of the 3 s bound; the 200 ms that follow go past it.
    advance(clock, 2900);
    EXPECT_FALSE(op.isReady());
    advance(clock, 200);
    ASSERT_TRUE(op.isReady());
    // The answer comes after the call has ended and must be tolerated.
    held->success(StandardValue("late"));
}

TEST_F(HostFixture, StreamStartsOnListenReadsEvery20msAndStopsOnCancel)
{
    std::vector<StandardValue> startArgs;
    int reads = 0;
    host.setHandler([&](const MethodCall &call, MethodResultPtr r) {
        if (call.method == QLatin1String("startSharedPcmCapture")) {
            startArgs.push_back(call.arguments);
            r->success(StandardValue(true));
        } else if (call.method == QLatin1String("readSharedPcmCapture")) {
            // Every other read finds nothing buffered.
            ++reads % 2 ? r->success(StandardValue(QByteArray(640, 'x'))) : r->success(StandardValue(QByteArray()));
        } else {
            r->success(StandardValue(true));
        }
    });
    // Opening sends nothing by itself. The 100 ms that follow would show a capture started before
    // anyone listens.
    PcmStream stream = bridge.openSharedPcmCaptureStream(QStringLiteral("  "));
    advance(clock, 100);
    EXPECT_TRUE(host.calls.isEmpty());

    std::vector<QByteArray> chunks;
    auto sub = stream.listen({[&chunks](const QByteArray &c) { chunks.push_back(c); }, {}, {}});
    // Ten ticks of 20 ms fit into 205 ms, and the start may use up part of the first, hence nine
    // or ten reads.
    advance(clock, 205);
    ASSERT_EQ(startArgs.size(), 1u);
    // A blank device id is left out of the arguments, so the host is not asked for a device with a
    // blank name.
    EXPECT_EQ(startArgs[0].find(QStringLiteral("deviceId")), nullptr);
    EXPECT_EQ(*startArgs[0].find(QStringLiteral("sampleRate")), StandardValue(std::int32_t(16000)));
    EXPECT_EQ(*startArgs[0].find(QStringLiteral("numChannels")), StandardValue(std::int32_t(1)));
    EXPECT_GE(reads, 9);
    EXPECT_LE(reads, 10);
    // Odd reads carry data and empty ones are not passed on, so nine reads and ten reads both give
    // five chunks.
    EXPECT_EQ(int(chunks.size()), (reads + 1) / 2);

    const int readsBefore = reads;
    // Dropping the subscription is the way to stop: the host gets one stop call and no further
    // reads.
    sub.reset();
    advance(clock, 100);
    EXPECT_EQ(host.calls.count(QStringLiteral("stopSharedPcmCapture")), 1);
    EXPECT_EQ(reads, readsBefore);
}

TEST_F(HostFixture, SlowReadsNeverOverlap)
{
    std::vector<MethodResultPtr> pending;
    int maxInFlight = 0;
    host.setHandler([&](const MethodCall &call, MethodResultPtr r) {
        if (call.method == QLatin1String("readSharedPcmCapture")) {
            // Reads are kept unanswered, so the size of this list is the number in flight.
            pending.push_back(r);
            maxInFlight = std::max(maxInFlight, int(pending.size()));
        } else {
            r->success(StandardValue(true));
        }
    });
    PcmStream stream = bridge.openSharedPcmCaptureStream(QStringLiteral("mic-1"));
    auto sub = stream.listen({});
    // Covers the first 20 ms tick, which sends the first read.
    advance(clock, 25);
    ASSERT_EQ(pending.size(), 1u);
    // The host takes 50 ms: the two ticks meanwhile are skipped.
    advance(clock, 50);
    EXPECT_EQ(pending.size(), 1u);
    pending.front()->success(StandardValue(QByteArray(10, 'a')));
    pending.clear();
    // With the read answered, the next tick may send a new one, which is due within 20 ms.
    advance(clock, 25);
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(maxInFlight, 1);
    // Answers the read still open, so that nothing is pending when the test ends.
    pending.front()->success(StandardValue(QByteArray()));
}

TEST_F(HostFixture, RefusedStartEndsStreamWithError)
{
    // Every call is refused, but the start is the one that matters: the listener gets the error
    // first and then the end of the stream.
    host.setHandler([](const MethodCall &, MethodResultPtr r) { r->error("START_FAILED", "no device"); });
    PcmStream stream = bridge.openSharedPcmCaptureStream(QStringLiteral("mic-1"));
    QString error;
    bool done = false;
    auto sub = stream.listen({{}, [&error](const AudioError &e) { error = e.code; }, [&done] { done = true; }});
    advance(clock, 50);
    EXPECT_EQ(error, QStringLiteral("START_FAILED"));
    EXPECT_TRUE(done);
    // A capture that did not start is neither read nor stopped.
    EXPECT_EQ(host.calls, QStringList{"startSharedPcmCapture"});
}

TEST_F(HostFixture, ReadErrorsAndOddValuesReachTheListenerReadsGoOn)
{
    int reads = 0;
    host.setHandler([&](const MethodCall &call, MethodResultPtr r) {
        if (call.method != QLatin1String("readSharedPcmCapture"))
            return r->success(StandardValue(true));
        // Scripts one kind of answer per read: an error, a value of the wrong type, a list of
        // numbers, then nulls from the fourth on.
        switch (++reads) {
        case 1:
            return r->error("CAPTURE_FAILED", "gone");
        case 2:
            return r->success(StandardValue("text"));
        case 3:
            // List entries are cut to their low byte: 258 is 0x0102 and becomes 02, which gives
            // the bytes 01 02.
            return r->success(StandardValue(engine::ValueList{StandardValue(std::int32_t(1)), StandardValue(std::int32_t(258))}));
        default:
            return r->success(StandardValue());
        }
    });
    PcmStream stream = bridge.openSharedPcmCaptureStream(std::nullopt);
    QStringList errors;
    std::vector<QByteArray> chunks;
    auto sub = stream.listen({[&chunks](const QByteArray &c) { chunks.push_back(c); },
                              [&errors](const AudioError &e) { errors.append(e.text()); },
                              {}});
    // Six ticks of 20 ms, enough to go past the three odd answers and show that reading carries
    // on.
    advance(clock, 120);
    // The error and the text value make two. The null answers add neither an error nor a chunk.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("CAPTURE_FAILED")));
    EXPECT_EQ(errors[1], QStringLiteral("Bad state: Unexpected PCM event type: String"));
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], QByteArray::fromHex("0102"));
    EXPECT_GT(reads, 4);
}

TEST_F(HostFixture, StopWithoutChannelIsQuietAndBounded)
{
    // No handler is installed yet, and the stop still succeeds: without a host there is nothing to
    // stop.
    EXPECT_TRUE(runUntilDone(clock, bridge.stopSharedPcmCapture())->ok());
    MethodResultPtr held;
    host.setHandler([&held](const MethodCall &, MethodResultPtr r) { held = r; });
    auto op = bridge.stopSharedPcmCapture();
    // The host never answers, so the stop has to finish on its own in about half a second.
    advance(clock, 520);
    EXPECT_TRUE(op.isReady());
    held->success();
}

namespace {

// Drives the monitor with the fake recorders' device list and counts its change signals, so a test
// sees both what was published and how often.
struct MonitorFixture : test::CaptureChannelFixture
{
    AudioInputDeviceMonitor monitor{world.factory(), clock};
    int notifications = 0;

    MonitorFixture()
    {
        QObject::connect(&monitor, &AudioInputDeviceMonitor::devicesChanged, [this] { ++notifications; });
    }
};

} // namespace

TEST_F(MonitorFixture, PublishesOnlyRealChanges)
{
    // The third entry is an aggregate device of the system, not a microphone to choose; it must be
    // left out, which is why two remain.
    world.devices = {{"a", "Mic A"}, {"b", "Mic B"}, {"CADefaultDeviceAggregate-9", "agg"}};
    monitor.start();
    advance(clock, 10);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(monitor.devices().size(), 2);
    // The same list polled again must not signal a second time.
    advance(clock, 2000);
    EXPECT_EQ(notifications, 1);

    // A new name under the same id counts as a change. The aggregate device vanishing as well
    // makes no difference, as it was not published.
    world.devices = {{"a", "Mic A (renamed)"}, {"b", "Mic B"}};
    advance(clock, 2000);
    EXPECT_EQ(notifications, 2);
    // Same devices in another order: the order is part of the published list, so this signals too.
    world.devices = {{"b", "Mic B"}, {"a", "Mic A (renamed)"}};
    advance(clock, 2000);
    EXPECT_EQ(notifications, 3);
    // Every poll disposes the recorder it listed with.
    EXPECT_EQ(world.created, world.disposes);
}

TEST_F(MonitorFixture, ListingErrorKeepsTheLastList)
{
    world.devices = {{"a", "Mic A"}};
    monitor.start();
    advance(clock, 10);
    // A failed listing is not an empty one. Treating it so would make every microphone disappear
    // during a short fault.
    world.listError = AudioError::platform("LIST_FAILED", "down");
    advance(clock, 2000);
    EXPECT_EQ(monitor.devices().size(), 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(MonitorFixture, StopPausesDisposeIsFinal)
{
    monitor.start();
    advance(clock, 10);
    // Each poll creates a recorder, so the number created tells whether the monitor is still
    // polling.
    const int polls = world.created;
    monitor.stop();
    advance(clock, 6000);
    EXPECT_EQ(world.created, polls);
    monitor.dispose();
    // After `dispose` a start must have no effect, so the count stays where it was.
    monitor.start();
    advance(clock, 6000);
    EXPECT_EQ(world.created, polls);
}

using AudioInputDeviceMonitorWatch = test::CaptureChannelFixture;

TEST_F(AudioInputDeviceMonitorWatch, ServerNotificationPollsAtOnce)
{
    std::function<void()> notify;
    // The third argument registers for change notices from the system. The test keeps the callback
    // so that it can fire it by hand, and returns a dummy token as the registration's handle.
    AudioInputDeviceMonitor monitor(world.factory(), clock, [&notify](std::function<void()> onChange) {
        notify = std::move(onChange);
        return std::make_shared<int>(0);
    });
    monitor.start();
    advance(clock, 10);
    world.devices = {{"new", "New Mic"}};
    ASSERT_TRUE(notify);
    notify();
    // Just 10 ms are allowed, far less than the 2 s that other tests leave for a poll, so the new
    // device must come from the notice.
    advance(clock, 10);
    EXPECT_EQ(monitor.devices().size(), 1);
}

namespace {

// Runs the real capture client against a scripted plug-in. No handler is installed at first, which
// is how a plug-in that registers late, or not at all, is played.
struct PluginFixture : test::CaptureChannelFixture
{
    VexoSystemAudioCapture capture{&messenger.appSide(), clock};
    StandardValue startAnswer = StandardValue(true);
    QString backendAnswer = QStringLiteral("wasapiLoopback");

    void answerNormally()
    {
        // Both answers are read when a call arrives, so a test can set them before or after
        // installing the handler.
        plugin.setHandler([this](const MethodCall &call, MethodResultPtr r) {
            if (call.method == QLatin1String("getCaptureBackend"))
                r->success(StandardValue(backendAnswer));
            else if (call.method == QLatin1String("startCapture"))
                r->success(startAnswer);
            else
                r->success(StandardValue(true));
        });
    }
};

} // namespace

TEST_F(PluginFixture, LateRegistrationIsAwaitedIn50msSteps)
{
    auto ready = capture.ensureNativeReady();
    advance(clock, 1000);
    EXPECT_FALSE(ready.isReady());
    // The plug-in appears after a second of failed tries. The next try is at most 50 ms away, so
    // 60 ms are enough.
    answerNormally();
    advance(clock, 60);
    ASSERT_TRUE(ready.isReady());
    auto result = runUntilDone(clock, ready);
    EXPECT_TRUE(result->value());
    // The tries made before the handler existed did not reach the plug-in, and after the first
    // answer no more are made.
    EXPECT_EQ(plugin.calls.size(), 1);
}

TEST_F(PluginFixture, MissingPluginGivesUpAfterThreeSeconds)
{
    auto started = capture.startCapture();
    // The start first waits for the plug-in, for 3 s at most: pending at 2.9 s, failed by 3.1 s.
    advance(clock, 2900);
    EXPECT_FALSE(started.isReady());
    advance(clock, 200);
    ASSERT_TRUE(started.isReady());
    auto result = runUntilDone(clock, started);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind, AudioError::Kind::MissingPlugin);
    // The readiness check asks for the backend, so that method is named in the error;
    // `startCapture` itself was not sent.
    EXPECT_EQ(result->error().message, QStringLiteral("No implementation found for method getCaptureBackend on channel "
                                                      "com.tessaro.vexo_desktop/system_audio"));
}

TEST_F(PluginFixture, PlatformErrorCountsAsReady)
{
    // Even an error proves that somebody answers on the channel, and readiness asks for no more
    // than that.
    plugin.setHandler([](const MethodCall &, MethodResultPtr r) { r->error("CAPTURE_ERROR"); });
    EXPECT_TRUE(runUntilDone(clock, capture.ensureNativeReady())->value());
}

TEST_F(PluginFixture, StartDeliversChunksAndLearnsBackend)
{
    answerNormally();
    auto result = runUntilDone(clock, capture.startCapture());
    ASSERT_TRUE(result->ok());
    EXPECT_TRUE(capture.capturing());
    EXPECT_EQ(capture.backend(), VexoSystemAudioBackend::wasapiLoopback);
    // The sink exists before the test listens, so the start itself has subscribed to the plug-in's
    // events.
    ASSERT_TRUE(plugin.sink);
    std::vector<QByteArray> chunks;
    auto sub = capture.audioStream()->listen({[&chunks](const QByteArray &c) { chunks.push_back(c); }, {}, {}});
    plugin.sink->success(StandardValue(QByteArray(640, 'a')));
    // Chunks may come as bytes or as a list of numbers; the single 7 must arrive as one byte.
    plugin.sink->success(StandardValue(engine::ValueList{StandardValue(std::int32_t(7))}));
    advance(clock, 10);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1], QByteArray(1, char(7)));
    sub.reset();
    EXPECT_TRUE(runUntilDone(clock, capture.stopCapture())->ok());
    // A stop drops the stream and forgets the backend, so the next start has to learn it again.
    EXPECT_FALSE(capture.audioStream());
    EXPECT_EQ(capture.backend(), VexoSystemAudioBackend::none);
    EXPECT_EQ(plugin.calls.count(QStringLiteral("stopCapture")), 1);
}

TEST_F(PluginFixture, StartAnsweringFalseLeavesNothingBehind)
{
    startAnswer = StandardValue(false);
    answerNormally();
    auto result = runUntilDone(clock, capture.startCapture());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().text(), QStringLiteral("VexoSystemAudioException(CAPTURE_ERROR): startCapture returned false"));
    EXPECT_FALSE(capture.audioStream());
    // Gives a cancelled event subscription time to reach the plug-in, which then drops its sink.
    advance(clock, 20);
    EXPECT_FALSE(plugin.sink);
    // The plug-in said that it did not start, so there is nothing to stop.
    EXPECT_EQ(plugin.calls.count(QStringLiteral("stopCapture")), 0);
}

TEST_F(PluginFixture, UnknownBackendNameIsNone)
{
    backendAnswer = QStringLiteral("pipewire");
    answerNormally();
    ASSERT_TRUE(runUntilDone(clock, capture.startCapture())->ok());
    // An unknown name does not spoil the start: capture runs, and just the backend stays unnamed.
    EXPECT_EQ(capture.backend(), VexoSystemAudioBackend::none);
    EXPECT_TRUE(capture.capturing());
}

TEST_F(PluginFixture, PluginErrorsBecomeSystemAudioErrors)
{
    plugin.setHandler([](const MethodCall &call, MethodResultPtr r) {
        if (call.method == QLatin1String("startCapture"))
            r->error("WEIRD");
        else
            r->success(StandardValue("wasapiLoopback"));
    });
    // The readiness check passes on the text answer, so the failure comes from `startCapture`
    // alone.
    auto result = runUntilDone(clock, capture.startCapture());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind, AudioError::Kind::SystemAudio);
    // The plug-in sent a code but no message, so a general text is filled in and the error is
    // turned into the system-audio kind.
    EXPECT_EQ(result->error().message, QStringLiteral("system audio capture failed"));
    EXPECT_FALSE(capture.capturing());
}

TEST(SystemAudioDiagnostics, MessagesByCode)
{
    // For this code the fixed text wins over the message passed in. For `CAPTURE_ERROR` below it
    // is the other way round, and the fixed text serves when the message is empty.
    EXPECT_EQ(systemAudioDiagnosticMessage("ALREADY_CAPTURING", "x"), QStringLiteral("System audio capture already in progress"));
    EXPECT_EQ(systemAudioDiagnosticMessage("CAPTURE_ERROR", ""), QStringLiteral("System audio capture failed"));
    EXPECT_EQ(systemAudioDiagnosticMessage("CAPTURE_ERROR", "boom"), QStringLiteral("boom"));
    // An unknown code without a message is put into the text, so that it is not lost.
    EXPECT_EQ(systemAudioDiagnosticMessage("X1", ""), QStringLiteral("System audio capture error (X1)"));
    EXPECT_EQ(systemAudioBackendFrom("screenCaptureKit"), VexoSystemAudioBackend::screenCaptureKit);
    EXPECT_EQ(wireName(VexoSystemAudioBackend::none), QStringLiteral("none"));
}
