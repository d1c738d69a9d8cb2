// The app's capture chain on the private sound server: the recorder service in its three back
// ends, the host microphone bridge, the echo canceller on real captures and the device monitor.

#include "pulse_test_support.h"
#include "host/audio_input_channel.h"
#include "services/media/audio_input_device_monitor.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/desktop_audio_input_bridge.h"
#include "services/media/pulse_microphone_recorder.h"
#include "services/media/reference_echo_canceller.h"
#include "services/media/vexo_system_audio_capture.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/view_controller.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"
#include "tests/support/capture_fakes.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/queued_call_counter.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitForOutcome;
using vexo::test::PulseModuleScope;
using vexo::test::waitUntil;

namespace {

// The tone is played into the sink and the sine comes from the microphone source. The two
// frequencies differ so that one mixed recording can be checked for each of them.
constexpr double kToneHz = 1000.0;
constexpr double kSineHz = 440.0;

// One window's engine: the system-audio plug-in and, optionally, the host's microphone channel on
// the native end; the app's services on the other.
struct CaptureEngine
{
    // Declared first so that it is destroyed last: the registry, the host channel and the service
    // are all built on its two sides.
    engine::EngineMessenger messenger;
    std::unique_ptr<engine::PluginRegistry> plugins = std::make_unique<engine::PluginRegistry>(messenger.nativeSide());
    std::unique_ptr<host::DesktopAudioInputChannel> hostChannel;
    // The connection the app's recorder service uses (AudioRecorderService::of).
    std::shared_ptr<audio::AudioSystem> audioSystem = recorderAudioSystem(QStringLiteral("vexo-tests"));
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<AudioRecorderService> service;
    // Decoded PCM of each frame the service has reported, in order of arrival.
    std::vector<QByteArray> frames;

    explicit CaptureEngine(bool withHostChannel = true)
    {
        vexo_desktop::VexoDesktopPlugin::RegisterWithRegistrar(
            plugins->registrarFor(QStringLiteral("VexoSystemAudioPluginCApi")));
        // With this channel absent, a microphone-only recording falls back from the shared host
        // capture to the recorder stream.
        if (withHostChannel)
            hostChannel = std::make_unique<host::DesktopAudioInputChannel>(messenger.nativeSide());
        AudioRecorderService::Environment environment;
        environment.messenger = &messenger.appSide();
        environment.clock = clock;
        environment.recorders = pulseMicrophoneRecorderFactory(audioSystem);
        service = std::make_shared<AudioRecorderService>(std::move(environment));
        // The callback holds this object's address, which is why the destructor clears it before
        // the service is released.
        service->onAudioFrame = [this](const QString &frame, int) { frames.push_back(QByteArray::fromBase64(frame.toLatin1())); };
    }

    ~CaptureEngine()
    {
        // The recording is stopped while both channels can still answer, and only then are the
        // callback and the service let go.
        waitForOutcome(service->stopRecording(), 5000);
        service->onAudioFrame = nullptr;
        service.reset();
        // Let the released back ends finish their stops before the channels go.
        waitUntil([] { return false; }, 300);
        hostChannel.reset();
        plugins.reset();
    }

    // Frames after the start-up ones, at least n.
    std::vector<int16_t> collectFrames(size_t skip, size_t n)
    {
        // Waits for the total including the skipped frames. More may have arrived by then, and all
        // of them are returned, so callers must not count on exactly n.
        EXPECT_TRUE(waitUntil([&] { return frames.size() >= skip + n; }, 30000)) << frames.size();
        QByteArray all;
        for (size_t i = skip; i < frames.size(); ++i) {
            // 10240 bytes are 5120 samples, which is 320 ms at 16 kHz mono, or four packets of 80
            // ms.
            EXPECT_EQ(frames[i].size(), 10240);
            all.append(frames[i]);
        }
        return test::samplesOf(all);
    }
};

} // namespace

