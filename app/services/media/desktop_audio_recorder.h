#pragma once

#include "services/media/audio_task.h"
#include "services/media/audio_input_device.h"
#include "services/media/audio_stream.h"
#include "services/media/microphone_recorder.h"

#include <functional>
#include <memory>
#include <optional>

namespace vexo::engine {
class BinaryMessenger;
}

namespace vexo {

// What a desktop recorder needs of its window: the channels of the system-audio plug-in, the
// clock of its timers and bounds, and the microphone recorders.
struct DesktopCaptureEnvironment
{
    engine::BinaryMessenger *messenger = nullptr;
    Clock *clock = nullptr;
    MicrophoneRecorderFactory recorders;
};

// A meeting's desktop capture: system audio and microphone mixed into 20 ms blocks of 16 kHz
// mono PCM16. Event-loop thread only; its caller serialises start, stop and switch.
class DesktopAudioRecorder
{
public:
    virtual ~DesktopAudioRecorder() = default;

    [[nodiscard]] static std::shared_ptr<DesktopAudioRecorder> create(const DesktopCaptureEnvironment &environment);

    virtual AudioTask<Done> start(bool forceMicOnly, bool deviceOnly, std::optional<AudioInputDevice> preferredMic,
                              int sampleRate = 16000)
        = 0;
    virtual AudioTask<Done> stop() = 0;
    virtual AudioTask<Done> dispose() = 0;
    // Synchronous teardown while the window's channels still live: capture stopped, channels and
    // streams dropped; later steps of any run end without touching them.
    virtual void shutdown() {}
    // True when the new microphone streams; otherwise the run goes on with system audio alone.
    virtual AudioTask<bool> switchMicrophone(bool strict, AudioInputDevice device) = 0;
    [[nodiscard]] virtual PcmStream audioStream() const = 0;
    [[nodiscard]] virtual QString captureBackend() const = 0;
    [[nodiscard]] virtual bool micOnlyFallback() const = 0;
    [[nodiscard]] virtual bool micStreamActive() const = 0;
    [[nodiscard]] virtual std::optional<AudioInputDevice> preferredMic() const = 0;
    // The microphone the run really streams from: none when none streams, or when the system
    // default stands in under a name the recorder does not know.
    [[nodiscard]] virtual std::optional<AudioInputDevice> inputDevice() const
    {
        return micStreamActive() ? preferredMic() : std::nullopt;
    }
};

using DesktopAudioRecorderFactory = std::function<std::shared_ptr<DesktopAudioRecorder>()>;

} // namespace vexo
