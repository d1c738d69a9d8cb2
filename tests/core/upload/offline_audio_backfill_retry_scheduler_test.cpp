/*
 * Drives the retry scheduler with a manual clock, so whole retry intervals pass without waiting. A
 * failed flush arms a timer, the timer runs the given action, and the action's answer decides
 * whether another retry follows.
 */
#include "mock/manual_clock.h"
#include "services/upload/offline_audio_backfill_retry_scheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

struct RetryFixture : ::testing::Test
{
    ManualClock clock;
    OfflineAudioBackfillRetryScheduler scheduler{clock};
    int runs = 0;
    bool answer = false;

    OfflineAudioBackfillRetryScheduler::FlushAction action()
    {
        // The action holds the fixture and reads answer when it runs, so a test can change the
        // outcome after the retry was scheduled.
        return [this]() -> QCoro::Task<bool> {
            ++runs;
            co_return answer;
        };
    }
    void pass(qint64 ms)
    {
        clock.advanceBy(ms);
        // Events are handled after the clock moves, so that work a due retry posts to Qt's loop is
        // done before the next check.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(RetryFixture, FailuresRetryEveryFiveMinutesAtMostThreeTimes)
{
    scheduler.onFlushFailed(" m1 ", action());
    scheduler.onFlushFailed("m1", action()); // a timer is pending: nothing changes
    EXPECT_EQ(scheduler.scheduledRetries("m1"), 1);
    pass(OfflineAudioBackfillRetryScheduler::kRetryIntervalMs - 1);
    EXPECT_EQ(runs, 0);
    pass(1);
    EXPECT_EQ(runs, 1);
    // onFlushFailed is not called again: an action that answers false arms the next timer by
    // itself, up to the third run.
    pass(OfflineAudioBackfillRetryScheduler::kRetryIntervalMs);
    pass(OfflineAudioBackfillRetryScheduler::kRetryIntervalMs);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(scheduler.scheduledRetries("m1"), 3);
    EXPECT_FALSE(scheduler.hasPendingRetry("m1"));
    pass(10 * OfflineAudioBackfillRetryScheduler::kRetryIntervalMs);
    EXPECT_EQ(runs, 3) << "retries are exhausted";
    scheduler.onFlushFailed("m1", action());
    EXPECT_FALSE(scheduler.hasPendingRetry("m1"));
    scheduler.onFlushFailed("", action());
    EXPECT_FALSE(scheduler.hasPendingRetry(""));
}

TEST_F(RetryFixture, SuccessResetsTheCountAndCancelsTheTimer)
{
    scheduler.onFlushFailed("m1", action());
    scheduler.onFlushSuccess(" m1");
    pass(OfflineAudioBackfillRetryScheduler::kRetryIntervalMs);
    EXPECT_EQ(runs, 0);
    // Success cleared the count, so this failure is counted as 1 and not 2.
    scheduler.onFlushFailed("m1", action());
    EXPECT_EQ(scheduler.scheduledRetries("m1"), 1) << "a later failure starts again at 1/3";
    answer = true;
    pass(OfflineAudioBackfillRetryScheduler::kRetryIntervalMs);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(scheduler.hasPendingRetry("m1"));
}
