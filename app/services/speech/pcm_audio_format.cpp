/*
 * Reads a PCM stream's shape out of a variant map and wraps raw samples in a WAV header. The
 * header is appended field by field, so the order of the putTag and putLe calls is the byte layout
 * itself.
 */
#include "services/speech/pcm_audio_format.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace vexo {

namespace {

int numberOr(const QVariantMap &map, const char *key, int fallback)
{
    const QVariant value = map.value(QLatin1String(key));
    bool ok = false;
    const double number = value.toDouble(&ok);
    // QVariant would turn the text "24000" into a number, so the type check is what sends strings
    // to the fallback. NaN and infinity are refused because converting them to int is undefined.
    if (!value.isValid() || !ok || !std::isfinite(number) || value.typeId() == QMetaType::QString)
        return fallback;
    return int(std::trunc(number));
}

void putTag(QByteArray &out, const char (&tag)[5])
{
    out.append(tag, 4);
}

template<typename T> void putLe(QByteArray &out, T value)
{
    std::array<char, sizeof(T)> bytes {};
    qToLittleEndian(value, bytes.data());
    out.append(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

PcmAudioConfig PcmAudioConfig::fromMap(const QVariantMap &map)
{
    const PcmAudioConfig defaults;
    return { numberOr(map, "sampleRate", defaults.sampleRate), numberOr(map, "channel", defaults.channel),
        numberOr(map, "bitsPerSample", defaults.bitsPerSample) };
}

QByteArray pcm16LeToWav(const QByteArray &pcm, quint32 sampleRate)
{
    const quint32 rate = sampleRate;
    constexpr quint16 channels = 1;
    constexpr quint16 bits = 16;
    const auto length = quint32(pcm.size());
    QByteArray out;
    out.reserve(44 + pcm.size());
    putTag(out, "RIFF");
    // Counts what follows this field: the 44-byte header less its first 8 bytes, plus the samples.
    // 48,000 bytes of PCM give 48,036.
    putLe<quint32>(out, length + 36);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putLe<quint32>(out, 16);
    putLe<quint16>(out, 1);
    putLe<quint16>(out, channels);
    putLe<quint32>(out, rate);
    // Bytes per second: 24,000 × 1 × 16 / 8 = 48,000 at the default rate.
    putLe<quint32>(out, rate * channels * bits / 8);
    putLe<quint16>(out, channels * bits / 8);
    putLe<quint16>(out, bits);
    putTag(out, "data");
    putLe<quint32>(out, length);
    out.append(pcm);
    return out;
}

} // namespace vexo
