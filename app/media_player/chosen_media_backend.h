#pragma once

#include <memory>

class QAudioOutput;

namespace vexo {

// An audio output on the media back end the app plays with. Qt reads the back end once, when the
// first player or output is made: every player of the app makes its output here, so whichever
// comes first picks FFmpeg, which decodes files and URLs itself and plays through the sound server
// (the GStreamer one needs plug-ins the desktop may lack and can block the thread that makes it).
// UI thread.
[[nodiscard]] std::unique_ptr<QAudioOutput> makeAudioOutputOnChosenBackend();

} // namespace vexo
