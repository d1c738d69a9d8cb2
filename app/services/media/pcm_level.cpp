/*
 * Measures PCM16 blocks by reading each sample through readPcm16, and makes detached copies of
 * them; an odd last byte is ignored when measuring.
 */
#include "services/media/pcm_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vexo {

int estimatePcm16LeMonoVolume(const QByteArray &frame)
{
    const qsizetype length = frame.size();
    if (length < 2)
        return 0;
    const qsizetype samples = length / 2;
    // Whole numbers: the sum is exact (and so the same as a sum of doubles) and the loop vectorises.
    int peak = 0;
    qint64 sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const int value = std::abs(readPcm16(frame.constData(), i));
        peak = std::max(peak, value);
        sum += value;
    }
    if (peak < 32)
        return 0;
    const double mean = double(sum) / double(samples);
    const double level = std::round(mean / 2500.0 * 100.0);
    // Sound past the peak check shows at least 1: a mean of 10 rounds to 0 and becomes 1, while a
    // mean of 500 gives 20.
    return static_cast<int>(std::clamp(level, 1.0, 100.0));
}

int estimatePcm16PeakAbs(const QByteArray &block)
{
    const qsizetype samples = block.size() / 2;
    int peak = 0;
    for (qsizetype i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(readPcm16(block.constData(), i)));
    return peak;
}

QByteArray passthroughPcm16(const QByteArray &block)
{
    // Building from pointer and size copies the bytes; returning block itself would share its
    // storage.
    return QByteArray(block.constData(), block.size());
}

} // namespace vexo
