#include "platform/audio/audio_plugin_entries.h"
#include "platform/pulse/pulse_audio_system.h"

// The audio plug-in's entries (platform/audio/audio_plugin_entries.h).

extern "C" Q_DECL_EXPORT vexo::audio::AudioSystem *vexo_audio_create_system(const QString &clientName, qint64 packetBatchMs)
{
    return vexo::audio::pulse::createAudioSystem(clientName, std::chrono::milliseconds(packetBatchMs)).release();
}

extern "C" Q_DECL_EXPORT bool vexo_audio_has_capture_source(int timeoutMs)
{
    return vexo::audio::pulse::hasCaptureSource(timeoutMs);
}

// The entries must match the types the callers cast them to.
static_assert(std::is_same_v<decltype(&vexo_audio_create_system), vexo::audio::plugin::CreateSystem>);
static_assert(std::is_same_v<decltype(&vexo_audio_has_capture_source), vexo::audio::plugin::HasCaptureSource>);
