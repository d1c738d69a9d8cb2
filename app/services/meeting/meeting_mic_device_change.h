#pragma once

#include "services/media/audio_input_device.h"

#include <QString>

#include <optional>

namespace vexo {

enum class MeetingMicDeviceChangeAction
{
    none,
    switchedToFallback,
    noDeviceAvailable,
    previousDeviceReappeared,
};

// What a change of the microphone list means for the recording.
struct MeetingMicDeviceChangeDecision
{
    MeetingMicDeviceChangeAction action = MeetingMicDeviceChangeAction::none;
    // With switchedToFallback.
    std::optional<AudioInputDevice> fallbackDevice;
    // With previousDeviceReappeared.
    std::optional<AudioInputDevice> reappearedDevice;
    // The label of the device that went away, with switchedToFallback and noDeviceAvailable.
    std::optional<QString> lostDeviceLabel;

    [[nodiscard]] static const MeetingMicDeviceChangeDecision &none();
    friend bool operator==(const MeetingMicDeviceChangeDecision &, const MeetingMicDeviceChangeDecision &) = default;
};

// The shown microphone went away: the system default takes over when listed, else the first device,
// or nothing is left. Otherwise the microphone lost earlier (missingId) may have come back. The
// first rule wins when both apply.
[[nodiscard]] MeetingMicDeviceChangeDecision decideMeetingMicDeviceChange(const std::optional<QString> &missingId,
                                                                         const AudioInputDeviceList &current,
                                                                         const AudioInputDeviceList &previous,
                                                                         const std::optional<AudioInputDevice> &shown,
                                                                         const std::optional<QString> &defaultId);

// True only when both ids, trimmed, are non-empty and differ: the system default input changed.
[[nodiscard]] bool shouldReassertPinnedInputOnSystemDefaultChange(const std::optional<QString> &newId,
                                                                  const std::optional<QString> &previousId);

} // namespace vexo
