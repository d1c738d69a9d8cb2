#pragma once

#include "services/media/audio_task.h"
#include "services/media/audio_input_device.h"
#include "services/media/audio_stream.h"
#include "services/media/desktop_audio_input_bridge.h"
#include "services/media/desktop_audio_recorder.h"
#include "services/media/microphone_recorder.h"
#include "services/media/pcm_frame_buffer.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

class AppContext;

enum class AudioRecorderState
{
    idle,
    recording,
    paused,
};

enum class AudioRecorderStartFailure
{
    startFailed,
    noInputDevice,
    permissionDenied,
};

[[nodiscard]] QString audioRecorderStateName(AudioRecorderState state);
[[nodiscard]] QString audioRecorderStartFailureName(AudioRecorderStartFailure failure);

// The window's one way to record sound. Whatever captures it (desktop dual capture for meetings,
// else the host's shared microphone, else a recorder stream), callers get 10,240-byte frames of
// 16 kHz mono PCM16 as base64 with a volume level, and a stream of elapsed recording time.
// Device changes and restarts run one at a time under a lifecycle lock; every stop is bounded.
// Event-loop thread only.
class AudioRecorderService : public std::enable_shared_from_this<AudioRecorderService>
{
public:
    struct Environment
    {
        // Null: the host's channels and the system-audio plug-in are missing.
        engine::BinaryMessenger *messenger = nullptr;
        std::shared_ptr<Clock> clock;
        MicrophoneRecorderFactory recorders;
        // Empty: DesktopMeetingRecorder over the messenger, clock and recorders.
        DesktopAudioRecorderFactory desktopRecorders;
    };

    static constexpr qint64 kSharedFirstPcmTimeoutMs = 600;
    static constexpr qint64 kSharedStopTimeoutMs = 800;
    static constexpr qint64 kPluginStopTimeoutMs = 800;
    static constexpr qint64 kPluginDisposeTimeoutMs = 500;
    static constexpr qint64 kStopTimeoutMs = 1500;
    static constexpr qint64 kForcedResetTimeoutMs = 1500;
    static constexpr qint64 kDesktopStopTimeoutMs = 5000;
    static constexpr qint64 kDesktopStartTimeoutMs = 35000;
    static constexpr qint64 kDurationTickMs = 1000;
    static constexpr qint64 kBusyWaitStepMs = 50;
    static constexpr qint64 kBusyWaitLimitMs = 3000;

    explicit AudioRecorderService(Environment environment);
    ~AudioRecorderService();
    AudioRecorderService(const AudioRecorderService &) = delete;
    AudioRecorderService &operator=(const AudioRecorderService &) = delete;

    // The window's service, created on first use on the window's own channels.
    [[nodiscard]] static AudioRecorderService &of(AppContext &context);
    // The window's service on the given environment (its messenger must be the context's); shut
    // down when the context goes. Replaces none already there.
    static std::shared_ptr<AudioRecorderService> attach(AppContext &context, Environment environment);

    // Set before startStreamRecording, cleared after stopRecording.
    std::function<void(const QString &base64Frame, int volume)> onAudioFrame;

    AudioTask<bool> startStreamRecording(bool includeSystemAudio = false, bool forceDesktopMicOnly = false,
                                     bool resetDuration = true);
    AudioTask<Done> pauseRecording();
    AudioTask<bool> resumeRecording();
    AudioTask<bool> restartStreamRecording();
    // Always leaves the service idle with every back end released.
    AudioTask<Done> stopRecording();
    // The window goes away: stops every capture at once while its channels still live and drops
    // them; steps still pending end without touching anything and no frame is delivered after.
    // Later starts fail. Runs once.
    void shutdown();
    [[nodiscard]] bool isShutDown() const { return m_shutDown; }
    AudioTask<bool> setPreferredInputDevice(AudioInputDevice device, bool strict);
    void clearInputDevicePreference();

    // Elapsed recording time in ms, once a second while recording.
    [[nodiscard]] AudioStream<qint64> durationStream() const { return m_durationStream; }

    [[nodiscard]] bool isDesktopSystemAudioUnavailable() const;
    [[nodiscard]] bool supportsMeetingSystemAudioCapture() const { return m_includeSystemAudio; }

