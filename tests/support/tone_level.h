/*
 * Runs a two-value recurrence over the samples to measure one tone's strength.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vexo::test {

// Amplitude of one frequency (Goertzel), normalised to the sample count.
template<typename Sample> double toneLevel(const std::vector<Sample> &s, double hz, int rate = 16000)
{
    const double w = 2 * std::numbers::pi * hz / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (const Sample v : s) {
        const double s0 = double(v) + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A whole-cycle sine of amplitude 3 over 100 samples leaves a root of 150, and 2 * 150 / 100 =
    // 3; max() keeps rounding from handing sqrt a negative.
    return s.empty() ? 0 : 2 * std::sqrt(std::max(power, 0.0)) / double(s.size());
}

} // namespace vexo::test
