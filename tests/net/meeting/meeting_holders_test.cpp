/*
 * Tests the holders behind the meeting list's first page and the meeting detail, which show a
 * cached snapshot, fetch from the server and publish the result. firstPage() and detailOf() build
 * a new holder over the same cache folder, so a later holder finds what an earlier one stored.
 * Tests make the gateway fail or change its data, run build() or refreshSilently(), then compare
 * the holder's state with the cache as read directly. A failure must never displace good data in
 * either place.
 */
#include "generated/l10n.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "tests/net/meeting/meeting_net_support.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace vexo {
namespace {

using PageState = AsyncState<MeetingFirstPageSnapshot>;
using DetailState = AsyncState<MeetingDetailSnapshot>;

const QString kList = QStringLiteral("/quarnasst-meeting/v0/meeting/list");

class MeetingHoldersTest : public test::MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        MeetingServiceFixture::SetUp();
        // One service is shared by the holders of a test; it needs the HTTP manager, so the base
        // setup has to come first.
        shared = std::make_shared<MeetingService>(http(), sessionUser(), texts);
    }

    std::unique_ptr<MeetingListFirstPageNotifier> firstPage()
    {
        MeetingListFirstPageNotifier::Sources sources;
        sources.service = shared;
        // Each holder owns a separate cache object on the common folder, so data passes between
        // holders through the files.
        sources.cache = std::make_unique<LocalDataCache>(cacheDir.path());
        sources.userId = [this] { return userId; };
        sources.isOffline = [this] { return offline; };
        return std::make_unique<MeetingListFirstPageNotifier>(std::move(sources));
    }

    std::unique_ptr<MeetingDetailNotifier> detailOf(const QString &meetingId)
    {
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = meetingId;
        sources.service = shared;
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(cacheDir.path());
        sources.userId = [this] { return userId; };
        // Read at the time of the call, so a test controls it by setting the fixture's flag.
        sources.isOffline = [this] { return offline; };
        return std::make_unique<MeetingDetailNotifier>(std::move(sources));
    }

    std::optional<MeetingFirstPageSnapshot> cachedPage()
    {
        // Goes through the fixture's own cache object and not the holder, so it shows what was
        // really stored.
        return cache.read<MeetingFirstPageSnapshot>(userId, MeetingListFirstPageNotifier::kCacheKey,
                                                    [](const QCborMap &m) { return MeetingFirstPageSnapshot::fromJson(m); });
    }
    std::optional<MeetingDetailSnapshot> cachedDetail(const QString &id)
    {
        return cache.read<MeetingDetailSnapshot>(userId, MeetingDetailNotifier::kCacheKeyPrefix + id,
                                                 [](const QCborMap &m) { return MeetingDetailSnapshot::fromJson(m); });
    }

    // The first page as a good earlier visit left it in the cache.
    void visitOnce()
    {
        addMeeting(QStringLiteral("m1"));
        addMeeting(QStringLiteral("m2"));
        auto holder = firstPage();
        run(holder->build());
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_EQ(holder->state().value->items.size(), 2);
        ASSERT_TRUE(cachedPage().has_value());
        // Clears the visit's own traffic, so a later check for an empty log covers only what
        // follows.
        gateway().clearRequestLog();
    }

    // Must stay above the cache member: members are initialised in declaration order and the cache
    // takes its path from this folder.
    QTemporaryDir cacheDir;
    LocalDataCache cache{cacheDir.path()};
    std::shared_ptr<MeetingService> shared;
    bool offline = false;
};

TEST_F(MeetingHoldersTest, OfflineWithACachedPageShowsItAndSendsNothing)
{
    visitOnce();
    offline = true;
    auto holder = firstPage();
    run(holder->build());
    EXPECT_EQ(holder->state().status, PageState::Status::data);
    EXPECT_EQ(holder->state().value->items.size(), 2);
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}

TEST_F(MeetingHoldersTest, CachedPageIsShownFirstThenTheServersPage)
{
    visitOnce();
    addMeeting(QStringLiteral("m3"));
    auto holder = firstPage();
    QList<qsizetype> shownRows;
    // States without a value are skipped, so only pages that could be shown are recorded.
    QObject::connect(holder.get(), &CachedStateHolder::changed, [&] {
        if (holder->state().value)
            shownRows.append(holder->state().value->items.size());
    });
    run(holder->build());
    // The first entry is the cached page with m1 and m2, the second the server's page, which now
    // includes m3.
    EXPECT_EQ(shownRows, (QList<qsizetype>{2, 3}));
    EXPECT_EQ(cachedPage()->items.size(), 3);
}

// A failed refresh keeps the page the server gave last time, on screen and in the cache, and shows
// the failure beside it.
TEST_F(MeetingHoldersTest, AFailedFirstPageNeverReplacesTheGoodCachedPage)
{
    visitOnce();
    failNext(kList, 503);
    auto holder = firstPage();
    run(holder->build());
    // The status stays data although the fetch failed: the failure is reported through
    // fetchError(), and the snapshot's own errorMessage stays empty.
    ASSERT_EQ(holder->state().status, PageState::Status::data);
    EXPECT_EQ(holder->state().value->items.size(), 2);
    EXPECT_FALSE(holder->state().value->errorMessage.has_value());
    EXPECT_EQ(holder->fetchError(), S::of(texts).meetingDetailServiceError());
    EXPECT_EQ(cachedPage()->items.size(), 2);
    EXPECT_FALSE(cachedPage()->errorMessage.has_value());

    // This time no answer arrives at all, so the message must change from the service error to the
    // network error while the rows stay.
    failNext(kList, 0, true);
    run(holder->refreshSilently());
    EXPECT_EQ(holder->state().value->items.size(), 2);
    EXPECT_EQ(holder->fetchError(), S::of(texts).meetingDetailNetworkError());

    gateway().clearFaults();
    run(holder->refreshSilently()); // the server is back
    EXPECT_FALSE(holder->fetchError().has_value());
}

