/*
 * Checks the bookkeeping of meeting audio frames between being offered and being confirmed as
 * saved. Sent frames stay unsettled under their meeting until a saved position passes them, while
 * frames that cannot go out yet are held and sent later. Whatever is left can be taken back as
 * runs of adjacent frames, for one meeting or for all. Frames marked at risk are also reported as
 * time spans once they settle.
 */
#include "services/meeting/meeting_audio_ledger.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Fills the frame with its own index, so a test can tell from the bytes which frame came back.
// Indexes 128 apart look the same.
QByteArray pcm(int index)
{
    return QByteArray(int(kMeetingFrameBytes), char(index & 0x7f));
}

qint64 frameAt(int frame)
{
    return frame * kMeetingFrameMs;
}

class LedgerFixture : public ::testing::Test
{
protected:
    // Sends the half-open range from..to, so sendFrames(0, 4, ...) covers frames 0 to 3. Each
    // frame is offered before it is recorded as sent.
    void sendFrames(int from, int to, const QString &meeting)
    {
        for (int i = from; i < to; ++i) {
            ledger.noteOffered(frameAt(i));
            ledger.recordSent(frameAt(i), pcm(i), meeting);
        }
    }
    MeetingAudioLedger ledger;
};

TEST_F(LedgerFixture, SavedPositionSettlesOnlyThatMeetingBelowIt)
{
    sendFrames(0, 4, "a");
    sendFrames(4, 8, "b");
    ledger.settleBelow("a", frameAt(2));
    ledger.settleBelow("b", frameAt(2)); // nothing of b lies below
    // Frames 0 and 1 of a are settled, which leaves 2 and 3 of a and 4 to 7 of b.
    EXPECT_EQ(ledger.unsettledCount(), 6);
    EXPECT_EQ(ledger.firstUnsettledMs("a"), frameAt(2));
    EXPECT_EQ(ledger.firstUnsettledMs("b"), frameAt(4));
    ledger.settleAllSent("b");
    EXPECT_FALSE(ledger.firstUnsettledMs("b"));
    const auto runs = ledger.takeUnsettled();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].meetingId, QStringLiteral("a"));
    EXPECT_EQ(runs[0].startMs(), frameAt(2));
    EXPECT_EQ(runs[0].frames.size(), 2);
    EXPECT_EQ(runs[0].frames[1].pcm, pcm(3));
}

TEST_F(LedgerFixture, UnsettledWindowKeepsTheNewestFramesOnly)
{
    sendFrames(0, MeetingAudioLedger::maxUnsettledFrames + 10, "a");
    EXPECT_EQ(ledger.unsettledCount(), MeetingAudioLedger::maxUnsettledFrames);
    // Ten frames too many push out the oldest ten, 0 to 9. The next offer position still follows
    // the last frame sent.
    EXPECT_EQ(ledger.firstUnsettledMs("a"), frameAt(10));
    EXPECT_EQ(ledger.nextOfferMs(), frameAt(MeetingAudioLedger::maxUnsettledFrames + 10));
}

// expectedStart is where the first held frame must lie, or nullopt if any position will do. held
// is how many of the offered frames must be accepted.
struct HoldCase
{
    const char *label;
    std::optional<qint64> expectedStart;
    QList<int> offered;
    int held;
};

class LedgerHold : public LedgerFixture, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(LedgerHold, HeldFramesContinueOneRunFromTheStreamStart)
{
    const HoldCase &c = GetParam();
    int held = 0;
    // In the case {5, 7, 6}, frame 5 opens the run, 7 is refused because 6 is missing, and 6 is
    // then accepted as the direct successor of 5.
    for (int frame : c.offered)
        held += ledger.hold(frameAt(frame), pcm(frame), c.expectedStart) ? 1 : 0;
    EXPECT_EQ(held, c.held) << c.label;
    EXPECT_EQ(ledger.heldCount(), c.held) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, LedgerHold,
                         ::testing::Values(HoldCase{"from the start", frameAt(5), {5, 6, 7}, 3},
                                           HoldCase{"not at the start", frameAt(5), {6, 7}, 0},
                                           HoldCase{"a skipped frame ends the run", frameAt(5), {5, 7, 6}, 2},
                                           HoldCase{"any start when unknown", std::nullopt, {9, 10}, 2}));

TEST_F(LedgerFixture, HoldIsBounded)
{
    int held = 0;
    // Unlike the unsettled window, a full hold refuses new frames, so the last five offers return
    // false.
    for (int i = 0; i < MeetingAudioLedger::maxHeldFrames + 5; ++i)
        held += ledger.hold(frameAt(i), pcm(i), frameAt(0)) ? 1 : 0;
    EXPECT_EQ(held, MeetingAudioLedger::maxHeldFrames);
}

