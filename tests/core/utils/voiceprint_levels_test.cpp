/*
 * Checks the 17 bar levels of a voiceprint display: their resting value, how a volume becomes a
 * height, and how the two motion modes spread it over the bars. Each stateful test makes its own
 * notifier, pushes samples and reads levels() back. A level is 0.85 times the square root of
 * volume/100, plus a floor of 0.15.
 */
#include "utils/voiceprint_levels.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexo;

namespace {

TEST(VoiceprintLevels, StartAndResetAtTheFloor)
{
    auto levels = createVoiceprintLevelsNotifier();
    ASSERT_EQ(levels->levels().size(), 17u);
    for (double l : levels->levels())
        EXPECT_DOUBLE_EQ(l, 0.15);
    // Lifts the bars off the floor so that the reset has something to undo. The spy is attached
    // afterwards, so this push is not in its count.
    pushVoiceprintVolumeSample(*levels, 80, VexoVoiceprintMotionMode::bounce);
    QSignalSpy changed(levels.get(), &VoiceprintLevels::changed);
    resetVoiceprintLevels(*levels);
    EXPECT_EQ(changed.count(), 1);
    for (double l : levels->levels())
        EXPECT_DOUBLE_EQ(l, 0.15);
    resetVoiceprintLevels(*levels);
    EXPECT_EQ(changed.count(), 1) << "no change, no signal";
}

TEST(VoiceprintLevels, VolumeMapsThroughTheSquareRootAndClamps)
{
    struct Case { double volume; double level; };
    // Volume 25 gives 0.85 * sqrt(0.25) + 0.15 = 0.575. Values outside 0 to 100 are clamped, and
    // NaN rests at the floor.
    const Case cases[] = {
        {0, 0.15}, {100, 1.0}, {25, 0.85 * 0.5 + 0.15}, {-20, 0.15}, {250, 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.15},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(voiceprintLevelForVolume(c.volume), c.level, 1e-12) << c.volume;
}

TEST(VoiceprintLevels, ScrollLeftShiftsTheHistoryAndAppends)
{
    auto levels = createVoiceprintLevelsNotifier();
    const double volumes[] = {100, 25, 0, 64};
    for (double v : volumes)
        pushVoiceprintVolumeSample(*levels, v, VexoVoiceprintMotionMode::scrollLeft);
    const auto &l = levels->levels();
    // The newest sample sits at the right end: 64 gives 0.85 * 0.8 + 0.15 = 0.83 in bar 16. The
    // oldest, 100, has moved left to bar 13, and the bars before it still hold the floor.
    EXPECT_DOUBLE_EQ(l[16], 0.85 * 0.8 + 0.15);
    EXPECT_DOUBLE_EQ(l[15], 0.15);
    EXPECT_DOUBLE_EQ(l[14], 0.85 * 0.5 + 0.15);
    EXPECT_DOUBLE_EQ(l[13], 1.0);
    for (int i = 0; i < 13; ++i)
        EXPECT_DOUBLE_EQ(l[std::size_t(i)], 0.15) << i;
}

TEST(VoiceprintLevels, BounceScalesOneProfileBySquareRootVolume)
{
    auto levels = createVoiceprintLevelsNotifier();
    pushVoiceprintVolumeSample(*levels, 100, VexoVoiceprintMotionMode::bounce);
    // Has to be a copy, because the next push changes the levels and both states are compared
    // below.
    const VoiceprintLevelArray loud = levels->levels();
    pushVoiceprintVolumeSample(*levels, 25, VexoVoiceprintMotionMode::bounce);
    const VoiceprintLevelArray soft = levels->levels();
    const auto &profile = voiceprintBounceProfile();
    for (std::size_t i = 0; i < 17; ++i) {
        EXPECT_NEAR(loud[i], 0.85 * profile[i] + 0.15, 1e-12);
        // The floor is taken off both sides first, since the volume scales just the part above it.
        EXPECT_NEAR(soft[i] - 0.15, (loud[i] - 0.15) * 0.5, 1e-12) << "sqrt(25/100) of the loud bar";
        EXPECT_LE(loud[i], 1.0);
        EXPECT_NEAR(profile[i], profile[16 - i], 1e-12) << "symmetric";
    }
    EXPECT_GT(loud[8], loud[0]) << "the middle bar rises highest";
    pushVoiceprintVolumeSample(*levels, 0, VexoVoiceprintMotionMode::bounce);
    for (double l : levels->levels())
        EXPECT_DOUBLE_EQ(l, 0.15) << "silence rests at the floor";
}

} // namespace
