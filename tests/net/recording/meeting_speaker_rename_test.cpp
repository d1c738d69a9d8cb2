// Naming the speaker of the latest live segment over the meeting stream, against the stand-in:
// the server's acknowledgement and the identity it settles on, the retry for a segment it has not
// stored yet, the 8 s time-out, and the candidates the meeting's speaker list brings.

#include "generated/l10n.h"
#include "tests/support/speaker_rename_session_fixture.h"
#include "tools/gateway/meeting_state.h"

#include <QJsonObject>

namespace vexo {
namespace {

using test::waitUntil;

class MeetingSpeakerRenameTest : public test::SpeakerRenameSessionFixture
{
protected:
    MeetingSpeakerRenameManager &renames() { return session->speakerRename(); }
    [[nodiscard]] const QList<MeetingSegment> &segments() const { return session->transcript().segments; }

    // Also waits for the candidate list, which can arrive after the segment, so a test does not
    // rename before there are speakers to match against.
    bool startWithOneSegment()
    {
        return startRecording() && recordSegments(1)
               && waitUntil([&] { return !renames().allCandidates().isEmpty(); });
    }
    // The stand-in's stored copy of a live segment.
    QJsonObject storedSegment(const QString &segmentId)
    {
        // The meeting id is dereferenced unchecked, so call this only once recording has started.
        gateway::MeetingState::Meeting *meeting =
            gateway().areaState<gateway::MeetingState>().liveMeeting(*session->meetingId());
        if (meeting)
            for (const QJsonObject &segment : std::as_const(meeting->segments))
                if (segment.value(QStringLiteral("segmentId")).toString() == segmentId)
                    return segment;
        // An empty object makes the callers' value() lookups yield empty strings, so a missing
        // segment fails the comparison instead of crashing.
        return {};
    }
    int renameRequests() { return int(hub().requestLog().count(QLatin1String(meeting_ws::reqSpeakerRename))); }
    // An old toast satisfies this at once, so a test that renames twice must clear the toasts
    // before the second rename.
    bool waitForToast() { return waitUntil([&] { return !prompts.toasts.isEmpty() && !renames().renameInFlight(); }); }
    [[nodiscard]] QString lastToast() const { return prompts.toasts.isEmpty() ? QString() : prompts.toasts.last().first.serverText; }

};

TEST_F(MeetingSpeakerRenameTest, TypedNameBecomesAServerSpeakerOfTheLastSegment)
{
    ASSERT_TRUE(startWithOneSegment());
    const QString segmentId = segments().last().segmentId;
    (void)renames().applyManualNameToLastSegment(QStringLiteral("  Alice  "));
    ASSERT_TRUE(waitForToast());

    // The second half of the pair is the error flag; false marks a success message.
    EXPECT_EQ(prompts.toasts.last(), qMakePair(MeetingRecordMessage{MeetingRecordText::none, QStringLiteral("Contact updated")}, false));
    const MeetingSegment named = segments().last();
    // The name was typed with two spaces on either side, so this also checks that it is trimmed.
    EXPECT_EQ(named.speakerName, QStringLiteral("Alice"));
    EXPECT_FALSE(named.speakerUnresolved);
    EXPECT_EQ(named.speakerAvatarInitial, QStringLiteral("A"));
    // Must stop the test when absent, because the lines below dereference the id.
    ASSERT_TRUE(named.speakerId);
    EXPECT_TRUE(named.speakerId->startsWith(QLatin1String("spk-"))) << named.speakerId->toStdString();
    EXPECT_EQ(storedSegment(segmentId).value(QStringLiteral("speakerName")).toString(), QStringLiteral("Alice"));
    EXPECT_EQ(storedSegment(segmentId).value(QStringLiteral("speakerId")).toString(), *named.speakerId);
    // The reload after the rename offers the new speaker.
    ASSERT_TRUE(waitUntil([&] {
        const auto offered = renames().candidates();
        return std::any_of(offered.cbegin(), offered.cend(),
                           [](const MeetingSpeakerCandidate &c) { return c.speakerName == QLatin1String("Alice"); });
    }));
    // Typing the same name again picks that speaker rather than making another.
    prompts.toasts.clear();
    // A fresh segment becomes the target, so the matching id below cannot come from the one
    // already renamed.
    ASSERT_TRUE(recordSegments(1));
    (void)renames().applyManualNameToLastSegment(QStringLiteral("Alice"));
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(segments().last().speakerId, named.speakerId);
}

TEST_F(MeetingSpeakerRenameTest, SelfLabelPicksTheSignedInUser)
{
    ASSERT_TRUE(startWithOneSegment());
    // A non-empty candidate list may not include the signed-in user yet, and the typed label has
    // to match that entry.
    ASSERT_TRUE(waitUntil([&] {
        const auto all = renames().allCandidates();
        return std::any_of(all.cbegin(), all.cend(),
                           [](const MeetingSpeakerCandidate &c) { return c.kind == QLatin1String("CURRENT_USER"); });
    }));
    const QString segmentId = segments().last().segmentId;
    (void)renames().applyManualNameToLastSegment(QStringLiteral("Me"));
    ASSERT_TRUE(waitForToast());
    // The request carried the user's own identity as the meeting lists it.
    EXPECT_EQ(storedSegment(segmentId).value(QStringLiteral("speakerId")).toString(), *userId);
    EXPECT_EQ(segments().last().speakerId, *userId);
    // The name shown is not the typed "Me", so the label only selected the user and was not stored
    // as a name.
    EXPECT_EQ(segments().last().speakerName, QStringLiteral("我"));
}

TEST_F(MeetingSpeakerRenameTest, SegmentNotStoredYetIsAskedOnceMoreAfter700Ms)
{
    ASSERT_TRUE(startWithOneSegment());
    // Refuses one request, so the repeated one succeeds.
    hub().setRenameNotPersisted(1);
    (void)renames().applyManualNameToLastSegment(QStringLiteral("Bob"));
    ASSERT_TRUE(waitUntil([&] { return renameRequests() == 1; }));
    settle(30);
    EXPECT_EQ(renameRequests(), 1);
    // 600 ms is still short of the 700 ms wait; the next 100 ms completes it and brings the second
    // request.
    advance(600, 300);
    EXPECT_EQ(renameRequests(), 1);
    advance(100, 100);
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(renameRequests(), 2);
    EXPECT_EQ(lastToast(), QStringLiteral("Contact updated"));
    EXPECT_EQ(segments().last().speakerName, QStringLiteral("Bob"));
}

TEST_F(MeetingSpeakerRenameTest, SecondRefusalShowsTheServersMessageAndKeepsTheSegment)
{
    ASSERT_TRUE(startWithOneSegment());
    // A copy, because segments() refers to the live transcript that the rename could change.
    const MeetingSegment before = segments().last();
    // Refuses both the first request and its single retry, which leaves two requests in the log
    // and no third.
    hub().setRenameNotPersisted(2);
    (void)renames().applyManualNameToLastSegment(QStringLiteral("Bob"));
    ASSERT_TRUE(waitUntil([&] { return renameRequests() == 1; }));
    settle(30);
    advance(700, 350);
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(renameRequests(), 2);
    EXPECT_TRUE(prompts.toasts.last().second);
    // The text is the server's own, unlike the app's general message after a time-out.
    EXPECT_EQ(lastToast(), QStringLiteral("片段尚未保存，请稍后重试"));
    EXPECT_EQ(segments().last().speakerName, before.speakerName);
    EXPECT_EQ(segments().last().speakerId, before.speakerId);
}

TEST_F(MeetingSpeakerRenameTest, NoAcknowledgementWithinEightSecondsFailsAndALateOneIsDropped)
{
    ASSERT_TRUE(startWithOneSegment());
    const MeetingSegment before = segments().last();
    hub().setAckDelayMs(400);
    (void)renames().applyManualNameToLastSegment(QStringLiteral("Carol"));
    // The 300 ms limit is shorter than the 400 ms delay, so the acknowledgement is still
    // outstanding when the clock jumps.
    ASSERT_TRUE(waitUntil([&] { return renameRequests() == 1; }, 300));
    advance(MeetingSpeakerRenameManager::ackTimeoutMs, 2'000);
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(prompts.toasts.last(), qMakePair(MeetingRecordMessage{MeetingRecordText::none, QStringLiteral("Couldn’t update the contact.")}, true));
    // The server's answer comes after all: nothing waits for it any more.
    settle(600);
    EXPECT_EQ(segments().last().speakerName, before.speakerName);
    // Still the time-out's toast alone: the late acknowledgement adds none.
    EXPECT_EQ(prompts.toasts.size(), 1);
    EXPECT_FALSE(renames().renameInFlight());
}

TEST_F(MeetingSpeakerRenameTest, RenameAppliesToTheSegmentThatWasLastWhenItStarted)
{
    ASSERT_TRUE(startWithOneSegment());
    const QString first = segments().last().segmentId;
    // The delay keeps the rename in flight while a second segment is recorded and becomes the last
    // one.
    hub().setAckDelayMs(300);
    (void)renames().applyManualNameToLastSegment(QStringLiteral("Dave"));
    ASSERT_TRUE(waitUntil([&] { return renameRequests() == 1; }, 200));
    ASSERT_TRUE(recordSegments(1));
    ASSERT_TRUE(waitForToast());
    ASSERT_EQ(segments().size(), 2);
    EXPECT_EQ(segments().first().segmentId, first);
    EXPECT_EQ(segments().first().speakerName, QStringLiteral("Dave"));
    // The newer segment keeps its own label, so the target was fixed when the rename began, not
    // when the answer came.
    EXPECT_EQ(segments().last().speakerName, QStringLiteral("Speaker 1"));
}

TEST_F(MeetingSpeakerRenameTest, WithoutAConnectionNothingIsSentAndTheUserIsTold)
{
    ASSERT_TRUE(startWithOneSegment());
    (void)client->disconnect();
    // The state may change only after disconnect() returns; renaming earlier could still find an
    // open connection.
    ASSERT_TRUE(waitUntil([&] { return client->state() != MeetingWsConnectionState::connected; }));
    (void)renames().applyManualNameToLastSegment(QStringLiteral("Eve"));
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(lastToast(), QStringLiteral("Couldn’t update the contact."));
    EXPECT_EQ(renameRequests(), 0);
    // A picked candidate goes the same way.
    prompts.toasts.clear();
    (void)renames().applyCandidateToLastSegment({QStringLiteral("spk-1"), QStringLiteral("Speaker 1"), {}, {}});
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(renameRequests(), 0);
}

// Tries a blank name, eight Chinese characters and eighteen Latin letters.
TEST_F(MeetingSpeakerRenameTest, NamesOutsideTheLimitAreNeverSent)
{
    ASSERT_TRUE(startWithOneSegment());
    (void)renames().applyManualNameToLastSegment(QStringLiteral("   "));
    (void)renames().applyManualNameToLastSegment(QStringLiteral("一二三四五六七八"));
    (void)renames().applyManualNameToLastSegment(QStringLiteral("abcdefghijklmnopqr"));
    flushWire();
    EXPECT_EQ(renameRequests(), 0);
    // These names are turned down silently, whereas a rename without a connection does raise a
    // toast.
    EXPECT_TRUE(prompts.toasts.isEmpty());
}

} // namespace
} // namespace vexo