TEST_F(LedgerFixture, HeldFramesGoOutInOrderUntilASendFails)
{
    for (int i = 3; i < 8; ++i)
        ASSERT_TRUE(ledger.hold(frameAt(i), pcm(i), frameAt(3)));
    QList<qint64> sent;
    // The callback refuses the fourth frame. Frames 3 to 5 become unsettled frames of m, the
    // returned position is that of the refused frame 6, and frames 6 and 7 stay held.
    const qint64 next = ledger.sendHeld(frameAt(3), "m", [&](const MeetingAudioLedger::Frame &f) {
        if (sent.size() == 3)
            return false;
        sent.append(f.positionMs);
        return true;
    });
    EXPECT_EQ(sent, (QList<qint64>{frameAt(3), frameAt(4), frameAt(5)}));
    EXPECT_EQ(next, frameAt(6));
    EXPECT_EQ(ledger.unsettledCount(), 3);
    EXPECT_EQ(ledger.firstUnsettledMs("m"), frameAt(3));
    const auto rest = ledger.takeHeld("m");
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].startMs(), frameAt(6));
    EXPECT_EQ(rest[0].frames.size(), 2);
}

TEST_F(LedgerFixture, HeldFramesAtAnotherPositionAreNotSent)
{
    ASSERT_TRUE(ledger.hold(frameAt(4), pcm(4), frameAt(4)));
    int calls = 0;
    // The stream stands at frame 0 but the held run begins at frame 4. Sending it would leave a
    // gap, so the position comes back unchanged and the callback is not called.
    EXPECT_EQ(ledger.sendHeld(frameAt(0), "m", [&](const auto &) { return ++calls > 0; }), frameAt(0));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ledger.heldCount(), 1);
}

TEST_F(LedgerFixture, EverythingComesBackAsContiguousRunsInOrder)
{
    sendFrames(0, 2, "a");
    sendFrames(5, 7, "a");
    ASSERT_TRUE(ledger.hold(frameAt(7), pcm(7), frameAt(7)));
    const auto runs = ledger.takeAll("a");
    // The gap between frames 1 and 5 splits the runs. Held frame 7 directly follows sent frame 6,
    // so it joins the second run.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].startMs(), frameAt(0));
    EXPECT_EQ(runs[0].frames.size(), 2);
    EXPECT_EQ(runs[1].startMs(), frameAt(5));
    EXPECT_EQ(runs[1].frames.size(), 3);
    EXPECT_EQ(runs[1].frames[2].pcm, pcm(7));
    EXPECT_EQ(ledger.unsettledCount() + ledger.heldCount(), 0);
}

TEST_F(LedgerFixture, FramesAtRiskAreCopiedOnceAndNamedWhenSettled)
{
    sendFrames(0, 4, "a");
    const auto atRisk = ledger.markAtRisk();
    ASSERT_EQ(atRisk.size(), 1);
    EXPECT_EQ(atRisk[0].meetingId, QStringLiteral("a"));
    EXPECT_EQ(atRisk[0].startMs(), frameAt(0));
    ASSERT_EQ(atRisk[0].frames.size(), 4);
    EXPECT_EQ(atRisk[0].frames[3].pcm, pcm(3));
    EXPECT_EQ(ledger.unsettledCount(), 4) << "a copy: the resume still needs them";
    EXPECT_EQ(ledger.firstUnsettledMs("a"), frameAt(0));

    // Frames sent later are at risk on their own, the earlier ones only once.
    sendFrames(4, 6, "a");
    const auto later = ledger.markAtRisk();
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0].startMs(), frameAt(4));
    EXPECT_EQ(later[0].frames.size(), 2);
    EXPECT_TRUE(ledger.markAtRisk().isEmpty());

    // Frames sent after the last loss were never at risk and are not named.
    sendFrames(6, 8, "a");
    EXPECT_EQ(ledger.settleBelow("a", frameAt(3)), (QList<MeetingAudioSpan>{{"a", frameAt(0), frameAt(3)}}));
    // Frames 3 to 7 all settle here, but the span ends at the start of frame 6 because 6 and 7
    // were sent after the last marking. Span ends are exclusive.
    EXPECT_EQ(ledger.settleAllSent("a"), (QList<MeetingAudioSpan>{{"a", frameAt(3), frameAt(6)}}));
    EXPECT_EQ(ledger.unsettledCount(), 0);
}

TEST_F(LedgerFixture, SettlingNamesOnlyTheMeetingsOwnFramesAtRisk)
{
    sendFrames(0, 2, "a");
    sendFrames(2, 4, "b");
    (void)ledger.markAtRisk();
    // Frames 0 and 1 also lie below this position, but they belong to a and must stay unsettled.
    EXPECT_EQ(ledger.settleBelow("b", frameAt(3)), (QList<MeetingAudioSpan>{{"b", frameAt(2), frameAt(3)}}));
    EXPECT_TRUE(ledger.settleBelow("a", 0).isEmpty());
    const auto runs = ledger.takeUnsettled();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].meetingId, QStringLiteral("a"));
    EXPECT_EQ(runs[1].startMs(), frameAt(3));
}

} // namespace
} // namespace vexo
