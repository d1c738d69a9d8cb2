#include "services/media/pcm_drift_compensator.h"

#include "services/media/pcm_level.h"

#include <algorithm>
#include <cmath>

namespace vexo {

int PcmDriftCompensator::samplesToTake(qsizetype heldSamples)
{
    m_lowWater = m_lowWater < 0 ? heldSamples : std::min(m_lowWater, heldSamples);
    if (++m_ticks >= kWindowTicks)
        planNextWindow();
    return kBlockSamples + std::clamp(m_pending, -m_perTick, m_perTick);
}

void PcmDriftCompensator::taken(int samples)
{
    const int correction = samples - kBlockSamples;
    m_pending -= correction;
    if (correction > 0)
        m_dropped += correction;
    else
        m_repeated -= correction;
}

void PcmDriftCompensator::reset()
{
    *this = PcmDriftCompensator{};
}

void PcmDriftCompensator::planNextWindow()
{
    const qsizetype low = m_lowWater;
    m_ticks = 0;
    m_lowWater = -1;
    // A fresh plan replaces the old one: the window just measured already shows what was done.
    if (low > kHighSamples || low < kLowSamples) {
        const qsizetype error = low - kTargetSamples;
        m_perTick = std::abs(error) > kFarSamples ? kFarCorrectionPerTick : 1;
        m_pending = int(std::clamp<qsizetype>(error, -qsizetype(kWindowTicks) * m_perTick,
                                              qsizetype(kWindowTicks) * m_perTick));
    } else {
        m_pending = 0;
        m_perTick = 1;
    }
}

QByteArray PcmDriftCompensator::fitToLength(const QByteArray &in, int outSamples)
{
    const qsizetype inSamples = in.size() / 2;
    if (outSamples <= 0 || inSamples <= 0)
        return {};
    QByteArray out(qsizetype(outSamples) * 2, Qt::Uninitialized);
    if (inSamples == 1 || outSamples == 1) {
        for (int j = 0; j < outSamples; ++j)
            writePcm16(out.data(), j, readPcm16(in.constData(), 0));
        return out;
    }
    const double step = double(inSamples - 1) / double(outSamples - 1);
    for (int j = 0; j < outSamples; ++j) {
        const double position = j * step;
        const auto left = std::min(qsizetype(position), inSamples - 1);
        const auto right = std::min(left + 1, inSamples - 1);
        const double fraction = position - double(left);
        const double value = readPcm16(in.constData(), left) * (1.0 - fraction)
            + readPcm16(in.constData(), right) * fraction;
        writePcm16(out.data(), j, int(std::clamp(std::lround(value), -32768L, 32767L)));
    }
    return out;
}

} // namespace vexo
