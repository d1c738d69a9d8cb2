#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace vexo {

// The shape of a PCM stream: every synthesised stream is 24 kHz, mono, signed 16-bit LE.
struct PcmAudioConfig
{
    int sampleRate = 24'000;
    int channel = 1;
    int bitsPerSample = 16;

    // "sampleRate", "channel" and "bitsPerSample" as numbers (truncated); the default for each
    // key that is absent or not a number.
    [[nodiscard]] static PcmAudioConfig fromMap(const QVariantMap &map);
    friend bool operator==(const PcmAudioConfig &, const PcmAudioConfig &) = default;
};

// The 44-byte RIFF header of a mono 16-bit clip at the given rate (24 kHz unless told) followed by
// the PCM unchanged; the header always describes that format, whatever the bytes are.
[[nodiscard]] QByteArray pcm16LeToWav(const QByteArray &pcm, quint32 sampleRate = 24'000);

} // namespace vexo
