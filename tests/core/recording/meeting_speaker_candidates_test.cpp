/*
 * Checks which speakers a user is offered when renaming one in a meeting. Candidates enter the
 * manager singly through upsertCandidate or as a whole list through refreshCandidates.
 * allCandidates() shows what is stored, while candidates() gives the narrower list on offer. The
 * two ways in differ: upserts are filtered on entry, a fetched list only when it is offered.
 * Outside work goes through the functions in MeetingSpeakerRenameDeps, which the tests replace
 * with lambdas or leave empty.
 */
#include "services/recording/meeting_speaker_rename_manager.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace vexo {
namespace {

MeetingSpeakerCandidate speakerCandidate(const QString &id, const QString &name, const QString &kind = {})
{
    return {id, name, {}, kind};
}

QStringList offeredIds(const MeetingSpeakerRenameManager &manager)
{
    QStringList ids;
    for (const MeetingSpeakerCandidate &c : manager.candidates())
        ids.append(c.speakerId);
    return ids;
}

class MeetingSpeakerCandidatesTest : public ::testing::Test
{
protected:
    // Empty dependencies suffice here, as upserting and listing call none of them.
    MeetingSpeakerRenameManager manager{MeetingSpeakerRenameDeps{}};
};

TEST_F(MeetingSpeakerCandidatesTest, CompletedSegmentsAddNamedSpeakersWithRealIdsOnly)
{
    // Of the ids below, only spk-1 and spk-3 get in. "UserId-3" is refused although it has a name,
    // spk-2 for its whitespace name and the last for its blank id.
    manager.upsertCandidate(speakerCandidate(QStringLiteral("spk-1"), QStringLiteral("Ann")));
    manager.upsertCandidate(speakerCandidate(QStringLiteral("UserId-3"), QStringLiteral("Unknown")));
    manager.upsertCandidate(speakerCandidate(QStringLiteral("spk-2"), QStringLiteral("   ")));
    manager.upsertCandidate(speakerCandidate(QStringLiteral(" "), QStringLiteral("Nobody")));
    manager.upsertCandidate(speakerCandidate(QStringLiteral("spk-3"), QStringLiteral("Cid")));
    // The same id again replaces the entry in place.
    manager.upsertCandidate(speakerCandidate(QStringLiteral("spk-1"), QStringLiteral("Anna")));
    ASSERT_EQ(manager.allCandidates().size(), 2);
    // Still at index 0, so the update kept its position instead of moving to the end.
    EXPECT_EQ(manager.allCandidates()[0].speakerName, QStringLiteral("Anna"));
    EXPECT_EQ(manager.allCandidates()[1].speakerId, QStringLiteral("spk-3"));
}

TEST_F(MeetingSpeakerCandidatesTest, OffersEachIdOnceAndAtMostEight)
{
    // Ten valid speakers go in and the first eight come out in insertion order, so spk-9 and
    // spk-10 are cut.
    for (int i = 1; i <= 10; ++i)
        manager.upsertCandidate(speakerCandidate(QStringLiteral("spk-%1").arg(i), QStringLiteral("Person %1").arg(i)));
    const QStringList ids = offeredIds(manager);
    ASSERT_EQ(ids.size(), MeetingSpeakerRenameManager::maxOffered);
    EXPECT_EQ(ids.first(), QStringLiteral("spk-1"));
    EXPECT_EQ(ids.last(), QStringLiteral("spk-8"));
}

TEST_F(MeetingSpeakerCandidatesTest, ServerListIsFilteredWhenOffered)
{
    MeetingSpeakerRenameDeps deps;
    // The padding checks that the id is trimmed before the fetch: "m-1" is what arrives.
    deps.meetingIdOf = [] { return std::optional<QString>(QStringLiteral(" m-1 ")); };
    QString askedFor;
    deps.fetchCandidates = [&askedFor](QString meetingId) -> QCoro::Task<MeetingSpeakerListResult> {
        askedFor = meetingId;
        // From these five, two are offered. UserId-12 falls out by its id, " spk-1 " equals the
        // spk-1 before it once trimmed, and spk-2 has no name. The first entry of a repeated id
        // wins.
        co_return MeetingSpeakerListResult{{speakerCandidate(QStringLiteral("u-1"), QStringLiteral("我"), QStringLiteral("CURRENT_USER")),
                                            speakerCandidate(QStringLiteral("UserId-12"), QStringLiteral("Guest")),
                                            speakerCandidate(QStringLiteral("spk-1"), QStringLiteral("Ann")),
                                            speakerCandidate(QStringLiteral(" spk-1 "), QStringLiteral("Ann again")),
                                            speakerCandidate(QStringLiteral("spk-2"), QString())},
                                           std::nullopt};
    };
    MeetingSpeakerRenameManager loaded(std::move(deps));
    QCoro::waitFor(loaded.refreshCandidates());
    EXPECT_EQ(askedFor, QStringLiteral("m-1"));
    // The fetched list is stored unfiltered, all five entries.
    EXPECT_EQ(loaded.allCandidates().size(), 5);
    EXPECT_EQ(offeredIds(loaded), (QStringList{QStringLiteral("u-1"), QStringLiteral("spk-1")}));
}

TEST_F(MeetingSpeakerCandidatesTest, FailedLoadKeepsTheCandidates)
{
    MeetingSpeakerRenameDeps deps;
    deps.meetingIdOf = [] { return std::optional<QString>(QStringLiteral("m-1")); };
    deps.fetchCandidates = [](QString) -> QCoro::Task<MeetingSpeakerListResult> {
        // An empty list together with an error must not be taken for a meeting without speakers.
        co_return MeetingSpeakerListResult{{}, QStringLiteral("failed")};
    };
    MeetingSpeakerRenameManager failing(std::move(deps));
    failing.upsertCandidate(speakerCandidate(QStringLiteral("spk-1"), QStringLiteral("Ann")));
    QCoro::waitFor(failing.refreshCandidates());
    EXPECT_EQ(offeredIds(failing), QStringList{QStringLiteral("spk-1")});
}

TEST_F(MeetingSpeakerCandidatesTest, ManualNameWithoutSegmentsSendsNothing)
{
    // Declared before the manager, which reaches it through a pointer.
    MeetingLiveTranscript none;
    MeetingSpeakerRenameDeps deps;
    int toasts = 0;
    deps.transcriptOf = [&none] { return &none; };
    deps.showToast = [&toasts](QString, bool) { ++toasts; };
    MeetingSpeakerRenameManager withNoSegments(std::move(deps));
    (void)withNoSegments.applyManualNameToLastSegment(QStringLiteral("Ann"));
    // With no last segment to rename, the call ends without a message and without leaving a rename
    // marked as running.
    EXPECT_EQ(toasts, 0);
    EXPECT_FALSE(withNoSegments.renameInFlight());
}

} // namespace
} // namespace vexo
