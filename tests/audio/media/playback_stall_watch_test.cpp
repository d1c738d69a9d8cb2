// When a playing player that stands still is reopened.

#include "media_player/playback_stall_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace {

struct Look
{
    qint64 atMs;        // the clock
    qint64 position;    // the player's position then
    bool waitingForBytes;
    bool reopen;        // what the watch must answer
};

struct StallCase
{
    const char *name;
    std::vector<Look> looks;
};

class PlaybackStallWatchCases : public testing::TestWithParam<StallCase>
{
};

TEST_P(PlaybackStallWatchCases, ReopensOnlyAPlayerThatStandsStillForNoReason)
{
    PlaybackStallWatch watch;
    watch.start(0, 0);
    for (const Look &look : GetParam().looks)
        EXPECT_EQ(watch.stalled(look.position, look.waitingForBytes, look.atMs), look.reopen) << "at " << look.atMs << " ms";
}

constexpr qint64 kStall = PlaybackStallWatch::kStall.count();

INSTANTIATE_TEST_SUITE_P(
    Looks, PlaybackStallWatchCases,
    testing::Values(
        StallCase{"moving", {{1000, 400, false, false}, {2000, 900, false, false}, {kStall + 2000, 1400, false, false}}},
        StallCase{"stillFromTheStart", {{kStall - 1, 0, false, false}, {kStall, 0, false, true}}},
        // Each reopening gives the new player the whole bound again.
        StallCase{"stillAfterAReopening", {{kStall, 0, false, true}, {2 * kStall - 1, 0, false, false}, {2 * kStall, 0, false, true}}},
        // A source whose bytes are on their way is slow, and its clock starts again once they came.
        StallCase{"waitingForBytes",
                  {{kStall, 0, true, false}, {3 * kStall, 0, true, false}, {4 * kStall - 1, 0, false, false}, {4 * kStall, 0, false, true}}},
        // Without any progress between them, reopenings stop: a player that cannot play is left be.
        StallCase{"neverMoves",
                  {{kStall, 0, false, true}, {2 * kStall, 0, false, true}, {3 * kStall, 0, false, false}, {9 * kStall, 0, false, false}}},
        // Progress counts the reopenings from none again.
        StallCase{"movesBetweenStalls",
                  {{kStall, 0, false, true},
                   {2 * kStall, 0, false, true},
                   {2 * kStall + 100, 500, false, false},
                   {3 * kStall + 100, 500, false, true},
                   {4 * kStall + 100, 500, false, true}}},
        // Stopping at a position later in the episode is a stall all the same.
        StallCase{"stillLaterOn", {{500, 500, false, false}, {500 + kStall - 1, 500, false, false}, {500 + kStall, 500, false, true}}}),
    [](const testing::TestParamInfo<StallCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vexo
