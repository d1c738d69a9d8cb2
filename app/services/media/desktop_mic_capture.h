#pragma once

// Starting a microphone stream on the desktop: an ordered walk over candidate devices, each
// probed for a live signal while its audio already flows to the caller.

#include "services/media/audio_input_device.h"
#include "services/media/microphone_recorder.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

enum class MicStartFallback
{
    none,
    // A strictly pinned microphone failed and the operating system's default input took its place.
    osDefault,
    // The started device has another id than the preferred one but the same label.
    refreshedUid,
};

[[nodiscard]] QString micStartFallbackName(MicStartFallback fallback);

using SharedStreamSubscription = std::shared_ptr<StreamSubscription>;

struct MicStreamStartResult
{
    // None when every candidate failed.
    SharedStreamSubscription subscription;
    std::optional<AudioInputDevice> device;
    MicStartFallback fallback = MicStartFallback::none;
    int probePeak = 0;
    // The operating system's default input streams; device then names it when the recorder knows it.
    bool systemDefault = false;
};

// None stands for the operating system's default input.
using MicCandidate = std::optional<AudioInputDevice>;

inline constexpr int kMicProbeWindowMs = 350;
// How long a probed device may take to hand over its first packet.
inline constexpr int kMicProbeFirstPacketMs = 2000;
inline constexpr int kMicProbeSilencePeak = 31;
inline constexpr int kMicRetryPauseMs = 500;

[[nodiscard]] bool isBluetoothHandsFreeInput(const AudioInputDevice &device);
[[nodiscard]] bool isHardPinnedInputDevice(const std::optional<AudioInputDevice> &device);
[[nodiscard]] std::optional<AudioInputDevice> resolveInputDeviceByLabel(const AudioInputDeviceList &devices,
                                                                        const AudioInputDevice &preferred);
// Bluetooth hands-free inputs last; the listed order otherwise.
[[nodiscard]] AudioInputDeviceList rankDesktopInputDevices(const AudioInputDeviceList &devices);
[[nodiscard]] std::vector<MicCandidate> buildMicStartCandidates(const AudioInputDeviceList &devices, bool deviceOnly,
                                                                bool hardPinned,
                                                                const std::optional<AudioInputDevice> &preferred);
// The recorder's input list; a failure is logged and gives an empty list.
AudioTask<AudioInputDeviceList> listDesktopInputDevices(MicrophoneRecorder &recorder);

// Stream settings of every candidate of a meeting microphone.
[[nodiscard]] MicStreamSettings desktopMicStreamSettings(const MicCandidate &device);

struct MicStreamCallbacks
{
    std::function<void(const QByteArray &chunk)> onData;
    std::function<void(const AudioError &error)> onError;
};

// Stops the recorder when it is recording. A failed stop is logged as stopFailedLog followed by
// the error; a failed check only when checkFailedLog is given.
AudioTask<Done> stopMicIfActive(std::shared_ptr<MicrophoneRecorder> recorder, QString stopFailedLog,
                            QString checkFailedLog = {});

// Walks the candidates until one streams (and, where probed, shows a live signal). Every
// non-empty chunk of the accepted stream reaches onData, the probed ones included.
AudioTask<MicStreamStartResult> tryStartMicrophoneStream(Clock &clock, std::optional<AudioInputDevice> preferred,
                                                     bool deviceOnly, MicStreamCallbacks callbacks,
                                                     std::shared_ptr<MicrophoneRecorder> recorder);

} // namespace vexo
