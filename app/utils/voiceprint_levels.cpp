/*
 * Turns volume samples into the bar levels of a waveform. A push copies the current levels, then
 * either shifts them by one bar or recomputes them from the profile, and hands the result to
 * setLevels. A reset goes through setLevels too, so observers hear of both in the same way.
 */
#include "utils/voiceprint_levels.h"

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// The span above the floor: full volume reaches 0.85 + 0.15 = 1.
constexpr double kVoiceRange = 1.0 - kVoiceprintFloorLevel;

VoiceprintLevelArray floorLevels()
{
    VoiceprintLevelArray a;
    a.fill(kVoiceprintFloorLevel);
    return a;
}

double clampedShare(double volume)
{
    // NaN counts as silence rather than poisoning every bar.
    if (!std::isfinite(volume))
        return 0;
    return std::clamp(volume / 100.0, 0.0, 1.0);
}

} // namespace

VoiceprintLevels::VoiceprintLevels(QObject *parent) : QObject(parent), m_levels(floorLevels()) {}

void VoiceprintLevels::setLevels(const VoiceprintLevelArray &levels)
{
    // Equal levels emit nothing, so continued silence at the floor causes no repaints.
    if (levels == m_levels)
        return;
    m_levels = levels;
    emit changed();
}

double voiceprintLevelForVolume(double volume)
{
    // The square root lifts quiet sounds: volume 25 gives 0.85 × 0.5 + 0.15 = 0.575 rather than
    // 0.3625.
    return kVoiceRange * std::sqrt(clampedShare(volume)) + kVoiceprintFloorLevel;
}

const VoiceprintLevelArray &voiceprintBounceProfile()
{
    // A symmetric hump, so speech swells from the middle out.
    static const VoiceprintLevelArray profile = [] {
        VoiceprintLevelArray p;
        const double mid = (kVoiceprintBarCount - 1) / 2.0;
        for (int i = 0; i < kVoiceprintBarCount; ++i) {
            const double d = (i - mid) / mid;
            // d runs from -1 to 1, so the cosine term is 0 at the ends and 1 in the middle, and
            // the share goes from 0.35 to 1.
            p[std::size_t(i)] = 0.35 + 0.65 * (0.5 + 0.5 * std::cos(d * 3.14159265358979323846));
        }
        return p;
    }();
    return profile;
}

std::unique_ptr<VoiceprintLevels> createVoiceprintLevelsNotifier()
{
    return std::make_unique<VoiceprintLevels>();
}

void pushVoiceprintVolumeSample(VoiceprintLevels &levels, double volume, VexoVoiceprintMotionMode mode)
{
    VoiceprintLevelArray next = levels.levels();
    if (mode == VexoVoiceprintMotionMode::scrollLeft) {
        // Rotating brings the oldest level to the back, where the newest overwrites it.
        std::rotate(next.begin(), next.begin() + 1, next.end());
        next.back() = voiceprintLevelForVolume(volume);
    } else {
        const double scale = std::sqrt(clampedShare(volume));
        const VoiceprintLevelArray &profile = voiceprintBounceProfile();
        for (std::size_t i = 0; i < next.size(); ++i)
            next[i] = kVoiceRange * profile[i] * scale + kVoiceprintFloorLevel;
    }
    levels.setLevels(next);
}

void resetVoiceprintLevels(VoiceprintLevels &levels) { levels.setLevels(floorLevels()); }

} // namespace vexo
