// A recording whose window holds no signed-in user: one recovery from what the main window stored,
// then the gate again; without a user the window asks the main window to sign in and leaves.

#include "tests/net/recording/record_session_harness.h"

namespace vexo {
namespace {

using test::waitUntil;

MeetingEntryCheckResult missingUserChecks()
{
    MeetingEntryCheckResult checks;
    checks.outcome = MeetingEntryCheckOutcome::sessionMissing;
    checks.precheck = MeetingPointsPrecheckResult::fail(QStringLiteral("missing_userId"));
    return checks;
}

class RecordMissingUserTest : public test::RecordSessionFixture
{
protected:
    void remakeSession()
    {
        session.reset();
        session = makeSession();
    }
};

TEST_F(RecordMissingUserTest, RestoredUserRunsTheGateOnceMoreAndRecords)
{
    recoverAnswer = true;
    remakeSession();
    entryQueue.push_back(missingUserChecks());
    ASSERT_TRUE(startRecording());
    EXPECT_EQ(recoverRuns, 1);
    EXPECT_EQ(entryRuns, 2);
    EXPECT_EQ(sessionLost, 0);
    EXPECT_TRUE(leaves.isEmpty());
    capture.feed(6);
    flushWire();
    EXPECT_TRUE(hub().audioReport(*session->meetingId()).pcm == capture.produced);
}

struct MissingUserCase
{
    const char *name;
    std::optional<bool> recover; // none: the window cannot recover at all
    int missingAnswers;          // how many checks in a row find no user
    int recoverRuns;
    int entryRuns;
};

class RecordMissingUserExit : public RecordMissingUserTest, public ::testing::WithParamInterface<MissingUserCase>
{
};

TEST_P(RecordMissingUserExit, AsksForSignInAndLeavesWithoutRecording)
{
    const MissingUserCase &c = GetParam();
    recoverAnswer = c.recover;
    remakeSession();
    for (int i = 0; i < c.missingAnswers; ++i)
        entryQueue.push_back(missingUserChecks());
    (void)session->runEntryGateAndStart();
    ASSERT_TRUE(waitUntil([&] { return !session->gateRunning(); })) << c.name;
    settle(20);
    EXPECT_EQ(recoverRuns, c.recoverRuns) << c.name;
    EXPECT_EQ(entryRuns, c.entryRuns) << c.name;
    EXPECT_EQ(sessionLost, 1) << c.name;
    EXPECT_EQ(leaves, (QList<MeetingRecordLeave>{MeetingRecordLeave{}})) << c.name;
    EXPECT_EQ(session->phase(), MeetingRecordPhase::idle) << c.name;
    EXPECT_EQ(capture.starts, 0) << c.name;
    EXPECT_EQ(hub().handshakeCount(), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordMissingUserExit,
    ::testing::Values(MissingUserCase{"nothing stored", false, 1, 1, 1},
                      // Recovery is tried once: a second miss after a restore goes straight out.
                      MissingUserCase{"restored but still missing", true, 2, 1, 2},
                      MissingUserCase{"no recovery in this window", std::nullopt, 1, 0, 1}));

TEST_F(RecordMissingUserTest, UserGoneWhilePointsRunOutEndsTheMeetingBeforeAnyNewGate)
{
    recoverAnswer = true;
    remakeSession();
    ASSERT_TRUE(startRecording());
    const QString firstMeeting = *session->meetingId();
    capture.feed(8);
    flushWire();
    // The re-check finds no user; the restored one gets a new gate from idle.
    entryQueue.push_back(missingUserChecks());
    session->onBackError(BackMeetingErrorData{QString::fromLatin1(meeting_ws::codePointsNotEnough), QString(), {}});
    ASSERT_TRUE(waitUntil([&] { return recoverRuns == 1 && session->phase() == MeetingRecordPhase::recording
                                       && !session->gateRunning(); }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_EQ(capture.starts, 2);
    ASSERT_TRUE(session->meetingId());
    EXPECT_NE(*session->meetingId(), firstMeeting);
    EXPECT_EQ(sessionLost, 0);
    EXPECT_TRUE(prompts.pointsShown.isEmpty());
    // The first meeting kept exactly what was captured for it, and got no stop.
    EXPECT_EQ(hub().frameCount(firstMeeting), 8);
    EXPECT_FALSE(hub().requestLog().contains(QLatin1String(meeting_ws::reqStop)));
}

TEST_F(RecordMissingUserTest, UserGoneWhilePointsRunOutWithoutRecoveryLeaves)
{
    recoverAnswer = false;
    remakeSession();
    ASSERT_TRUE(startRecording());
    entryQueue.push_back(missingUserChecks());
    session->onBackError(BackMeetingErrorData{QString::fromLatin1(meeting_ws::codePointsNotEnough), QString(), {}});
    ASSERT_TRUE(waitUntil([&] { return !leaves.isEmpty() && !session->gateRunning(); }));
    EXPECT_EQ(sessionLost, 1);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::idle);
    EXPECT_FALSE(capture.running);
    EXPECT_TRUE(prompts.pointsShown.isEmpty());
}

} // namespace
} // namespace vexo
