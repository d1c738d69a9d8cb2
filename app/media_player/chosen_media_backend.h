#pragma once

#include <memory>

class QAudioOutput;

namespace vexo {

// An audio output on the media back end the app plays with. Qt reads the back end once, when the
// first player or output is made, from QT_MEDIA_BACKEND: the program's main sets it to FFmpeg before
// any thread runs (never here, where a write to the environment would race the threads reading it).
// FFmpeg decodes files and URLs itself and plays through the sound server; the GStreamer back end
// needs plug-ins the desktop may lack and can block the thread that makes it.
// UI thread.
[[nodiscard]] std::unique_ptr<QAudioOutput> makeAudioOutputOnChosenBackend();

} // namespace vexo