TEST(CaptureChain, DualModeFramesCarryToneAndSine)
{
    // The loopback follows the default sink, so the tone is only captured if it is played there.
    ASSERT_EQ(test::defaultSink(), QStringLiteral("vexo_sink_a"));
    test::TonePlayer tone(kToneHz);
    CaptureEngine engine;
    auto started = waitForOutcome(engine.service->startStreamRecording(true));
    // Two checks in one: the first part says that the start answered in time, the second that it
    // reported success.
    ASSERT_TRUE(started && started->value());
    EXPECT_TRUE(engine.service->usingDesktopDual());
    EXPECT_FALSE(engine.service->isDesktopSystemAudioUnavailable());
    // Leaves out the first four frames, about 1.3 s, while the two sources settle. The eight that
    // follow give at least 40960 samples to measure.
    const auto samples = engine.collectFrames(4, 8);
    const double toneLevel = test::toneLevel(samples, kToneHz);
    const double sineLevel = test::toneLevel(samples, kSineHz);
    EXPECT_GT(toneLevel, 2000.0) << "sine " << sineLevel;
    // The sine's threshold is much lower than the tone's; the test asks that the microphone is
    // present in the mix, not that both are equally loud.
    EXPECT_GT(sineLevel, 300.0) << "tone " << toneLevel;
    // A frequency nobody plays stays far below both.
    EXPECT_LT(test::toneLevel(samples, 2700.0), sineLevel / 4);
    waitForOutcome(engine.service->stopRecording());
    EXPECT_EQ(engine.service->state(), AudioRecorderState::idle);
}

// Both sources of a recording are handed over a frame's worth at a time and on one clock, so the
// window's thread wakes for the recording's audio about once a frame, not once an 80 ms packet per
// source (eight times a frame, or four with the two in step).
TEST(CaptureChain, DualRecordingReachesTheWindowAboutOnceAFrame)
{
    test::TonePlayer tone(kToneHz);
    CaptureEngine engine;
    auto started = waitForOutcome(engine.service->startStreamRecording(true));
    ASSERT_TRUE(started && started->value());
    ASSERT_TRUE(engine.service->usingDesktopDual());
    ASSERT_TRUE(waitUntil([&] { return engine.frames.size() >= 3; }, 30000));
    // Counting starts only after three frames have come through, so the wake-ups of the start do
    // not weigh on the result.
    const size_t from = engine.frames.size();
    test::QueuedCallCounter queued;
    ASSERT_TRUE(waitUntil([&] { return engine.frames.size() >= from + 12; }, 30000));
    const auto frames = int(engine.frames.size() - from);
    // Slack for a loaded machine splitting a turn now and then.
    EXPECT_LE(queued.turns, 2 * frames) << frames << " frames";
    waitForOutcome(engine.service->stopRecording());
}

TEST(CaptureChain, MicrophoneOnlyRunUsesTheHostCapture)
{
    CaptureEngine engine;
    auto started = waitForOutcome(engine.service->startStreamRecording());
    ASSERT_TRUE(started && started->value());
    EXPECT_TRUE(engine.service->usingSharedCapture());
    // One frame is skipped for the start; five more give at least 25600 samples, or 1.6 s.
    const auto samples = engine.collectFrames(1, 5);
    EXPECT_GT(test::rms(samples), 1000.0);
    EXPECT_NEAR(test::zeroCrossingFrequency(samples), kSineHz, 20.0);
}

TEST(CaptureChain, WithoutHostChannelTheRecorderStreamCapturesTheSine)
{
    CaptureEngine engine(false);
    auto started = waitForOutcome(engine.service->startStreamRecording());
    ASSERT_TRUE(started && started->value());
    EXPECT_TRUE(engine.service->usingPluginRecorder());
    ASSERT_TRUE(engine.service->currentInputDevice());
    // No device was asked for, so the recorder must report the server's default source.
    EXPECT_EQ(engine.service->currentInputDevice()->id, QStringLiteral("vexo_sine"));
    const auto samples = engine.collectFrames(1, 5);
    EXPECT_NEAR(test::zeroCrossingFrequency(samples), kSineHz, 20.0);
}

TEST(CaptureChain, HostBridgeStreamsTheSineSource)
{
    CaptureEngine engine;
    DesktopAudioInputBridge bridge(&engine.messenger.appSide(), *engine.clock);
    auto id = waitForOutcome(bridge.getDefaultInputDeviceId());
    ASSERT_TRUE(id && id->ok());
    EXPECT_EQ(id->value(), std::optional<QString>(QStringLiteral("vexo_sine")));
    QByteArray pcm;
    // A host read with nothing captured answers with empty bytes. The stream must keep those to
    // itself, and this counts any that slip through.
    int emptyChunks = 0;
    PcmStream stream = bridge.openSharedPcmCaptureStream(id->value());
    auto subscription = stream.listen({[&](const QByteArray &chunk) {
                                           emptyChunks += chunk.isEmpty() ? 1 : 0;
                                           pcm.append(chunk);
                                       },
                                       {},
                                       {}});
    // 48000 bytes are 1.5 s at 16 kHz mono. The first 16000, half a second, are cut off below so
    // that the start of the capture does not disturb the measurement.
    ASSERT_TRUE(waitUntil([&] { return pcm.size() >= 48000; }, 15000));
    EXPECT_EQ(emptyChunks, 0);
    const auto samples = test::samplesOf(pcm.mid(16000));
    EXPECT_GT(test::rms(samples), 1000.0);
    EXPECT_NEAR(test::zeroCrossingFrequency(samples), kSineHz, 20.0);
    // Ends the subscription while the buffer and counter its callback writes to, the bridge and
    // the engine are all still alive.
    subscription.reset();
}