    [[nodiscard]] AudioRecorderState state() const { return m_state; }
    [[nodiscard]] std::optional<AudioRecorderStartFailure> lastStartFailure() const { return m_lastStartFailure; }
    [[nodiscard]] qint64 emittedFrameCount() const { return m_emittedFrameCount; }
    [[nodiscard]] const std::optional<AudioInputDevice> &currentInputDevice() const { return m_currentInputDevice; }
    [[nodiscard]] const std::optional<QString> &preferredInputDeviceId() const { return m_preferredInputDeviceId; }
    [[nodiscard]] bool strictPreferredInput() const { return m_strictPreferredInput; }
    [[nodiscard]] bool usingSharedCapture() const { return m_usingSharedCapture; }
    [[nodiscard]] bool usingDesktopDual() const { return m_usingDesktopDual; }
    [[nodiscard]] bool usingPluginRecorder() const { return m_pluginRecorder != nullptr; }
    [[nodiscard]] int restartCount() const { return m_restartCount; }
    [[nodiscard]] qint64 elapsedMs() const;

private:
    struct DesktopPreference
    {
        bool blocked = false;
        std::optional<AudioInputDevice> device;
        bool deviceOnly = false;
    };
    struct ResolvedDevice
    {
        std::optional<AudioInputDevice> device;
        bool listed = false;
    };

    AudioTask<bool> startImpl(bool resetDuration);
    AudioTask<bool> startDesktopDualCapture(bool resetDuration);
    AudioTask<bool> startDualWithProbe(std::shared_ptr<MicrophoneRecorder> probe, bool resetDuration);
    AudioTask<DesktopPreference> resolvePreferredMicForDesktopCapture(std::shared_ptr<MicrophoneRecorder> probe);
    AudioTask<bool> startSharedCapture(bool resetDuration);
    AudioTask<ResolvedDevice> resolveInputDevice();
    AudioTask<bool> restartLocked(bool quickSettle);
    AudioTask<bool> switchDeviceLocked(AudioInputDevice device, bool strict);
    AudioTask<Done> stopImpl(bool quiet);
    AudioTask<Done> stopDesktopRecorderQuietly();
    AudioTask<Done> forceReset();
    void markIdleAfterStop();
    void emitAudioFrame(const QByteArray &chunk);
    void beginCaptureClock(bool resetDuration);
    void startDurationTimer();
    void stopDurationTimer();
    [[nodiscard]] bool hasLeftovers() const;
    template<typename T> AudioTask<T> withLifecycleLock(std::function<AudioTask<T>()> action);

    // Elapsed capture time over restarts, paused while not recording.
    class Stopwatch
    {
    public:
        explicit Stopwatch(Clock &clock)
            : m_clock(clock)
        {
        }
        void start();
        void stop();
        void reset();
        [[nodiscard]] bool isRunning() const { return m_startedAt.has_value(); }
        [[nodiscard]] qint64 elapsedMs() const;

    private:
        Clock &m_clock;
        qint64 m_accumulated = 0;
        std::optional<qint64> m_startedAt;
    };

    Environment m_environment;
    Clock &m_clock;
    DesktopAudioInputBridge m_bridge;
    AudioRecorderState m_state = AudioRecorderState::idle;
    std::optional<AudioRecorderStartFailure> m_lastStartFailure;
    qint64 m_emittedFrameCount = 0;
    std::optional<AudioInputDevice> m_currentInputDevice;
    std::optional<QString> m_preferredInputDeviceId;
    bool m_strictPreferredInput = false;
    bool m_includeSystemAudio = false;
    bool m_forceDesktopMicOnly = false;
    bool m_desktopMicOnlyFallback = false;
    bool m_usingSharedCapture = false;
    bool m_usingDesktopDual = false;
    std::shared_ptr<MicrophoneRecorder> m_pluginRecorder;
    std::shared_ptr<DesktopAudioRecorder> m_desktopRecorder;
    // Back ends a pending step still releases; shutdown finishes them at once.
    std::vector<std::weak_ptr<MicrophoneRecorder>> m_releasingRecorders;
    std::vector<std::weak_ptr<DesktopAudioRecorder>> m_releasingDesktopRecorders;
    bool m_starting = false;
    bool m_stopping = false;
    bool m_shutDown = false;
    // Advanced whenever a stop ends, in time or abandoned; its late steps compare against it.
    quint64 m_runGeneration = 0;
    // Resolved when the last locked action ended.
    Completion<Done> m_lockTail;
    Stopwatch m_stopwatch;
    std::unique_ptr<ClockTimer> m_durationTimer;
    AudioStream<qint64> m_durationStream;
    PcmFrameBuffer m_frameBuffer{kPcmFrameBytes};
    StreamSubscriptionPtr m_stateSubscription;
    StreamSubscriptionPtr m_audioSubscription;
    int m_restartCount = 0;
};

} // namespace vexo