TEST_F(MeetingHoldersTest, WithoutACachedPageTheFailureIsShownButNotCached)
{
    failNext(kList, 503);
    auto holder = firstPage();
    run(holder->build());
    ASSERT_EQ(holder->state().status, PageState::Status::data);
    // With no page to fall back on, the failure becomes part of the shown snapshot itself. That
    // snapshot must not be stored, or the next visit would start from an error.
    EXPECT_EQ(holder->state().value->errorMessage, S::of(texts).meetingDetailServiceError());
    EXPECT_FALSE(cachedPage().has_value());
}

TEST_F(MeetingHoldersTest, ASilentRefreshWithOnlyIgnoredChangesWritesAndPublishesNothing)
{
    visitOnce();
    auto holder = firstPage();
    run(holder->build());
    const QString file = cache.filePath(userId, MeetingListFirstPageNotifier::kCacheKey);
    const QDateTime written = QFileInfo(file).lastModified();
    // The gateway hands out const pointers, so the cast is needed to alter its stored meetings in
    // place.
    for (auto *m : meetings().meetingsOf(userId))
        const_cast<gateway::MeetingState::Meeting *>(m)->ossUrl = QStringLiteral("changed"); // not part of a row
    int changes = 0;
    QObject::connect(holder.get(), &CachedStateHolder::changed, [&] { ++changes; });
    // Lets the clock move on, so that a rewrite of the file would get a later modification time;
    // without the pause it could go unnoticed.
    QThread::msleep(20);
    run(holder->refreshSilently());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
}

TEST_F(MeetingHoldersTest, DetailUsesTheTrimmedIdForItsKeyAndPath)
{
    addMeeting(QStringLiteral("m1"), 2);
    // The spaces around the id must vanish from both the request path and the cache key, or one
    // meeting would get two cache entries.
    auto holder = detailOf(QStringLiteral("  m1 "));
    run(holder->build());
    ASSERT_EQ(holder->state().status, DetailState::Status::data);
    EXPECT_EQ(holder->state().value->detail()->segments.size(), 2);
    EXPECT_EQ(gateway().requestLog().constLast().path(), QStringLiteral("/quarnasst-meeting/v0/meeting/m1"));
    EXPECT_TRUE(cachedDetail(QStringLiteral("m1")).has_value());
}

TEST_F(MeetingHoldersTest, AFailedDetailFetchKeepsTheCachedDetailAndShowsTheFailureBesideIt)
{
    addMeeting(QStringLiteral("m1"), 2);
    // The temporary holder lives until the end of the full expression, so the build finishes
    // before it is destroyed.
    run(detailOf(QStringLiteral("m1"))->build());
    ASSERT_TRUE(cachedDetail(QStringLiteral("m1"))->rawDetail.has_value());

    scriptAnswer(QStringLiteral("/quarnasst-meeting/v0/meeting/m1"),
                 R"({"resCode":"MEETING_NOT_FOUND","resMessage":"会议不存在"})"); // the server now refuses it
    auto holder = detailOf(QStringLiteral("m1"));
    run(holder->build());
    ASSERT_EQ(holder->state().status, DetailState::Status::data);
    EXPECT_TRUE(holder->state().value->rawDetail.has_value());
    // The server's refusal is kept beside the cached detail, with the server's own message,
    // instead of replacing it.
    ASSERT_TRUE(holder->fetchFailure().has_value());
    EXPECT_EQ(holder->fetchFailure()->errorMessage, QStringLiteral("会议不存在"));
    EXPECT_TRUE(cachedDetail(QStringLiteral("m1"))->rawDetail.has_value());

    failNext(QStringLiteral("/quarnasst-meeting/v0/meeting/m1"), 0, true); // no answer at all
    run(holder->refreshSilently());
    EXPECT_TRUE(holder->state().value->rawDetail.has_value());
}

TEST_F(MeetingHoldersTest, AMeetingThatIsNotThereIsShownAsMissingAndNotCached)
{
    // The answer is a success by its code, but its blank meeting id makes the holder treat the
    // meeting as missing.
    scriptAnswer(QStringLiteral("/quarnasst-meeting/v0/meeting/m1"), R"({"resCode":"OK","resContent":{"meetingId":" "}})");
    auto holder = detailOf(QStringLiteral("m1"));
    run(holder->build());
    ASSERT_EQ(holder->state().status, DetailState::Status::data);
    EXPECT_TRUE(holder->state().value->isMissing);
    EXPECT_EQ(holder->state().value->errorMessage, S::of(texts).meetingDetailLoadFailed());
    // Missing is shown but not stored, so a later visit does not begin with it.
    EXPECT_FALSE(cachedDetail(QStringLiteral("m1")).has_value());
    EXPECT_FALSE(holder->state().value->toResult().detail.has_value());
}

TEST_F(MeetingHoldersTest, WithoutASessionTheDetailSaysSoWithoutARequest)
{
    // The user id source then gives nothing, so the holder reports the expired session before any
    // request is sent.
    signedIn = false;
    auto holder = detailOf(QStringLiteral("m1"));
    run(holder->build());
    EXPECT_EQ(holder->state().value->errorMessage, S::of(texts).meetingSessionExpired());
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}

} // namespace
} // namespace vexo
