#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::gateway {

// How the stand-in judges an uploaded voiceprint take, as the real service's quality check does in
// outline: "OK" for 16 kHz mono 16-bit speech, "NOISY_ENVIRONMENT" for a take with no voice in it
// (near silence), "AUDIO_INVALID" for anything that is no such WAV.
[[nodiscard]] QString voiceprintTakeVerdict(const QByteArray &wav);

} // namespace vexo::gateway
