/*
 * Judges a WAV held in memory in two steps: the fixed 44-byte header must match exactly, and then
 * the loudness of the samples decides between the two remaining verdicts.
 */
#include "tools/gateway/voiceprint_take.h"

#include <QtEndian>

#include <cmath>

namespace vexo::gateway {

namespace {

constexpr qsizetype kHeaderBytes = 44;
// Root mean square below which a 16-bit take holds no voice (about -50 dBFS).
constexpr double kSilenceRms = 100.0;

quint32 le32(const QByteArray &bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 le16(const QByteArray &bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

} // namespace

QString voiceprintTakeVerdict(const QByteArray &wav)
{
    const QString invalid = QStringLiteral("AUDIO_INVALID");
    // The size test runs first, so the fixed-offset reads below stay inside the buffer. A header
    // without samples fails too, which keeps the mean below from dividing by zero.
    if (wav.size() <= kHeaderBytes || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || wav.mid(36, 4) != "data")
        return invalid;
    const bool format = le16(wav, 20) == 1 && le16(wav, 22) == 1 && le32(wav, 24) == 16000 && le16(wav, 34) == 16;
    const quint32 length = le32(wav, 40);
    // Both length fields must fit the real size: a 32044-byte take needs 32000 at offset 40 and
    // 32036 at offset 4.
    if (!format || length != quint32(wav.size() - kHeaderBytes) || le32(wav, 4) != length + 36 || length % 2 != 0)
        return invalid;
    double sum = 0;
    const qsizetype samples = length / 2;
    for (qsizetype i = 0; i < samples; ++i) {
        const double sample = qFromLittleEndian<qint16>(wav.constData() + kHeaderBytes + 2 * i);
        sum += sample * sample;
    }
    return std::sqrt(sum / double(samples)) < kSilenceRms ? QStringLiteral("NOISY_ENVIRONMENT") : QStringLiteral("OK");
}

} // namespace vexo::gateway
