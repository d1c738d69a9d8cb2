/*
 * Feeds volume values one frame at a time into a LowVolumeAudioMonitor and checks its flag and its
 * count of quiet frames. Quiet frames add up to 16 before the flag rises, a frame of 12 or more
 * starts over, and values in between change nothing.
 */
#include "services/recording/low_volume_audio_monitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace {

struct LowVolumeCase
{
    const char *name;
    std::vector<int> volumes;
    bool low;
    int count;
};

TEST(LowVolumeAudioMonitorTest, FlagFollowsTheCountedQuietFrames)
{
    const std::vector<int> fifteenQuiet(15, 5);
    std::vector<int> sixteenQuiet(16, 0);
    std::vector<int> interleaved;
    // The 11s neither count nor reset, so the sixteen 3s reach the limit although no two of them
    // are neighbours.
    for (int i = 0; i < 16; ++i) {
        interleaved.push_back(3);
        interleaved.push_back(11);
    }
    std::vector<int> recovered = sixteenQuiet;
    recovered.push_back(12);
    std::vector<int> heldAtEleven = sixteenQuiet;
    heldAtEleven.push_back(11);
    // Without a restart the 8 + 8 quiet frames would make 16 and raise the flag; with it the count
    // ends at 8.
    std::vector<int> loudInTheMiddle(8, 0);
    loudInTheMiddle.push_back(12);
    loudInTheMiddle.insert(loudInTheMiddle.end(), 8, 0);

    const LowVolumeCase cases[] = {
        {"fifteen quiet frames", fifteenQuiet, false, 15},
        {"sixteen quiet frames", sixteenQuiet, true, 16},
        {"six to eleven count nothing", interleaved, true, 16},
        {"twelve clears", recovered, false, 0},
        {"eleven keeps", heldAtEleven, true, 16},
        {"a loud frame restarts", loudInTheMiddle, false, 8},
    };
    for (const LowVolumeCase &c : cases) {
        LowVolumeAudioMonitor monitor;
        // Keeps the result of the last addVolume, which must agree with isLow().
        bool answer = false;
        for (int v : c.volumes)
            answer = monitor.addVolume(v);
        EXPECT_EQ(answer, c.low) << c.name;
        EXPECT_EQ(monitor.isLow(), c.low) << c.name;
        EXPECT_EQ(monitor.lowFrameCount(), c.count) << c.name;
    }
}

TEST(LowVolumeAudioMonitorTest, ResetClearsFlagAndCount)
{
    LowVolumeAudioMonitor monitor;
    for (int i = 0; i < 20; ++i)
        monitor.addVolume(1);
    ASSERT_TRUE(monitor.isLow());
    monitor.reset();
    EXPECT_FALSE(monitor.isLow());
    EXPECT_EQ(monitor.lowFrameCount(), 0);
    // Fifteen is one short of the limit, so a single frame left over from before the reset would
    // raise the flag here.
    for (int i = 0; i < 15; ++i)
        EXPECT_FALSE(monitor.addVolume(1));
}

} // namespace
} // namespace vexo
