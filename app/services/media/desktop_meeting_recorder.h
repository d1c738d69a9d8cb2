#pragma once

#include "services/media/desktop_audio_recorder.h"
#include "services/media/desktop_mic_capture.h"
#include "services/media/vexo_system_audio_capture.h"

#include <memory>
#include <optional>

namespace vexo {

class DualPcmStreamMixer;

// The desktop recorder of this machine: loopback of the default playback device through the
// system-audio plug-in and a microphone stream, fed into one DualPcmStreamMixer.
class DesktopMeetingRecorder final : public DesktopAudioRecorder, public std::enable_shared_from_this<DesktopMeetingRecorder>
{
public:
    static constexpr qint64 kSystemStartTimeoutMs = 8000;
    static constexpr qint64 kMicStartTimeoutMs = 10000;
    static constexpr qint64 kSwitchSettleMs = 150;

    explicit DesktopMeetingRecorder(const DesktopCaptureEnvironment &environment);
    ~DesktopMeetingRecorder() override;

    AudioTask<Done> start(bool forceMicOnly, bool deviceOnly, std::optional<AudioInputDevice> preferredMic,
                      int sampleRate = 16000) override;
    AudioTask<Done> stop() override;
    AudioTask<Done> dispose() override;
    void shutdown() override;
    AudioTask<bool> switchMicrophone(bool strict, AudioInputDevice device) override;
    [[nodiscard]] PcmStream audioStream() const override { return m_audioStream; }
    [[nodiscard]] QString captureBackend() const override;
    [[nodiscard]] bool micOnlyFallback() const override { return m_micOnlyFallback; }
    [[nodiscard]] bool micStreamActive() const override { return m_micStreamActive; }
    [[nodiscard]] std::optional<AudioInputDevice> preferredMic() const override { return m_preferredMic; }
    [[nodiscard]] std::optional<AudioInputDevice> inputDevice() const override { return m_inputMic; }

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool deviceOnly() const { return m_deviceOnly; }
    [[nodiscard]] const DualPcmStreamMixer *mixer() const { return m_mixer.get(); }

private:
    // One start of either shape: a new run with a fresh mixer, the loopback (dual only) and the
    // microphone each within their bound. A failed start is left for the caller to roll back.
    AudioTask<Done> startRun(bool micOnly);
    AudioTask<Done> startSystemCapture(quint64 run);
    AudioTask<MicStreamStartResult> startMicrophoneStream(quint64 run, const char *errorTag);
    AudioTask<Done> handleStartFailure(AudioError error);
    // Logs the failed start, rolls it back and gives its error as a state error.
    AudioTask<Done> failStart(AudioError error);
    // Ends all a run holds (mixer, streams, system capture, a recording microphone); `stopping`
    // words its error lines as a stop's.
    AudioTask<Done> rollbackStart(bool stopping = false);
    AudioTask<Done> releaseMicRecorder();
    void createMixer(bool micActive, bool systemActive);
    void dropMixer();
    void endRun();
    void publish(const QByteArray &block);
    void adoptMicStart(const MicStreamStartResult &started);
    [[nodiscard]] QString preferredLabel() const;

    DesktopCaptureEnvironment m_environment;
    Clock &m_clock;
    std::shared_ptr<MicrophoneRecorder> m_micRecorder;
    std::unique_ptr<VexoSystemAudioCapture> m_systemCapture;
    PcmStream m_audioStream;
    std::unique_ptr<DualPcmStreamMixer> m_mixer;
    StreamSubscriptionPtr m_systemSubscription;
    SharedStreamSubscription m_micSubscription;
    // Every start, stop and roll-back begins a new run; late steps of an older run undo themselves.
    quint64 m_run = 0;
    bool m_running = false;
    bool m_shutDown = false;
    std::optional<AudioInputDevice> m_preferredMic;
    std::optional<AudioInputDevice> m_inputMic;
    bool m_deviceOnly = false;
    bool m_micOnlyFallback = false;
    bool m_micStreamActive = false;
};

} // namespace vexo
