#pragma once

// The recorder facility every microphone path uses: permission, the input list and a PCM stream
// of one device. One instance records one stream at a time. Event-loop thread only.

#include "services/media/audio_task.h"
#include "services/media/audio_input_device.h"
#include "services/media/audio_stream.h"

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

struct MicStreamSettings
{
    // Always 16-bit PCM.
    int bitRate = 128000;
    int sampleRate = 16000;
    int numChannels = 1;
    // None: the operating system's default input.
    std::optional<AudioInputDevice> device;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
    // Whether recording pauses on audio interruptions.
    bool pauseOnInterruption = false;
};

enum class MicRecorderState
{
    Pause,
    Record,
    Stop,
};

class MicrophoneRecorder
{
public:
    virtual ~MicrophoneRecorder() = default;

    virtual AudioTask<bool> hasPermission() = 0;
    virtual AudioTask<AudioInputDeviceList> listInputDevices() = 0;
    // The stream of PCM chunks of a started capture; a stream started before is stopped first.
    virtual AudioTask<PcmStream> startStream(MicStreamSettings settings) = 0;
    virtual AudioTask<bool> isRecording() = 0;
    // The device the started stream reads from, the default input resolved; none when not known.
    [[nodiscard]] virtual std::optional<AudioInputDevice> streamDevice() const { return std::nullopt; }
    virtual AudioTask<Done> pause() = 0;
    virtual AudioTask<Done> stop() = 0;
    virtual AudioTask<Done> dispose() = 0;
    [[nodiscard]] virtual AudioStream<MicRecorderState> stateChanges() = 0;
};

using MicrophoneRecorderFactory = std::function<std::shared_ptr<MicrophoneRecorder>()>;

} // namespace vexo
