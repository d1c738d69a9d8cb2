#include "services/media/reference_echo_canceller.h"

#include "services/media/pcm_level.h"
#include "services/media/pcm_mix.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo {

namespace {

int delayFromMs(int ms)
{
    return std::max(1, static_cast<int>(std::lround(double(ms) * ReferenceEchoCanceller::kSampleRate / 1000.0)));
}

} // namespace

ReferenceEchoCanceller::ReferenceEchoCanceller()
    : m_delaySamples(delayFromMs(kInitialDelayMs))
    , m_minDelaySamples(delayFromMs(kMinDelayMs))
    , m_maxDelaySamples(delayFromMs(kMaxDelayMs))
    , m_history(size_t(m_maxDelaySamples + 4096 + 8), 0.0f)
    , m_subtractionGain(kInitialSubtractionGain)
{
}

void ReferenceEchoCanceller::reset()
{
    m_delaySamples = delayFromMs(kInitialDelayMs);
    m_subtractionGain = kInitialSubtractionGain;
    m_processedChunks = 0;
    m_referenceSamplesWritten = 0;
    m_historyWritePos = 0;
    std::fill(m_history.begin(), m_history.end(), 0.0f);
}

void ReferenceEchoCanceller::ensureHistory(qsizetype needed)
{
    const auto capacity = qsizetype(m_history.size());
    if (capacity >= needed)
        return;
    std::vector<float> grown(size_t(std::max(needed, capacity * 2)), 0.0f);
    // Oldest first: from the write position to the end, then the start up to it.
    std::copy(m_history.begin() + m_historyWritePos, m_history.end(), grown.begin());
    std::copy(m_history.begin(), m_history.begin() + m_historyWritePos,
              grown.begin() + (capacity - m_historyWritePos));
    m_history = std::move(grown);
    m_historyWritePos = capacity;
}

QByteArray ReferenceEchoCanceller::cancelMicEcho(const QByteArray &system, const QByteArray &mic)
{
    const qsizetype n = std::min(system.size(), mic.size()) & ~qsizetype(1);
    if (n < 2)
        return {};
    const int count = int(n / 2);
    ensureHistory(count + m_maxDelaySamples + 8);

    m_ref.resize(size_t(count));
    m_mic.resize(size_t(count));
    m_delayed.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        m_ref[size_t(i)] = float(readPcm16(system.constData(), i) / 32768.0);
        m_mic[size_t(i)] = float(readPcm16(mic.constData(), i) / 32768.0);
    }

    const qsizetype p = m_historyWritePos;
    updateDelay(m_ref.data(), m_mic.data(), count, p);

    // The history holds more than a block plus the longest delay, so a delayed sample is always
    // written before it is read; indices wrap by comparison, not division.
    const auto capacity = qsizetype(m_history.size());
    const qsizetype delay = std::clamp<qsizetype>(m_delaySamples, 0, capacity - 1);
    qsizetype readPos = p - delay;
    if (readPos < 0)
        readPos += capacity;
    for (int i = 0; i < count; ++i) {
        m_delayed[size_t(i)] = delay >= 1 ? m_history[size_t(readPos)] : 0.0f;
        if (++readPos == capacity)
            readPos = 0;
        m_history[size_t(m_historyWritePos)] = m_ref[size_t(i)];
        if (++m_historyWritePos == capacity)
            m_historyWritePos = 0;
    }
    m_referenceSamplesWritten += count;

    adaptGain(m_mic.data(), m_delayed.data(), count);

    double meanSquare = 0;
    for (int i = 0; i < count; ++i)
        meanSquare += double(m_delayed[size_t(i)]) * m_delayed[size_t(i)];
    meanSquare /= count;

    QByteArray out(n, Qt::Uninitialized);
    const bool subtract = meanSquare >= kEnergyFloor;
    for (int i = 0; i < count; ++i) {
        double e = m_mic[size_t(i)];
        if (subtract)
            e -= m_subtractionGain * m_delayed[size_t(i)];
        writePcm16(out.data(), i, pcm16FromUnit(std::clamp(e, -1.0, 1.0)));
    }
    ++m_processedChunks;
    return out;
}

QByteArray ReferenceEchoCanceller::mixWithCancellation(const QByteArray &system, const QByteArray &mic)
{
    return mixPcm16(system, cancelMicEcho(system, mic));
}

void ReferenceEchoCanceller::updateDelay(const float *ref, const float *mic, int count, qsizetype p)
{
    if (m_processedChunks % kDelaySearchInterval != 0)
        return;
    if (m_referenceSamplesWritten < qint64(m_maxDelaySamples) + count)
        return;
    // One contiguous window: the newest maxDelay history samples, then this block's reference. A
    // candidate k reads window[maxDelay + i - k], which is the history for i < k and the block's own
    // reference ref[i - k] for i >= k (that part is not in the history yet).
    const auto capacity = qsizetype(m_history.size());
    const int maxDelay = m_maxDelaySamples;
    m_window.resize(size_t(maxDelay + count));
    qsizetype index = (p - maxDelay) % capacity;
    if (index < 0)
        index += capacity;
    for (int j = 0; j < maxDelay; ++j) {
        m_window[size_t(j)] = m_history[size_t(index)];
        if (++index == capacity)
            index = 0;
    }
    std::copy(ref, ref + count, m_window.begin() + maxDelay);
    const float *window = m_window.data();

    // Energy of the candidate's span, slid one sample per candidate.
    const int firstBase = maxDelay - m_minDelaySamples;
    double energy = 0;
    for (int i = 0; i < count; ++i)
        energy += double(window[firstBase + i]) * window[firstBase + i];

    double bestScore = -std::numeric_limits<double>::infinity();
    int bestDelay = m_delaySamples;
    for (int k = m_minDelaySamples; k <= maxDelay; ++k) {
        const float *r = window + (maxDelay - k);
        if (k > m_minDelaySamples) {
            energy += double(r[0]) * r[0];
            energy -= double(r[count]) * r[count];
            energy = std::max(energy, 0.0);
        }
        float lanes[8] = {};
        int i = 0;
        for (; i + 8 <= count; i += 8)
            for (int l = 0; l < 8; ++l)
                lanes[l] += mic[i + l] * r[i + l];
        double cross = 0;
        for (float lane : lanes)
            cross += lane;
        for (; i < count; ++i)
            cross += double(mic[i]) * r[i];
        const double score = energy <= kEnergyFloor ? 0.0 : std::abs(cross) / std::sqrt(energy);
        if (score > bestScore) {
            bestScore = score;
            bestDelay = k;
        }
    }
    if (bestScore > 0.01)
        m_delaySamples = bestDelay;
}

void ReferenceEchoCanceller::adaptGain(const float *mic, const float *delayed, int count)
{
    double energy = 0;
    double cross = 0;
    for (int i = 0; i < count; ++i) {
        energy += double(delayed[i]) * delayed[i];
        cross += double(mic[i]) * delayed[i];
    }
    if (count == 0 || energy < count * kEnergyFloor)
        return;
    const double target = std::clamp(cross / energy, 0.0, kMaxSubtractionGain);
    m_subtractionGain = std::clamp(m_subtractionGain + (target - m_subtractionGain) * kGainAdaptRate, 0.0,
                                   kMaxSubtractionGain);
}

} // namespace vexo
