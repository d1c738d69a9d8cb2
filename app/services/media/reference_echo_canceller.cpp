#include "services/media/reference_echo_canceller.h"

#include "services/media/pcm_level.h"
#include "services/media/pcm_mix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo {

namespace {

int delayFromMs(int ms)
{
    return std::max(1, static_cast<int>(std::lround(double(ms) * ReferenceEchoCanceller::kSampleRate / 1000.0)));
}

// PCM16 samples as floats in [-1, 1). A sample over 32768 is exact in a float, so scaling the float
// gives the same value as dividing in double and narrowing.
void unitSamples(const char *pcm, int count, float *out)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 unit = _mm_set1_ps(1.0f / 32768.0f);
    for (; i + 8 <= count; i += 8) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pcm + i * 2));
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16);
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(low), unit));
        _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), unit));
    }
#endif
    for (; i < count; ++i)
        out[i] = float(readPcm16(pcm, i) / 32768.0);
}

// The correlation of mic with one candidate's span r: eight float lanes over the block's whole groups of
// eight, added up in double, then the rest in double.
double crossCorrelation(const float *mic, const float *r, int count)
{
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
    return cross;
}

// crossCorrelation for the candidates whose spans start at first, first - 1, ... (candidates of them).
// Four candidates share each load of mic and keep eight sums going at once, which hides the adds'
// latency; every lane adds its products in the same order as above, so the sums are the same.
void crossCorrelations(const float *mic, const float *first, int count, int candidates, double *out)
{
    int c = 0;
#if defined(__SSE2__)
    const int whole = count & ~7;
    for (; c + 4 <= candidates; c += 4) {
        // Named sums, so that all eight stay in registers.
        __m128 low0 = _mm_setzero_ps(), high0 = low0, low1 = low0, high1 = low0;
        __m128 low2 = low0, high2 = low0, low3 = low0, high3 = low0;
        const float *r = first - c;
        for (int i = 0; i < whole; i += 8) {
            const __m128 micLow = _mm_loadu_ps(mic + i);
            const __m128 micHigh = _mm_loadu_ps(mic + i + 4);
            low0 = _mm_add_ps(low0, _mm_mul_ps(micLow, _mm_loadu_ps(r + i)));
            high0 = _mm_add_ps(high0, _mm_mul_ps(micHigh, _mm_loadu_ps(r + i + 4)));
            low1 = _mm_add_ps(low1, _mm_mul_ps(micLow, _mm_loadu_ps(r - 1 + i)));
            high1 = _mm_add_ps(high1, _mm_mul_ps(micHigh, _mm_loadu_ps(r - 1 + i + 4)));
            low2 = _mm_add_ps(low2, _mm_mul_ps(micLow, _mm_loadu_ps(r - 2 + i)));
            high2 = _mm_add_ps(high2, _mm_mul_ps(micHigh, _mm_loadu_ps(r - 2 + i + 4)));
            low3 = _mm_add_ps(low3, _mm_mul_ps(micLow, _mm_loadu_ps(r - 3 + i)));
            high3 = _mm_add_ps(high3, _mm_mul_ps(micHigh, _mm_loadu_ps(r - 3 + i + 4)));
        }
        const __m128 sums[4][2] = {{low0, high0}, {low1, high1}, {low2, high2}, {low3, high3}};
        for (int j = 0; j < 4; ++j) {
            float lanes[8];
            _mm_storeu_ps(lanes, sums[j][0]);
            _mm_storeu_ps(lanes + 4, sums[j][1]);
            double cross = 0;
            for (float lane : lanes)
                cross += lane;
            for (int i = whole; i < count; ++i)
                cross += double(mic[i]) * r[i - j];
            out[c + j] = cross;
        }
    }
#endif
    for (; c < candidates; ++c)
        out[c] = crossCorrelation(mic, first - c, count);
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
    unitSamples(system.constData(), count, m_ref.data());
    unitSamples(mic.constData(), count, m_mic.data());

    const qsizetype p = m_historyWritePos;
    updateDelay(m_ref.data(), m_mic.data(), count, p);

    // The history holds more than a block plus the longest delay: the delayed signal is the history
    // before this block for its first delay samples and this block's own reference after them. Both
    // are copied in runs, the history's wrapping in at most two.
    const auto capacity = qsizetype(m_history.size());
    const qsizetype delay = std::clamp<qsizetype>(m_delaySamples, 0, capacity - 1);
    const float *history = m_history.data();
    float *delayed = m_delayed.data();
    if (delay == 0) {
        std::fill(delayed, delayed + count, 0.0f);
    } else {
        const qsizetype fromHistory = std::min<qsizetype>(delay, count);
        const qsizetype readPos = p - delay < 0 ? p - delay + capacity : p - delay;
        const qsizetype beforeWrap = std::min(fromHistory, capacity - readPos);
        std::copy(history + readPos, history + readPos + beforeWrap, delayed);
        std::copy(history, history + (fromHistory - beforeWrap), delayed + beforeWrap);
        std::copy(m_ref.data(), m_ref.data() + (count - fromHistory), delayed + fromHistory);
    }
    const qsizetype beforeWrap = std::min<qsizetype>(count, capacity - p);
    std::copy(m_ref.data(), m_ref.data() + beforeWrap, m_history.begin() + p);
    std::copy(m_ref.data() + beforeWrap, m_ref.data() + count, m_history.begin());
    m_historyWritePos = (p + count) % capacity;
    m_referenceSamplesWritten += count;

    adaptGain(m_mic.data(), m_delayed.data(), count);

    double meanSquare = 0;
    for (int i = 0; i < count; ++i)
        meanSquare += double(m_delayed[size_t(i)]) * m_delayed[size_t(i)];
    meanSquare /= count;

    QByteArray out(n, Qt::Uninitialized);
    // Without the subtraction the gain is zero: the same samples, in one branch-free loop that
    // vectorises (a finite sample clamped to [-1, 1] needs none of pcm16FromUnit's checks).
    const double gain = meanSquare >= kEnergyFloor ? m_subtractionGain : 0.0;
    m_cancelled.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const double e = double(m_mic[size_t(i)]) - gain * double(m_delayed[size_t(i)]);
        m_cancelled[size_t(i)] = std::min(1.0, std::max(-1.0, e));
    }
    pcm16FromUnitsInRange(m_cancelled.data(), count, out.data());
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

    m_cross.resize(size_t(maxDelay - m_minDelaySamples + 1));
    crossCorrelations(mic, window + (maxDelay - m_minDelaySamples), count, int(m_cross.size()), m_cross.data());

    double bestScore = -std::numeric_limits<double>::infinity();
    int bestDelay = m_delaySamples;
    for (int k = m_minDelaySamples; k <= maxDelay; ++k) {
        const float *r = window + (maxDelay - k);
        if (k > m_minDelaySamples) {
            energy += double(r[0]) * r[0];
            energy -= double(r[count]) * r[count];
            energy = std::max(energy, 0.0);
        }
        const double cross = m_cross[size_t(k - m_minDelaySamples)];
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
