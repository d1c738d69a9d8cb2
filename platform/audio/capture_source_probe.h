#pragma once

namespace vexo::audio {

// Whether the PulseAudio server offers at least one capture source that is not a sink monitor.
// Blocks for at most timeoutMs (connect and listing); false when no server answers.
[[nodiscard]] bool hasPulseCaptureSource(int timeoutMs = 1000);

} // namespace vexo::audio
