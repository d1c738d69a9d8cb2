#include "media_player/chosen_media_backend.h"

#include <QAudioOutput>

namespace vexo {

std::unique_ptr<QAudioOutput> makeAudioOutputOnChosenBackend()
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return std::make_unique<QAudioOutput>();
}

} // namespace vexo
