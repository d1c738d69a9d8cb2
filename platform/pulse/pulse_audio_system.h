#pragma once

// The PulseAudio backend of the audio facility. Only the audio plug-in (engine_plugins/audio) and
// the tests of the backend itself build it: callers go through platform/audio/audio_system.h, whose
// functions open the plug-in on first use, so a process that never records or lists devices never
// maps libpulse.

#include "platform/audio/audio_system.h"

namespace vexo::audio::pulse {

[[nodiscard]] std::unique_ptr<AudioSystem> createAudioSystem(const QString &clientName, std::chrono::milliseconds packetBatch);

// Whether the server offers at least one capture source that is not a sink monitor.
[[nodiscard]] bool hasCaptureSource(int timeoutMs);

} // namespace vexo::audio::pulse
