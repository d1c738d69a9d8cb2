/*
 * Checks the small rules around entering a meeting: which speakers are worth remembering, how much
 * free disk space calls for an alert, and what the points precheck leads to. Apart from the disk
 * probe, which asks the real file system, these are plain functions from input to answer. The
 * cases therefore concentrate on limits and on which condition wins.
 */
#include "services/meeting/meeting_disk_probe.h"
#include "services/meeting/meeting_points_precheck_service.h"
#include "services/meeting/meeting_speaker_pool.h"

#include <QCborMap>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(MeetingSpeakerPool, PlaceholderIdsAreUserIdAndDigitsOnly)
{
    // Outer spaces are ignored, the prefix is case-sensitive, and at least one digit with nothing
    // but digits must follow it.
    const struct
    {
        const char *id;
        bool placeholder;
    } cases[] = {{" UserId-12 ", true}, {"UserId-7", true}, {"UserId-", false}, {"userid-3", false},
                 {"UserId-3a", false}, {"spk-1", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isMeetingPlaceholderSpeakerId(QString::fromLatin1(c.id)), c.placeholder) << c.id;
    EXPECT_FALSE(shouldTrackMeetingSpeakerInPool(QStringLiteral("spk-1"), QStringLiteral("  ")));
    // A placeholder id is refused even with a proper name, just as a real id is refused with a
    // blank one.
    EXPECT_FALSE(shouldTrackMeetingSpeakerInPool(QStringLiteral("UserId-4"), QStringLiteral("Ann")));
    EXPECT_TRUE(shouldTrackMeetingSpeakerInPool(QStringLiteral(" spk-1 "), QStringLiteral("Ann")));
}

TEST(MeetingLocalStorage, FreeBytesMapToTheAlertBands)
{
    EXPECT_EQ(meetingLocalStorageAlert(std::nullopt), MeetingLocalStorageAlert::unknown);
    EXPECT_EQ(meetingLocalStorageAlert(0), MeetingLocalStorageAlert::exhausted);
    // Both limits belong to the more severe band: exactly 1,920,000 bytes is still exhausted and
    // exactly 57,600,000 still a warning, with one byte more moving to the next band.
    EXPECT_EQ(meetingLocalStorageAlert(1'920'000), MeetingLocalStorageAlert::exhausted);
    EXPECT_EQ(meetingLocalStorageAlert(1'920'001), MeetingLocalStorageAlert::warning);
    EXPECT_EQ(meetingLocalStorageAlert(57'600'000), MeetingLocalStorageAlert::warning);
    EXPECT_EQ(meetingLocalStorageAlert(57'600'001), MeetingLocalStorageAlert::none);
}

TEST(MeetingDiskProbe, ReadsTheVolumeOfAFolderAndNothingForAMissingOne)
{
    QTemporaryDir dir;
    const std::optional<qint64> free = QCoro::waitFor(probeFreeDiskBytes(dir.path()));
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
    // A folder that does not exist gives no value rather than 0, which the alert would read as a
    // full disk.
    EXPECT_EQ(QCoro::waitFor(probeFreeDiskBytes(dir.filePath(QStringLiteral("missing/deeper")))), std::nullopt);
}

TEST(MeetingEntryPointsDecision, FollowsSuccessAllowedAndTheAccountLevel)
{
    const auto result = [](bool ok, bool allowed, const char *level) {
        MeetingPointsPrecheckResult r;
        r.ok = ok;
        r.allowed = allowed;
        r.accountLevel = QString::fromLatin1(level);
        return r;
    };
    // A failed precheck wins even though allowed is true. The account level matters once a
    // successful check refuses entry: free leads to the subscription prompt, PRO to the credits
    // one.
    EXPECT_EQ(meetingEntryPointsDecision(result(false, true, "PRO")), MeetingEntryPointsDecision::abortPrecheckFailed);
    EXPECT_EQ(meetingEntryPointsDecision(result(true, true, "free")), MeetingEntryPointsDecision::proceedToPermission);
    EXPECT_EQ(meetingEntryPointsDecision(result(true, false, "free")), MeetingEntryPointsDecision::showSubscriptionRequired);
    EXPECT_EQ(meetingEntryPointsDecision(result(true, false, "PRO")), MeetingEntryPointsDecision::showCreditsInsufficient);
}

} // namespace
} // namespace vexo