namespace {

// Plays white noise into the default sink until destroyed: a reference whose delay is unambiguous.
class NoisePlayer
{
public:
    NoisePlayer()
        : m_thread([this] { run(); })
    {
    }
    ~NoisePlayer()
    {
        // The flag is read once per block, so the join waits for little more than one 10 ms write.
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        int error = 0;
        // Only the target length is set: 30 ms at 48 kHz, 16-bit mono, is 2880 bytes. The other
        // fields are left to the server. A short buffer keeps the noise close to real time.
        pa_buffer_attr attr{uint32_t(-1), uint32_t(pa_usec_to_bytes(30000, &spec)), uint32_t(-1), uint32_t(-1),
                            uint32_t(-1)};
        pa_simple *stream
            = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_PLAYBACK, nullptr, "noise", &spec, nullptr, &attr, &error);
        // Without a stream the thread simply ends; the test then fails where it waits for the
        // loopback to become loud.
        if (!stream)
            return;
        std::vector<int16_t> block(480);
        // A fixed seed makes the noise the same sequence in each run.
        std::uint32_t seed = 12345;
        while (!m_stop) {
            for (auto &s : block) {
                // A linear congruential step whose unsigned overflow wraps by definition. The
                // upper 16 bits are used because the low bits of such a generator repeat quickly.
                // The remainder is 0 to 11999, so samples lie between -6000 and 5999.
                seed = seed * 1664525u + 1013904223u;
                s = int16_t(int(seed >> 16) % 12000 - 6000);
            }
            // Blocks while the server's buffer is full, and that is what paces this loop; there is
            // no sleep.
            pa_simple_write(stream, block.data(), block.size() * 2, &error);
        }
        pa_simple_free(stream);
    }

    // Declared before the thread, so the flag is initialised by the time run() first reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Root mean square of a minus b, and 0 for empty input. The loop runs over a's length, so b must
// be at least as long. Squaring is done in double because a difference of up to 65535 would
// overflow an int.
double rmsOfDifference(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    return a.empty() ? 0 : std::sqrt(sum / double(a.size()));
}

} // namespace

