/*
 * Feeds PCM to a PcmStreamPlayer and inspects what reaches a recording output, whose end of sound
 * the tests trigger with heardOut. That keeps two moments apart: the player telling the output
 * that the data has ended, and the output telling the player that it was heard. A test starts a
 * session, feeds it and moves the clock with tick; the log goes on counting across sessions. The
 * sample alignment is checked on its own, through a static helper.
 */
#include "mock/manual_clock.h"
#include "services/speech/pcm_stream_player.h"
#include "tests/net/speech/tts_recording_output.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/support/gateway_fixture.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::CoroCapture;
using test::TtsRecordingOutput;

struct PcmAlignCase
{
    QList<int> blocks;
    QList<int> evenParts;
    int carryAfter;
};

TEST(PcmStreamPlayerAlign, BlocksOfAnyLengthNeverShiftTheSamples)
{
    // For three blocks of 7 bytes the first gives 6 and carries 1, the second has 1 + 7 = 8 and
    // carries none, the third gives 6 and carries 1.
    const QList<PcmAlignCase> cases {
        { { 3, 3, 2 }, { 2, 4, 2 }, 0 },
        { { 1 }, { 0 }, 1 },
        { { 0 }, { 0 }, 0 },
        { { 5, 1 }, { 4, 2 }, 0 },
        { { 7, 7, 7 }, { 6, 8, 6 }, 1 },
    };
    for (const PcmAlignCase &c : cases) {
        QByteArray carry;
        QByteArray joinedIn;
        QByteArray joinedOut;
        char next = 0;
        for (qsizetype i = 0; i < c.blocks.size(); ++i) {
            QByteArray block;
            for (int b = 0; b < c.blocks[i]; ++b)
                block.append(next++);
            joinedIn += block;
            // The caller holds the leftover byte and hands it in with the next block, where it
            // goes in front.
            auto [even, rest] = PcmStreamPlayer::alignPcm16LeBytes(block, carry);
            EXPECT_EQ(even.size(), c.evenParts[i]) << "block " << i;
            joinedOut += even;
            carry = rest;
        }
        EXPECT_EQ(carry.size(), c.carryAfter);
        EXPECT_EQ(joinedOut + carry, joinedIn) << "the bytes stay in order";
    }
}

class PcmStreamPlayerFixture : public ::testing::Test
{
protected:
    PcmStreamPlayerFixture()
    {
        auto owned = std::make_unique<TtsRecordingOutput>(log);
        // The address is taken before the move, after which owned is null; it stays usable as long
        // as the player keeps its output.
        output = owned.get();
        player = std::make_unique<PcmStreamPlayer>(std::move(owned), clock);
        player->addPlaybackEndedListener(&listenerOwner, [this] { ++ended; });
    }

    bool started(const QString &id)
    {
        CoroCapture<bool> start(player->start(id));
        test::waitUntil([&] { return start.done(); }, 2000);
        return start.done() && start.value();
    }
    void stopped()
    {
        // The lambda takes the player as a parameter instead of capturing it: the closure is gone
        // after this statement, while the coroutine may still be suspended. It returns true to
        // give CoroCapture<bool> a value to hold.
        CoroCapture<bool> stop([](PcmStreamPlayer &p) -> QCoro::Task<bool> {
            co_await p.stop();
            co_return true;
        }(*player));
        test::waitUntil([&] { return stop.done(); }, 2000);
    }
    void tick(int drains = 1)
    {
        for (int i = 0; i < drains; ++i)
            clock.advanceBy(PcmStreamPlayer::drainIntervalMs);
    }

    TtsRecordingOutput::Log log;
    ManualClock clock;
    TtsRecordingOutput *output = nullptr;
    std::unique_ptr<PcmStreamPlayer> player;
    QObject listenerOwner;
    int ended = 0;
};

