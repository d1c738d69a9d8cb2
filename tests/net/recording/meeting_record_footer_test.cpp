// The passing notice under the live transcript: live text that returns after the recognition
// failed shows "service restored" for 6 s, and a newer notice restarts the time.

#include "tests/net/recording/record_session_harness.h"

namespace vexo {
namespace {

using test::waitUntil;

// Gives the session a source for the "restored" notice, then either lets the session raise it or
// shows notices directly. The manual clock decides when they expire.
class RecordTransientFooterTest : public test::RecordSessionFixture
{
protected:
    void SetUp() override
    {
        test::RecordSessionFixture::SetUp();
        extraDeps = [](MeetingRecordSessionDeps &deps) {
            deps.serviceRestoredNotice = [] { return TranscriptFooterNotice{QStringLiteral("restored"), {}, true}; };
        };
        // The dependencies are applied when a session is made, so the one from the base SetUp
        // lacks the notice and must be replaced. Resetting first ensures the old session is gone
        // before the new one is built.
        session.reset();
        session = makeSession();
    }
    [[nodiscard]] const QList<MeetingSegment> &segments() const { return session->transcript().segments; }
    // Hands the error straight to the session, so its effect can be checked without waiting for
    // the network.
    void recognitionFails() { session->onBackError(BackMeetingErrorData{QLatin1String(meeting_ws::codeAsrError), {}, std::nullopt}); }
};

TEST_F(RecordTransientFooterTest, LiveTextAfterAFailedRecognitionShowsTheRestoredNoticeForSixSeconds)
{
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    EXPECT_FALSE(session->transientFooter().has_value()); // text without a failure before it
    recognitionFails();
    ASSERT_TRUE(session->asrDegraded());
    ASSERT_TRUE(recordSegments());
    EXPECT_FALSE(session->asrDegraded());
    ASSERT_TRUE(session->transientFooter().has_value());
    EXPECT_EQ(session->transientFooter()->text, QStringLiteral("restored"));
    EXPECT_TRUE(session->transientFooter()->positive);

    clock.advanceBy(MeetingRecordSession::transientFooterMs - 1);
    EXPECT_TRUE(session->transientFooter().has_value());
    clock.advanceBy(1);
    EXPECT_FALSE(session->transientFooter().has_value());
}

TEST_F(RecordTransientFooterTest, ASecondNoticeWithinSixSecondsStaysUntilSixSecondsAfterIt)
{
    ASSERT_TRUE(startRecording());
    session->showTransientFooter({QStringLiteral("first"), {}, true});
    clock.advanceBy(4'000);
    // Shown at 4 s, this notice lasts until 10 s. The check at 8 s lies past the first notice's
    // end at 6 s, so a leftover timer of the first would already have cleared it.
    session->showTransientFooter({QStringLiteral("second"), {}, true});
    clock.advanceBy(4'000);
    ASSERT_TRUE(session->transientFooter().has_value());
    EXPECT_EQ(session->transientFooter()->text, QStringLiteral("second"));
    clock.advanceBy(2'000);
    EXPECT_FALSE(session->transientFooter().has_value());
}

} // namespace
} // namespace vexo
