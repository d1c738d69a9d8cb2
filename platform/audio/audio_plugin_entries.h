#pragma once

// The entries of the audio plug-in (libvexo_audio_plugin.so, engine_plugins/audio), which holds the
// PulseAudio backend. The functions of audio_system.h and capture_source_probe.h open it on first use.

#include "platform/audio/audio_system.h"

namespace vexo::audio::plugin {

inline constexpr char kLibrary[] = "libvexo_audio_plugin.so";

inline constexpr char kCreateSystemEntry[] = "vexo_audio_create_system";
// A new sound-server connection; the caller owns it.
using CreateSystem = AudioSystem *(*)(const QString &clientName, qint64 packetBatchMs);

inline constexpr char kHasCaptureSourceEntry[] = "vexo_audio_has_capture_source";
using HasCaptureSource = bool (*)(int timeoutMs);

} // namespace vexo::audio::plugin
