#pragma once

// The entries of the media plug-in (libvexo_media_plugin.so, engine_plugins/media), which holds all
// the code on Qt Multimedia: the app's players and speech output, the cameras and the call's audio
// output. Qt Multimedia brings a dozen libraries of its own (FFmpeg, the sound server's client),
// which a start that plays, films and calls nothing should not map. The app's entries are in
// app/services/media/media_plugin.h.

#include <QtGlobal>

class QIODevice;

namespace vexo::camera {
class CameraBackend;
}

namespace vexo::media_plugin {

inline constexpr char kLibrary[] = "libvexo_media_plugin.so";

// Audio pulled from a device on the default output until it is destroyed.
class PullAudioOutput
{
public:
    virtual ~PullAudioOutput() = default;
};

inline constexpr char kCreateCameraBackendEntry[] = "vexo_media_create_camera_backend";
// Qt Multimedia's cameras, without the test pattern; the caller owns it.
using CreateCameraBackend = camera::CameraBackend *(*)();

inline constexpr char kOpenPullOutputEntry[] = "vexo_media_open_pull_output";
// 16-bit PCM at the rate and channels, pulled from source (which outlives it) through a buffer
// of bufferBytes; the caller owns it.
using OpenPullOutput = PullAudioOutput *(*)(QIODevice *source, int sampleRate, int channels, int bufferBytes);

} // namespace vexo::media_plugin
