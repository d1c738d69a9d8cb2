#pragma once

#include <QObject>

#include <array>
#include <memory>

namespace vexo {

inline constexpr int kVoiceprintBarCount = 17;
inline constexpr double kVoiceprintFloorLevel = 0.15;

// How a volume sample moves the bars: scrollLeft shifts the history left and appends the newest
// level; bounce sets every bar from one fixed profile scaled by the sample.
enum class VexoVoiceprintMotionMode { scrollLeft, bounce };

using VoiceprintLevelArray = std::array<double, kVoiceprintBarCount>;

// The observable bar levels of a voiceprint waveform, each in floor..1. UI thread only.
class VoiceprintLevels : public QObject
{
    Q_OBJECT

public:
    explicit VoiceprintLevels(QObject *parent = nullptr);

    [[nodiscard]] const VoiceprintLevelArray &levels() const { return m_levels; }
    void setLevels(const VoiceprintLevelArray &levels);

signals:
    void changed();

private:
    VoiceprintLevelArray m_levels;
};

// The level a volume (0..100, clamped) gives a bar: 0.85 × sqrt(volume / 100) + floor.
[[nodiscard]] double voiceprintLevelForVolume(double volume);
// The bounce profile: a bar's share of the sample, highest in the middle.
[[nodiscard]] const VoiceprintLevelArray &voiceprintBounceProfile();

// 17 levels, all at the floor.
[[nodiscard]] std::unique_ptr<VoiceprintLevels> createVoiceprintLevelsNotifier();
void pushVoiceprintVolumeSample(VoiceprintLevels &levels, double volume, VexoVoiceprintMotionMode mode);
void resetVoiceprintLevels(VoiceprintLevels &levels);

} // namespace vexo
