/*
 * Drives the scroll manager through a fake position and a hand-run frame queue, so that no real
 * list or timer is needed. Offset 0 is the newest end, and larger offsets lie further back in the
 * history. A test moves the position, tells the manager about it, then lets queued frames run and
 * reads the flags. The fixture's callbacks count reported changes and forced applies, and store
 * the deferred steps in frames.
 */
#include "services/chat/chat_scroll_manager.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>

using namespace vexo;

namespace {

// A list of known length whose offset the test sets; frames run when the test says so.
class ScrollManagerPosition : public ChatScrollPosition
{
public:
    bool isAttached() const override { return attached; }
    bool hasExtents() const override { return true; }
    double pixels() const override { return offset; }
    double maxExtent() const override { return extent; }
    bool isUserScrolling() const override { return dragging; }
    // Counting the jumps lets a test tell "no jump" from a jump to where the list already was.
    void jumpTo(double to) override
    {
        offset = to;
        ++jumps;
    }
    // The animation ends at once and calls done before returning, so what the manager does on
    // completion is already visible to the next line of a test.
    void animateTo(double to, int durationMs, std::function<void()> done) override
    {
        animatedMs = durationMs;
        offset = to;
        done();
    }

    bool attached = true;
    bool dragging = false;
    double offset = 0;
    double extent = 5000;
    int jumps = 0;
    int animatedMs = 0;
};

class ChatScrollManagerTest : public ::testing::Test
{
protected:
    // Adding the bool to forcedApplies counts forced applies alone, since a false adds 0.
    ChatScrollManagerTest()
        : manager(position,
            { [] { return true; }, [this] { ++changes; }, [this](bool force) { forcedApplies += force; },
                [this](std::function<void()> step) { frames.append(std::move(step)); } })
    { }
    // Also runs steps that are queued by the steps it runs, until none is left. A step that always
    // queued another would keep this from returning.
    void runFrames()
    {
        while (!frames.isEmpty())
            frames.takeFirst()();
    }
    // The queue is emptied before its steps run, so whatever they queue waits for the next call.
    // This lets a test change the position between two frames.
    void runOneFrame()
    {
        const QList<std::function<void()>> due = std::exchange(frames, {});
        for (const auto &step : due)
            step();
    }
    // The offset is set first so that both calls see the new position. Depth 0 in the notification
    // stands for the list itself; nested scrollables have a greater one.
    void scrollTo(double offset)
    {
        position.offset = offset;
        manager.onScrollNotification({ ChatScrollNotification::Kind::scrollUpdate, 0, true });
        manager.onMessageScroll();
    }

    ScrollManagerPosition position;
    int changes = 0;
    int forcedApplies = 0;
    QList<std::function<void()>> frames;
    // Declared last because members are built in declaration order: the manager is given position,
    // and its callbacks use the counters and the frame queue.
    ChatScrollManager manager;
};

} // namespace

TEST_F(ChatScrollManagerTest, HoldBackStartsBeyondOneHundredTwentyPixels)
{
    // The limit itself still counts as near the end: 120 changes nothing, 121 locks. The single
    // change counted below is therefore the one from crossing it.
    scrollTo(120);
    EXPECT_FALSE(manager.jumpButtonVisible());
    EXPECT_FALSE(manager.shouldDeferStreamUiRebuild());
    EXPECT_TRUE(manager.stickToLatest());

    scrollTo(121);
    EXPECT_TRUE(manager.jumpButtonVisible());
    EXPECT_TRUE(manager.autoScrollLocked());
    EXPECT_FALSE(manager.stickToLatest());
    EXPECT_TRUE(manager.shouldDeferStreamUiRebuild());
    EXPECT_EQ(changes, 1);

    // Coming back within 120 px shows what was held back and resumes following.
    scrollTo(120);
    EXPECT_FALSE(manager.jumpButtonVisible());
    EXPECT_GE(forcedApplies, 1);
    EXPECT_FALSE(manager.autoScrollLocked());
    EXPECT_TRUE(manager.stickToLatest());
    EXPECT_FALSE(manager.shouldDeferStreamUiRebuild());
}

