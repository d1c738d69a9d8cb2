#pragma once

#include "platform/audio/audio_system.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vexo_desktop {

// Receives PCM chunks on the capture thread, with the engine's mutex held.
class CaptureEventSink
{
public:
    virtual ~CaptureEventSink() = default;
    virtual void success(const QByteArray &chunk) = 0;
};

// Records what the default playback device plays (its monitor, in the device's own mix format),
// turns it into mono PCM16, resamples it to the asked rate and sends 20 ms chunks to the sink.
// Follows the default device: a change or a stream failure re-binds on the capture thread.
// Start, Stop, IsRunning, ActivePlaybackDeviceName and SetEventSink: platform thread only.
class LoopbackCapture
{
public:
    using AudioSystemFactory = std::function<std::unique_ptr<vexo::audio::AudioSystem>()>;

    explicit LoopbackCapture(AudioSystemFactory factory = {});
    ~LoopbackCapture();
    LoopbackCapture(const LoopbackCapture &) = delete;
    LoopbackCapture &operator=(const LoopbackCapture &) = delete;

    // True when capture runs (also when it already ran; the first rate then stays). Blocks while
    // the device opens.
    bool Start(int rate, int channels);
    // Joins the capture thread (at most one 200 ms pause) and releases everything. Always true.
    bool Stop();
    [[nodiscard]] bool IsRunning() const { return running_.load(); }
    [[nodiscard]] QString ActivePlaybackDeviceName() const;
    void SetEventSink(std::unique_ptr<CaptureEventSink> sink);

    [[nodiscard]] int sampleRate() const { return sample_rate_; }
    // Why the last Start failed; kept inside the plug-in, never sent to the app.
    [[nodiscard]] QString lastFailureReason() const { return last_failure_; }
    [[nodiscard]] int rebindCount() const { return rebinds_.load(); }
    // Asks the capture thread to reopen the default device, as a device notification does.
    void RequestRebind() { rebind_requested_.exchange(true); }

private:
    bool OpenLoopbackClient(QString *reason);
    void ReleaseAudioClient();
    void Shutdown();
    void CaptureLoop();
    void EmitChunk(const QByteArray &chunk);

    mutable std::mutex mutex_;
    std::unique_ptr<CaptureEventSink> event_sink_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> rebind_requested_{false};
    std::atomic<bool> running_{false};
    int sample_rate_ = 16000;
    int channels_ = 1;
    const int chunk_ms_ = 20;
    AudioSystemFactory factory_;
    std::unique_ptr<vexo::audio::AudioSystem> system_;
    std::unique_ptr<vexo::audio::Subscription> notifier_;
    std::unique_ptr<vexo::audio::PacketCaptureStream> stream_;
    std::thread capture_thread_;
    QString device_name_;
    QString last_failure_;
    std::atomic<int> rebinds_{0};
};

} // namespace vexo_desktop