TEST(CaptureChain, EchoCancellerReducesDelayedLoopbackInMicrophone)
{
    NoisePlayer noise;
    CaptureEngine engine;
    // The two captures are driven directly rather than through the recorder service, so the
    // reference and the microphone arrive as separate streams.
    VexoSystemAudioCapture system(&engine.messenger.appSide(), *engine.clock);
    auto systemStarted = waitForOutcome(system.startCapture());
    ASSERT_TRUE(systemStarted && systemStarted->ok());
    QByteArray loopback;
    auto systemSub = system.audioStream()->listen({[&](const QByteArray &c) { loopback.append(c); }, {}, {}});
    auto microphone = pulseMicrophoneRecorderFactory(engine.audioSystem)();
    auto micStream = waitForOutcome(microphone->startStream(MicStreamSettings{}));
    ASSERT_TRUE(micStream && micStream->ok());
    QByteArray sine;
    auto micSub = micStream->value().listen({[&](const QByteArray &c) { sine.append(c); }, {}, {}});
    // Wait for the loudspeaker to be heard before taking the reference.
    ASSERT_TRUE(waitUntil([&] { return test::rms(test::samplesOf(loopback.right(3200))) > 500; }, 15000));
    // Both buffers are emptied together, so that from here on they cover about the same stretch of
    // time and the reference holds noise from its first sample.
    loopback.clear();
    sine.clear();
    // Seven seconds of each are awaited but six are used, so both signals can be cut to the same
    // 96000 samples.
    ASSERT_TRUE(waitUntil([&] { return loopback.size() >= 7 * 32000 && sine.size() >= 7 * 32000; }, 30000));
    waitForOutcome(system.stopCapture());
    waitForOutcome(microphone->dispose());

    // The microphone hears a quiet speaker (the sine) and the loudspeaker 60 ms late at half level;
    // the delay search sees one block at a time, so the echo must stand out of the near end.
    const auto reference = test::samplesOf(loopback.left(6 * 32000));
    auto direct = test::samplesOf(sine.left(6 * 32000));
    // At an eighth of its level the sine becomes the quiet near end, well below the noise that is
    // added as echo.
    for (auto &v : direct)
        v = int16_t(v / 8);
    // 60 ms at 16000 samples a second.
    const int delay = 960;
    std::vector<int16_t> mic(direct.size());
    // The sum is formed in int and clamped before it is narrowed, so loud peaks saturate instead
    // of wrapping. Sample 960 is the first with echo and takes half of reference[0]; the 960
    // before it hold only the near end.
    for (size_t i = 0; i < mic.size(); ++i)
        mic[i] = int16_t(std::clamp(direct[i] + (i >= size_t(delay) ? reference[i - delay] / 2 : 0), -32768, 32767));

    ReferenceEchoCanceller canceller;
    std::vector<int16_t> cleaned;
    // Blocks of 320 samples are 20 ms or 640 bytes. 96000 divides into exactly 300 of them, so no
    // tail is lost and the output can be compared sample by sample.
    for (size_t at = 0; at + 320 <= mic.size(); at += 320) {
        const QByteArray ref(reinterpret_cast<const char *>(reference.data() + at), 640);
        const QByteArray block(reinterpret_cast<const char *>(mic.data() + at), 640);
        const auto out = test::samplesOf(canceller.cancelMicEcho(ref, block));
        cleaned.insert(cleaned.end(), out.begin(), out.end());
    }
    // The match can be exact because the echo was made by shifting this very reference by whole
    // samples.
    EXPECT_EQ(canceller.delaySamples(), delay);
    // Judge the last two seconds, after the delay search and the gain settled.
    const std::vector<int16_t> directTail(direct.end() - 32000, direct.end());
    // The same 32000 samples from the end of each signal, positions 64000 to 95999, so the
    // differences below compare equal moments.
    const std::vector<int16_t> micTail(mic.end() - 32000, mic.end());
    const std::vector<int16_t> cleanTail(cleaned.end() - 32000, cleaned.end());
    // Taking the near end away leaves just the echo: all of it before cancelling, and the
    // remainder plus any damage to the voice afterwards.
    const double echoBefore = rmsOfDifference(micTail, directTail);
    const double echoAfter = rmsOfDifference(cleanTail, directTail);
    // Guards the ratio below, which would mean nothing if the added echo were nearly silent.
    ASSERT_GT(echoBefore, 500.0);
    // A factor of 0.3 is a reduction of about 10 dB.
    EXPECT_LT(echoAfter, echoBefore * 0.3) << "before " << echoBefore << " after " << echoAfter;
    // The speaker's own voice (the sine) passes.
    EXPECT_NEAR(test::toneLevel(cleanTail, kSineHz), test::toneLevel(directTail, kSineHz),
                test::toneLevel(directTail, kSineHz) * 0.2);
}

namespace {

bool lists(const AudioInputDeviceList &devices, const QString &id)
{
    return std::any_of(devices.begin(), devices.end(), [&id](const AudioInputDevice &d) { return d.id == id; });
}

} // namespace

TEST(CaptureChain, DeviceMonitorSeesNewSourceAndNeverMonitors)
{
    auto system = std::shared_ptr<audio::AudioSystem>(audio::createPulseAudioSystem(QStringLiteral("vexo-tests")));
    SystemClock clock;
    // The watcher lambda holds its own shared pointer to the audio system, so the system lives as
    // long as the monitor keeps the lambda. What it returns is passed on as an untyped handle.
    AudioInputDeviceMonitor monitor(pulseMicrophoneRecorderFactory(system), clock,
                                    [system](std::function<void()> onChange) -> std::shared_ptr<void> {
                                        return system->watchInputDevices(std::move(onChange));
                                    });
    monitor.start();
    ASSERT_TRUE(waitUntil([&] { return lists(monitor.devices(), QStringLiteral("vexo_sine")); }, 10000));
    // The source must be absent beforehand, or finding it later would prove nothing about noticing
    // a change.
    EXPECT_FALSE(lists(monitor.devices(), QStringLiteral("vexo_extra_source")));

    // A null sink brings a source of its own whose name ends in ".monitor". It is loaded here so
    // that the loop below has such a source to find if the monitor failed to filter it out.
    PulseModuleScope sink({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vexo_extra_sink")});
    test::TestSourceScope source(QStringLiteral("vexo_extra_source"));
    ASSERT_TRUE(sink.loaded() && source.loaded());
    // Nothing asks for a refresh; the list has to change by itself while the test waits.
    EXPECT_TRUE(waitUntil([&] { return lists(monitor.devices(), QStringLiteral("vexo_extra_source")); }, 10000));
    for (const AudioInputDevice &device : monitor.devices())
        EXPECT_FALSE(device.id.endsWith(QLatin1String(".monitor"))) << device.id.toStdString();
    monitor.dispose();
}