TEST_F(ChatScrollManagerTest, ADragNearTheEndLocksUntilItIsLetGo)
{
    // At 20 px the distance alone would not lock, so the lock comes from the drag, marked by the
    // notification's last value being false. Updates are held back, yet no jump button appears
    // this close to the end.
    scrollTo(20);
    manager.onScrollNotification({ ChatScrollNotification::Kind::userScroll, 0, false });
    EXPECT_TRUE(manager.autoScrollLocked());
    EXPECT_FALSE(manager.jumpButtonVisible());
    EXPECT_TRUE(manager.shouldDeferStreamUiRebuild());
    manager.onScrollNotification({ ChatScrollNotification::Kind::userScroll, 0, true });
    EXPECT_FALSE(manager.autoScrollLocked());
    EXPECT_TRUE(manager.stickToLatest());

    // Nested scrollables never move the list's flags.
    manager.onScrollNotification({ ChatScrollNotification::Kind::userScroll, 1, false });
    EXPECT_FALSE(manager.autoScrollLocked());
}

TEST_F(ChatScrollManagerTest, FollowingKeepsTheNewestEndInView)
{
    position.offset = 60; // content grew under a reader who stayed near the end
    manager.followLatestIfStuck();
    manager.followLatestIfStuck(); // queued once per frame
    EXPECT_EQ(frames.size(), 1);
    runFrames();
    EXPECT_EQ(position.offset, 0);

    // Within half a pixel nothing is disturbed.
    const int jumps = position.jumps;
    // 0.3 is below the half pixel, so the jump count must stay as it was.
    position.offset = 0.3;
    manager.followLatestIfStuck();
    runFrames();
    EXPECT_EQ(position.jumps, jumps);

    // A drag during the frame locks instead of jumping.
    position.offset = 50;
    // The drag starts after the step is queued and before it runs, so the step has to look at the
    // position again when its frame comes.
    manager.followLatestIfStuck();
    position.dragging = true;
    runFrames();
    EXPECT_EQ(position.offset, 50);
    EXPECT_TRUE(manager.autoScrollLocked());

    // Away from the end it does not follow at all.
    position.dragging = false;
    // At 400 px the manager no longer sticks to the end, so the call does not even queue a step.
    scrollTo(400);
    manager.followLatestIfStuck();
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_EQ(position.offset, 400);
}

TEST_F(ChatScrollManagerTest, SendingWhileReadingHistoryJumpsOverTwoFrames)
{
    scrollTo(800);
    ASSERT_TRUE(manager.jumpButtonVisible());
    manager.scrollToLatestAfterUserSend();
    EXPECT_FALSE(manager.jumpButtonVisible());
    EXPECT_TRUE(manager.pendingSendScroll());
    EXPECT_FALSE(manager.shouldDeferStreamUiRebuild()); // owed jump: every update rebuilds
    // The first frame jumps and leaves a second step queued. That step corrects for content that
    // arrived in between, and the pending flag is cleared with it.
    runOneFrame();
    EXPECT_EQ(position.offset, 0);
    // The reply grew between the frames and pushed the end away again.
    position.offset = 300;
    runOneFrame();
    EXPECT_EQ(position.offset, 0);
    EXPECT_FALSE(manager.pendingSendScroll());
}

TEST_F(ChatScrollManagerTest, TheJumpButtonAnimatesAndShowsEverythingHeldBack)
{
    scrollTo(900);
    ASSERT_TRUE(manager.jumpButtonVisible());
    manager.scrollToLatest();
    EXPECT_EQ(position.animatedMs, 240);
    EXPECT_EQ(position.offset, 0);
    EXPECT_GE(forcedApplies, 1);
    EXPECT_FALSE(manager.jumpButtonVisible());
    EXPECT_TRUE(manager.stickToLatest());
    EXPECT_FALSE(manager.autoScrollLocked());
}

TEST_F(ChatScrollManagerTest, ResetReturnsToFollowingWithoutARebuild)
{
    // The change count is taken after the scroll, which itself reports a change. The reset has to
    // restore the flags and the offset without adding to it.
    scrollTo(900);
    const int before = changes;
    manager.reset();
    EXPECT_EQ(changes, before);
    EXPECT_EQ(position.offset, 0);
    EXPECT_FALSE(manager.jumpButtonVisible());
    EXPECT_TRUE(manager.stickToLatest());

    // With no list attached the offset must be left alone, so 50 stays.
    position.attached = false;
    position.offset = 50;
    manager.resetOffset();
    EXPECT_EQ(position.offset, 50);
}
