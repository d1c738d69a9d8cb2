/*
 * Checks with a manual clock that a burst of refresh requests ends in one rebuild and that
 * rebuilds stay at least 80 ms apart. Requests collect their two scroll flags until a rebuild
 * delivers them, a rebuild refused while unmounted keeps them, and requests after dispose do
 * nothing.
 */
#include "mock/manual_clock.h"
#include "services/recording/meeting_ui_refresh_coalescer.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

struct CoalescerRig
{
    ManualClock clock;
    bool mounted = true;
    QList<QPair<bool, bool>> flushes;
    // Declared last, so the clock and the fields its callbacks use are built before it and
    // destroyed after it.
    MeetingUiRefreshCoalescer coalescer{clock, [this] { return mounted; },
                                        [this](bool transcript, bool interpret) { flushes.append({transcript, interpret}); }};
};

TEST(MeetingUiRefreshCoalescer, ABurstBecomesOneRebuildCarryingEveryScroll)
{
    CoalescerRig rig;
    rig.coalescer.markDirty(true, false);
    for (int i = 0; i < 9; ++i) {
        rig.clock.advanceBy(5);
        rig.coalescer.markDirty(false, i == 4);
    }
    EXPECT_TRUE(rig.flushes.isEmpty());
    // Nine steps of 5 ms make 45, so this stops at 79 ms, one short of the interval.
    rig.clock.advanceBy(80 - 45 - 1);
    EXPECT_TRUE(rig.flushes.isEmpty()) << "the first request waits the full 80 ms";
    rig.clock.advanceBy(1);
    ASSERT_EQ(rig.flushes.size(), 1);
    EXPECT_EQ(rig.flushes[0], qMakePair(true, true));
    // The first request opened the wait and is not counted; the nine after it are.
    EXPECT_EQ(rig.coalescer.coalescedCount(), 9);
    EXPECT_EQ(rig.coalescer.flushCount(), 1);
}

TEST(MeetingUiRefreshCoalescer, RebuildsAreNeverCloserThanTheInterval)
{
    CoalescerRig rig;
    rig.coalescer.markDirty();
    rig.clock.advanceBy(80);
    ASSERT_EQ(rig.flushes.size(), 1);
    rig.clock.advanceBy(30);
    rig.coalescer.markDirty();
    // The last rebuild was at 80 ms and this request came at 110. It waits until 160, which is 50
    // ms and not a full 80.
    rig.clock.advanceBy(49);
    EXPECT_EQ(rig.flushes.size(), 1);
    rig.clock.advanceBy(1);
    EXPECT_EQ(rig.flushes.size(), 2);
    // Long after the last rebuild a request rebuilds at once, inside the call.
    rig.clock.advanceBy(500);
    rig.coalescer.markDirty(false, true);
    ASSERT_EQ(rig.flushes.size(), 3);
    EXPECT_EQ(rig.flushes[2], qMakePair(false, true));
}

TEST(MeetingUiRefreshCoalescer, ARefusedRebuildKeepsItsScrollForTheNextRequest)
{
    CoalescerRig rig;
    rig.mounted = false;
    rig.coalescer.markDirty(true, false);
    // Well past the interval, so the rebuild came due and was refused.
    rig.clock.advanceBy(200);
    EXPECT_TRUE(rig.flushes.isEmpty());
    rig.mounted = true;
    rig.coalescer.markDirty();
    rig.clock.advanceBy(80);
    ASSERT_EQ(rig.flushes.size(), 1);
    EXPECT_EQ(rig.flushes[0], qMakePair(true, false));
    rig.coalescer.dispose();
    rig.coalescer.markDirty();
    rig.clock.advanceBy(500);
    EXPECT_EQ(rig.flushes.size(), 1);
}

} // namespace
} // namespace vexo
