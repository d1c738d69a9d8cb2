#include "services/media/pcm_drift_compensator.h"

#include "services/media/pcm_level.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vexo {

namespace {

// Loop gains per window of one second: critically damped (kp^2 = 4 ki), settling in about 100 s,
// slow enough that no burst moves it and fast enough to hold a 1,000 ppm clock within a few ms.
constexpr double kProportional = 0.02;
constexpr double kIntegral = 0.0001;
// The age is smoothed over a few windows; irregular bursts make single windows noisy.
constexpr double kAgeSmoothing = 0.2;
// A burst raises the allowance at once; it shrinks by 8 samples (0.5 ms) per second afterwards.
constexpr qsizetype kJitterDecayPerWindow = 8;
// At most one corrected sample per tick (about 3,100 ppm).
constexpr double kMaxPerWindow = PcmDriftCompensator::kWindowTicks;
// Corrections that could not be applied yet (a short ring) are not banked beyond this.
constexpr double kMaxOwed = 2.0;

} // namespace

void PcmDriftCompensator::delivered(qsizetype heldSamples)
{
    ++m_deliveries;
    m_windowAge = std::max(m_windowAge, heldSamples);
}

int PcmDriftCompensator::samplesToTake(qsizetype heldSamples)
{
    m_windowFloor = m_windowFloor < 0 ? heldSamples : std::min(m_windowFloor, heldSamples);
    m_owed = std::clamp(m_owed + m_perTick, -kMaxOwed, kMaxOwed);
    int want = kBlockSamples;
    if (m_owed >= 1.0 && heldSamples > kBlockSamples)
        want = kBlockSamples + 1;
    else if (m_owed <= -1.0 && heldSamples >= kBlockSamples - 1)
        want = kBlockSamples - 1;
    if (++m_ticks >= kWindowTicks)
        closeWindow();
    return want;
}

void PcmDriftCompensator::taken(int samples)
{
    if (samples == kBlockSamples + 1) {
        m_owed -= 1.0;
        ++m_dropped;
    } else if (samples == kBlockSamples - 1) {
        m_owed += 1.0;
        ++m_repeated;
    }
}

void PcmDriftCompensator::reset()
{
    *this = PcmDriftCompensator{};
}

void PcmDriftCompensator::closeWindow()
{
    const int deliveries = std::exchange(m_deliveries, 0);
    const qsizetype windowAge = std::exchange(m_windowAge, 0);
    const qsizetype floor = std::max<qsizetype>(0, std::exchange(m_windowFloor, -1));
    m_ticks = 0;
    ++m_windows;
    // A source that delivered nothing tells nothing about its clock: hold the estimate, stop
    // correcting until it is heard again.
    m_delivering = deliveries > 0;
    if (!m_delivering) {
        m_perTick = 0;
        return;
    }
    m_jitter = std::max(windowAge - std::min(floor, windowAge), m_jitter - kJitterDecayPerWindow);
    m_age = m_age < 0 ? double(windowAge) : m_age + (double(windowAge) - m_age) * kAgeSmoothing;
    if (m_windows <= kSettleWindows)
        return;
    const double error = m_age - double(m_targetAge);
    const double wanted = kProportional * error + m_integral;
    const double applied = std::clamp(wanted, -kMaxPerWindow, kMaxPerWindow);
    // No wind-up while the correction is at its limit and the error would push it further.
    if (applied == wanted || (error > 0) != (wanted > 0))
        m_integral = std::clamp(m_integral + kIntegral * error, -kMaxPerWindow, kMaxPerWindow);
    m_perTick = applied / kWindowTicks;
}

QByteArray PcmDriftCompensator::fitToLength(const QByteArray &in, int outSamples)
{
    const qsizetype inSamples = in.size() / 2;
    if (inSamples == outSamples || inSamples < 2 || outSamples < 1 || std::abs(inSamples - outSamples) > 1)
        return in.left(qsizetype(outSamples) * 2);
    QByteArray out(qsizetype(outSamples) * 2, Qt::Uninitialized);
    // The seam sits mid-block between samples m and m + 1.
    const qsizetype m = inSamples / 2 - 1;
    const int mean = (readPcm16(in.constData(), m) + readPcm16(in.constData(), m + 1)) / 2;
    if (inSamples > outSamples) {
        std::memcpy(out.data(), in.constData(), size_t(m) * 2);
        writePcm16(out.data(), m, mean);
        std::memcpy(out.data() + (m + 1) * 2, in.constData() + (m + 2) * 2, size_t(inSamples - m - 2) * 2);
    } else {
        std::memcpy(out.data(), in.constData(), size_t(m + 1) * 2);
        writePcm16(out.data(), m + 1, mean);
        std::memcpy(out.data() + (m + 2) * 2, in.constData() + (m + 1) * 2, size_t(inSamples - m - 1) * 2);
    }
    return out;
}

} // namespace vexo
