#pragma once

#include "services/media/audio_input_device_monitor.h"
#include "services/media/microphone_recorder.h"

#include <memory>

namespace vexo::audio {
class AudioSystem;
}

namespace vexo {

// The connection a window's recorders share: its packets are handed over a 320 ms frame's worth at a
// time, the size the recorder service cuts them to anyway, so a recording wakes the window a quarter
// as often.
[[nodiscard]] std::shared_ptr<audio::AudioSystem> recorderAudioSystem(const QString &clientName);
// Recorders on the session's sound server, all sharing one connection. Device id = source name,
// label = its description; monitors of playback devices are never listed.
[[nodiscard]] MicrophoneRecorderFactory pulseMicrophoneRecorderFactory(std::shared_ptr<audio::AudioSystem> system);
// The sound server's input-device events for an AudioInputDeviceMonitor: a source added, removed
// or changed polls the list at once.
[[nodiscard]] AudioInputDeviceMonitor::ChangeWatch pulseInputDeviceChangeWatch(std::shared_ptr<audio::AudioSystem> system);

} // namespace vexo
