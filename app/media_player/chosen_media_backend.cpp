#include "media_player/chosen_media_backend.h"

#include <QAudioOutput>

namespace vexo {

// Constructs a QAudioOutput with default settings and hands ownership to the caller.
std::unique_ptr<QAudioOutput> makeAudioOutputOnChosenBackend()
{
    return std::make_unique<QAudioOutput>();
}

} // namespace vexo
