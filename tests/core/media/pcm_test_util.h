/*
 * Builds and reads 16-bit PCM blocks for the audio tests, going through writePcm16 and readPcm16
 * so that a test can work with plain int samples.
 */
#pragma once

#include "services/media/pcm_level.h"

#include <QByteArray>

#include <cmath>
#include <numbers>
#include <vector>

namespace vexo::test {

inline QByteArray constantPcm(int samples, int value)
{
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        writePcm16(out.data(), i, value);
    return out;
}

inline QByteArray pcmFrom(const std::vector<int> &samples)
{
    QByteArray out(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        writePcm16(out.data(), qsizetype(i), samples[i]);
    return out;
}

inline std::vector<int> samplesOf(const QByteArray &pcm)
{
    // The division drops an odd last byte: 5 bytes give 2 samples.
    std::vector<int> out(size_t(pcm.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = readPcm16(pcm.constData(), qsizetype(i));
    return out;
}

inline double rmsOf(const QByteArray &pcm)
{
    const auto s = samplesOf(pcm);
    double sum = 0;
    for (int v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// Deterministic broadband noise, so correlation peaks are sharp.
inline std::vector<int> noise(int samples, int amplitude, unsigned seed)
{
    std::vector<int> out(static_cast<size_t>(samples));
    unsigned state = seed;
    for (auto &v : out) {
        // Unsigned arithmetic wraps, so the same seed gives the same sequence. The sample comes
        // from the high bits because the low bits of such a generator repeat quickly. With
        // amplitude 1000 the remainder is 0 to 2000 and the sample -1000 to 1000.
        state = state * 1664525u + 1013904223u;
        v = int((state >> 16) % unsigned(2 * amplitude + 1)) - amplitude;
    }
    return out;
}

} // namespace vexo::test
