#pragma once

// The app's capture chain on the private sound server, as a recording window holds it: the
// system-audio plug-in and the host's microphone channel on the native end, the recorder service on
// the app end, and the tap that counts (and may keep) every frame the recorder hands the page.

#include "host/audio_input_channel.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/view_controller.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/pulse_microphone_recorder.h"
#include "services/recording/meeting_record_capture.h"
#include "services/recording/meeting_record_session.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"
#include "tests/support/gateway_fixture.h"

#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>

namespace vexo::test {

// Plays into the default sink a tone whose pitch steps every 320 ms through a seeded sequence,
// so stretches of the recording can be told apart.
class SteppedTonePlayer
{
public:
    explicit SteppedTonePlayer(unsigned seed)
        : m_thread([this, seed] { run(seed); })
    {
    }
    ~SteppedTonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(unsigned seed)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        int error = 0;
        pa_buffer_attr attr{uint32_t(-1), uint32_t(pa_usec_to_bytes(30000, &spec)), uint32_t(-1), uint32_t(-1),
                            uint32_t(-1)};
        pa_simple *stream = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_PLAYBACK, nullptr, "stepped tone", &spec,
                                          nullptr, &attr, &error);
        if (!stream)
            return;
        std::mt19937 pitches(seed);
        std::vector<int16_t> block(480);
        double phase = 0;
        double hz = 600;
        long long n = 0;
        while (!m_stop) {
            for (auto &s : block) {
                if (n++ % 15360 == 0)
                    hz = std::uniform_int_distribution<int>(300, 3000)(pitches);
                phase += 2 * std::numbers::pi * hz / 48000.0;
                s = int16_t(9000 * std::sin(phase));
            }
            pa_simple_write(stream, block.data(), block.size() * 2, &error);
        }
        pa_simple_free(stream);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The window's recorder with the tap that keeps every frame it handed to the page.
class TappedCapture : public MeetingRecordCapture
{
public:
    explicit TappedCapture(std::shared_ptr<AudioRecorderService> recorder)
        : m_inner(meetingRecordCaptureOf(std::move(recorder)))
    {
    }
    QByteArray produced;
    int frames = 0;
    bool keepProduced = true; // off for long runs, whose memory is measured
    // The last frame handed on, decoded; kept while keepLast is set.
    QByteArray last;
    bool keepLast = false;

    void setFrameCallback(FrameCallback callback) override
    {
        if (!callback) {
            m_inner->setFrameCallback(nullptr);
            return;
        }
        m_inner->setFrameCallback([this, callback](const QString &frame, int volume) {
            if (keepProduced || keepLast) {
                const QByteArray pcm = QByteArray::fromBase64(frame.toLatin1());
                if (keepProduced)
                    produced += pcm;
                if (keepLast)
                    last = pcm;
            }
            ++frames;
            callback(frame, volume);
        });
    }
    AudioTask<bool> start() override { return m_inner->start(); }
    AudioTask<Done> pause() override { return m_inner->pause(); }
    AudioTask<bool> resume() override { return m_inner->resume(); }
    AudioTask<Done> stop() override { return m_inner->stop(); }
    [[nodiscard]] qint64 elapsedMs() const override { return m_inner->elapsedMs(); }

private:
    std::unique_ptr<MeetingRecordCapture> m_inner;
};

// One window's engine with the recorder service on it. Stops the recorder and lets the released
// back ends finish before the channels go.
class RecordingCaptureChain
{
public:
    explicit RecordingCaptureChain(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    {
        vexo_desktop::VexoDesktopPlugin::RegisterWithRegistrar(
            plugins->registrarFor(QStringLiteral("VexoSystemAudioPluginCApi")));
        hostChannel = std::make_unique<host::DesktopAudioInputChannel>(messenger.nativeSide());
        AudioRecorderService::Environment environment;
        environment.messenger = &messenger.appSide();
        environment.clock = m_clock;
        environment.recorders = pulseMicrophoneRecorderFactory(audioSystem);
        recorder = std::make_shared<AudioRecorderService>(std::move(environment));
    }
    ~RecordingCaptureChain()
    {
        (void)waitUntil([] { return false; }, 50);
        auto stopped = std::make_shared<bool>(false);
        [](std::shared_ptr<AudioRecorderService> r, std::shared_ptr<bool> done) -> QCoro::Task<> {
            (void)co_await r->stopRecording();
            *done = true;
        }(recorder, stopped);
        waitUntil([&] { return *stopped; }, 5000);
        recorder.reset();
        waitUntil([] { return false; }, 300);
        hostChannel.reset();
        plugins.reset();
    }
    RecordingCaptureChain(const RecordingCaptureChain &) = delete;
    RecordingCaptureChain &operator=(const RecordingCaptureChain &) = delete;

    engine::EngineMessenger messenger;
    std::unique_ptr<engine::PluginRegistry> plugins = std::make_unique<engine::PluginRegistry>(messenger.nativeSide());
    std::unique_ptr<host::DesktopAudioInputChannel> hostChannel;
    std::shared_ptr<audio::AudioSystem> audioSystem = recorderAudioSystem(QStringLiteral("vexo-tests"));
    std::shared_ptr<AudioRecorderService> recorder;

private:
    std::shared_ptr<Clock> m_clock;
};

// A session over a real capture chain whose entry checks pass and whose network is usable.
inline MeetingRecordSessionDeps readyChainSessionDeps(Clock *clock, MeetingWsClient *ws, MeetingRecordCapture *capture,
                                                      OfflineAudioBackfillStore *store, MeetingRecordPrompts *prompts)
{
    MeetingRecordSessionDeps deps;
    deps.clock = clock;
    deps.ws = ws;
    deps.capture = capture;
    deps.store = store;
    deps.prompts = prompts;
    deps.entryChecks = []() -> QCoro::Task<MeetingEntryCheckResult> {
        MeetingEntryCheckResult ready;
        ready.outcome = MeetingEntryCheckOutcome::ready;
        ready.storage = MeetingLocalStorageAlert::none;
        co_return ready;
    };
    deps.networkUsable = []() -> QCoro::Task<bool> { co_return true; };
    return deps;
}

} // namespace vexo::test