TEST_F(PcmStreamPlayerFixture, ABacklogEntersTheOutputInHalfSecondSteps)
{
    ASSERT_TRUE(started(QStringLiteral("s1")));
    player->feedDelta(QByteArray(60'000, '\x01'));
    EXPECT_TRUE(log.appended.isEmpty()) << "nothing before the first drain";
    tick(3);
    ASSERT_EQ(log.appended.size(), 3);
    EXPECT_EQ(log.appended[0].size(), 24'000);
    EXPECT_EQ(log.appended[1].size(), 24'000);
    EXPECT_EQ(log.appended[2].size(), 12'000);
    EXPECT_EQ(log.plays, 1) << "the voice starts with the first feed, once";
}

TEST_F(PcmStreamPlayerFixture, TheEndIsReportedOnceToEveryOwnerAfterTheLastByte)
{
    QObject other;
    int otherEnded = 0;
    player->addPlaybackEndedListener(&other, [&] { ++otherEnded; });
    // A repeat for the same owner neither adds nor replaces: adding would make ended 101 and
    // replacing 100, but 1 is expected below.
    player->addPlaybackEndedListener(&listenerOwner, [this] { ended += 100; }); // registered already: ignored
    ASSERT_TRUE(started(QStringLiteral("s1")));
    player->feedDelta(QByteArray(3, '\x02'));
    player->feedDelta(QByteArray(4, '\x02')); // 7 bytes: the last one is half a sample
    player->finish();
    tick(2);
    EXPECT_EQ(log.audio().size(), 6);
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(ended, 0) << "the data has ended, the sound has not";
    output->heardOut();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(otherEnded, 1);
    EXPECT_FALSE(player->isActive());
    output->heardOut(); // a late second report of the same voice
    EXPECT_EQ(ended, 1);
}

TEST_F(PcmStreamPlayerFixture, AudioBeforeTheSessionIsDroppedAndAnEmptySessionEndsSilently)
{
    player->feedDelta(QByteArray(100, '\x03')); // no session yet
    ASSERT_TRUE(started(QStringLiteral("s1")));
    player->finish();
    tick(2);
    EXPECT_TRUE(log.appended.isEmpty());
    EXPECT_EQ(log.plays, 0);
    EXPECT_EQ(log.ends, 0);
    EXPECT_FALSE(log.open) << "the empty session's source is disposed";
    output->heardOut();
    EXPECT_EQ(ended, 0);
    player->feedDelta(QByteArray(100, '\x03')); // the ended session takes nothing more
    tick(2);
    EXPECT_TRUE(log.appended.isEmpty());
}

TEST_F(PcmStreamPlayerFixture, StopSilencesAtOnceAndANewSessionEndsTheOld)
{
    ASSERT_TRUE(started(QStringLiteral("s1")));
    // The one tick below moves 24,000 bytes to the output, so 26,000 still wait in the player when
    // s2 starts and must be thrown away.
    player->feedDelta(QByteArray(50'000, '\x04'));
    tick();
    ASSERT_EQ(log.plays, 1);
    ASSERT_TRUE(started(QStringLiteral("s2")));
    EXPECT_EQ(log.closes, 1) << "the first session's sound ends before the next opens";
    EXPECT_EQ(log.opens, 2);
    tick(3);
    EXPECT_EQ(log.audio().size(), 24'000) << "the rest of the first session never plays";
    player->feedDelta(QByteArray(10, '\x05'));
    tick();
    stopped();
    EXPECT_EQ(log.closes, 2);
    EXPECT_FALSE(player->isActive());
    // A report that arrives after the stop belongs to no session and must reach no listener.
    output->heardOut();
    EXPECT_EQ(ended, 0) << "stopping calls no listener";
}

TEST_F(PcmStreamPlayerFixture, AnOutputThatCannotOpenFailsTheStart)
{
    log.failOpen = true;
    EXPECT_FALSE(started(QStringLiteral("s1")));
    EXPECT_FALSE(player->isActive());
    // A failed start leaves no session behind, so this audio is dropped just as it would be before
    // a first start.
    player->feedDelta(QByteArray(10, '\x05'));
    tick();
    EXPECT_TRUE(log.appended.isEmpty());
}

} // namespace
} // namespace vexo
