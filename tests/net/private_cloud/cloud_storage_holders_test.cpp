/*
 * Drives the overview and file list holders of the cloud storage panel through a real AppContext
 * whose requests go to a local test gateway. A test normally seeds the gateway per user through
 * control routes, signs the window in, reads a holder from the provider container and waits until
 * it has left its loading state. From there it reloads, invalidates, switches user or applies a
 * push, and compares the holder's state with the requests recorded. Holders are cached by the
 * container, so a fresh load needs the old one to be dropped first, by invalidation or by a change
 * of user.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "providers/app_providers.h"
#include "providers/cloud_storage_providers.h"
#include "providers/provider_container.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/meeting_service.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "services/private_cloud/private_cloud_repository.h"
#include "services/upload/meeting_audio_upload_controller.h"
#include "services/upload/meeting_audio_upload_provider.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vexo;
using vexo::gateway::GatewayFault;

namespace {

using OverviewState = CloudStorageOverviewNotifier::State;
using FilesState = CloudStorageFilesNotifier::State;

// One window's context against the stand-in, with a user signed in through its auth state.
class CloudStorageHoldersTest : public vexo::test::HttpManagerFixture
{
protected:
    // All gateway slots point at the test server, so whichever slot a request uses ends there. The
    // header hooks read userId and userToken of the fixture at each call, which lets signInWindow
    // change the user without building a new context.
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        ctx = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 0, {}});
        ctx->httpHooks().headers.userId = [this] { return userId; };
        ctx->httpHooks().headers.userToken = [this] { return userToken; };
    }

    // The context goes first, since its hooks capture this fixture and its client talks to the
    // server that the base fixture manages.
    void TearDown() override
    {
        ctx.reset();
        HttpManagerFixture::TearDown();
    }

    // The order matters: id and token are set first, then the header cache is refreshed, and the
    // auth state is published last. Anything that reacts to the new auth state with a request
    // would otherwise send the headers of the previous user.
    void signInWindow(const QString &id)
    {
        userId = id;
        userToken = issueToken(id);
        ctx->http().refreshHeaderCache();
        providers().read(authStateProvider)->setState(AuthState{AuthStatus::signedIn, id, std::nullopt, false});
    }

    ProviderContainer &providers() { return ctx->providers(); }

    // Sends through a separate client without header hooks, so test data can be set before a user
    // is signed in and the window's own client stays out of it. The assertion only leaves this
    // helper; the calling test continues after a failure.
    void control(const QString &path, const QJsonObject &body)
    {
        HttpManager client([this] { return config(); }, {});
        ASSERT_TRUE(run(client.post(path, {.data = body})).ok());
    }

    // Waits until the status is no longer loading, which means either data or an error, so callers
    // still have to check which one it is. A null holder or a timeout fails the test but returns
    // to the caller, because a fatal assertion ends only this function.
    template<class Holder>
    void waitSettled(const std::shared_ptr<Holder> &holder)
    {
        ASSERT_TRUE(holder);
        ASSERT_TRUE(test::waitUntil([&] { return holder->state().status != Holder::State::Status::loading; }));
    }

    // Gives the body of the latest list request, or an empty object if there was none, so a
    // comparison fails plainly instead of reading past an empty list.
    QJsonObject lastFileListBody()
    {
        const auto seen = gateway().requestsTo(CloudStorageRepository::kFileListPath);
        return seen.isEmpty() ? QJsonObject() : seen.back().bodyObject();
    }

    // The declaration order counts: prefs takes its path from dir while being initialized, and
    // members are destroyed in reverse, so the context goes before the preferences and the folder
    // is removed last.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> ctx;
};

// Size and date are the same for all rows; the subtitle check in the list test depends on them,
// showing "2 MB" and "03/07".
QJsonObject cloudRow(const QString &id, const QString &name, const QString &category)
{
    return QJsonObject{{"groupId", id}, {"groupName", name}, {"usageCategory", category},
                       {"groupSize", "2 MB"}, {"createTime", "2026-03-07 10:00:00"}};
}

} // namespace

TEST_F(CloudStorageHoldersTest, OverviewMergesTheSummaryOverTheCapacityForTheSignedInUser)
{
    // The amounts here, 1 of 99, differ from those of the summary on purpose, so the result shows
    // which answer won. The plan and subscription codes occur only in this answer and must survive
    // the merge, trimmed.
    control("/__control/private-cloud/capacity",
            {{"userId", "u1"},
             {"resContent", QJsonObject{{"usedBytes", 1}, {"totalQuotaBytes", 99}, {"usedPercent", 1},
                                        {"planCode", " pro "}, {"subscribeCode", " sub-1 "}, {"full", false}}}});
    // The category rows cover the odd cases: a capital letter in the name, a name that is not
    // known, a number sent as padded text and a negative share.
    control("/__control/private-cloud/storage-summary",
            {{"userId", "u1"},
             {"resContent",
              QJsonObject{{"usedBytes", 12}, {"totalQuotaBytes", 10}, {"usedPercent", 50},
                          {"usageCategories",
                           QJsonArray{QJsonObject{{"category", "Audio"}, {"usedGb", 1.25}, {"percentOfQuota", 12.5}},
                                      QJsonObject{{"category", "docs"}, {"usedGb", 9}},
                                      QJsonObject{{"category", "other"}, {"usedGb", " 0.5 "}, {"percentOfQuota", -3}}}}}}});
    signInWindow("u1");
    const auto overview = providers().read(cloudStorageOverviewProvider);
    waitSettled(overview);
    ASSERT_EQ(overview->state().status, OverviewState::Status::data) << overview->state().error.toStdString();
    const CloudStorageOverview &o = *overview->state().value;
    // Despite the field name usedBytes, a small figure such as 12 is taken as GB already; only
    // large values are converted, as the capacity push test shows.
    EXPECT_DOUBLE_EQ(o.usedGb, 12);
    EXPECT_DOUBLE_EQ(o.totalGb, 10);
    // 12 of 10 GB is 120 %, which takes the place of the 50 sent by the server.
    EXPECT_DOUBLE_EQ(o.usedPercent, 120) << "used beyond the quota raises the reported percentage";
    // The capacity answer said full is false; usage beyond the quota outweighs it.
    EXPECT_TRUE(o.isFull);
    EXPECT_EQ(o.subscribeCode, "sub-1");
    EXPECT_EQ(o.planCode, CloudPlanCode::pro);
    EXPECT_EQ(o.capacityLabel, QStringLiteral("/ 10 GB · Pro 方案"));
    EXPECT_EQ(o.usedHeaderLabel, "12");
    ASSERT_EQ(o.usageCategories.size(), 3);
    EXPECT_EQ(o.usageCategories[0].label, QStringLiteral("录音 1.25 GB"));
    // The 9 GB sent under "docs" must not end up in the file category, which is still listed, with
    // 0 GB.
    EXPECT_EQ(o.usageCategories[1].label, QStringLiteral("文件 0 GB")) << "an unknown category is ignored";
    EXPECT_EQ(o.usageCategories[2].label, QStringLiteral("其他 0.5 GB"));
    // The server sent -3 for this share, and negative shares are raised to 0.
    EXPECT_DOUBLE_EQ(o.usageCategories[2].percentOfQuota, 0);

    const auto capacityCalls = gateway().requestsTo(PrivateCloudRepository::kCapacityPath);
    ASSERT_EQ(capacityCalls.size(), 1);
    // The query names the signed-in user, and one load makes one request to each of the two
    // routes.
    EXPECT_EQ(capacityCalls[0].url().query(), "userId=u1");
    EXPECT_EQ(gateway().requestsTo(CloudStorageRepository::kSummaryPath).size(), 1);
}

TEST_F(CloudStorageHoldersTest, OverviewFailsOnlyWhenBothAnswersAreMissingOrAFigureIsMalformed)
{
    signInWindow("u2");
    // The two routes fail in different ways: the capacity answers with an error code in its
    // envelope, the summary with HTTP status 500. Both must count as a missing answer.
    for (const QString &path : {PrivateCloudRepository::kCapacityPath, CloudStorageRepository::kSummaryPath}) {
        GatewayFault fault;
        fault.path = path;
        fault.status = path == CloudStorageRepository::kSummaryPath ? 500 : 0;
        fault.resCode = path == CloudStorageRepository::kSummaryPath ? QString() : QStringLiteral("SERVER_BUSY");
        gateway().addFault(fault);
    }
    auto overview = providers().read(cloudStorageOverviewProvider);
    waitSettled(overview);
    EXPECT_EQ(overview->state().status, OverviewState::Status::error);
    EXPECT_EQ(overview->state().error, QStringLiteral("云空间加载失败"));

    // Only the summary fails: the capacity alone makes the overview.
    GatewayFault summaryDown;
    summaryDown.path = CloudStorageRepository::kSummaryPath;
    summaryDown.status = 503;
    gateway().addFault(summaryDown);
    // Invalidating drops the cached holder. Without it the next read would return the same holder,
    // still in its error state.
    providers().invalidate(cloudStorageOverviewProvider);
    overview = providers().read(cloudStorageOverviewProvider);
    waitSettled(overview);
    ASSERT_EQ(overview->state().status, OverviewState::Status::data);
    // No plan code was set for this user, so the label ends after the quota; compare the "· Pro
    // 方案" part in the previous test.
    EXPECT_EQ(overview->state().value->capacityLabel, "/ 10 GB");

    // Text is accepted when it holds just a number, as " 0.5 " did above, but "12 GB" is not.
    // Unlike a failed request, such an answer is not replaced by the capacity alone.
    control("/__control/private-cloud/storage-summary",
            {{"userId", "u2"}, {"resContent", QJsonObject{{"usedBytes", "12 GB"}}}});
    providers().invalidate(cloudStorageOverviewProvider);
    overview = providers().read(cloudStorageOverviewProvider);
    waitSettled(overview);
    EXPECT_EQ(overview->state().status, OverviewState::Status::error) << "a figure that is not a number fails the load";
}

TEST_F(CloudStorageHoldersTest, FilesHolderLoadsTheFirstPageAndReloadsWithItsFilterAndSort)
{
    // Of the three rows one is complete, one has a blank name and one has no group id, so parsing
    // has to keep the second and drop the third.
    control("/__control/private-cloud/files",
            {{"userId", "u3"},
             {"rows", QJsonArray{cloudRow("g-9", "周会", "recording"), cloudRow("g-8", "  ", "file"),
                                 QJsonObject{{"groupName", "no id"}}}}});
    signInWindow("u3");
    const auto files = providers().read(cloudStorageFilesProvider);
    waitSettled(files);
    ASSERT_EQ(files->state().status, FilesState::Status::data) << files->state().error.toStdString();
    EXPECT_EQ(files->filter(), CloudTypeFilter::all);
    EXPECT_EQ(files->sort(), CloudFileSort::dateDesc);
    EXPECT_EQ(files->reloadCounter(), 0);
    // The filter for all types sends no usageCategory; the reload below shows the field once a
    // type is chosen.
    EXPECT_EQ(lastFileListBody(), (QJsonObject{{"sortBy", "timeDesc"}, {"page", 1}, {"pageSize", 50}}));
    const CloudFileListPage &page = *files->state().value;
    ASSERT_EQ(page.items.size(), 2) << "a row without a group id is dropped";
    // Size and date are isolated so a right-to-left line keeps their order.
    EXPECT_EQ(page.items[0].subtitle, QStringLiteral("录音 · \u20682 MB\u2069 · \u206803/07\u2069"));
    // A name of blanks only is replaced by a placeholder title, and the row itself is kept.
    EXPECT_EQ(page.items[1].title, QStringLiteral("未命名文件"));
    EXPECT_EQ(page.items[1].kind, CloudTypeFilter::file);
    // The total still counts the dropped row, so it can be higher than the number of items shown.
    EXPECT_EQ(page.total, 3) << "the server's total is kept";

    // Off screen a reload asks but publishes nothing.
    run(files->reload(CloudTypeFilter::file, CloudFileSort::sizeAsc));
    EXPECT_EQ(lastFileListBody(),
              (QJsonObject{{"sortBy", "sizeAsc"}, {"page", 1}, {"pageSize", 50}, {"usageCategory", "file"}}));
    // The file filter would leave one item, so the two items still shown prove that the answer was
    // not published, while the counter shows that the reload took place.
    EXPECT_EQ(files->state().value->items.size(), 2);
    EXPECT_EQ(files->reloadCounter(), 1);

    // From here the panel counts as active, and the same reload as before now replaces the shown
    // page with the single matching row.
    providers().read(cloudStoragePanelActiveProvider)->setState(true);
    run(files->reload(CloudTypeFilter::file, CloudFileSort::sizeAsc));
    ASSERT_EQ(files->state().status, FilesState::Status::data);
    ASSERT_EQ(files->state().value->items.size(), 1);
    EXPECT_EQ(files->state().value->items[0].groupId, "g-8");

    GatewayFault fault;
    fault.path = CloudStorageRepository::kFileListPath;
    fault.resCode = "SERVER_BUSY";
    // With the panel active, a failed reload replaces the shown page with the error state instead
    // of keeping the old items.
    gateway().addFault(fault);
    run(files->reload(CloudTypeFilter::all, CloudFileSort::dateAsc));
    EXPECT_EQ(files->state().status, FilesState::Status::error);
    EXPECT_EQ(files->state().error, QStringLiteral("文件列表加载失败"));
}

TEST_F(CloudStorageHoldersTest, AnOlderReloadFinishingLastIsDropped)
{
    signInWindow("u4");
    providers().read(cloudStoragePanelActiveProvider)->setState(true);
    control("/__control/private-cloud/files", {{"userId", "u4"}, {"rows", QJsonArray{cloudRow("g-1", "a", "file")}}});
    const auto files = providers().read(cloudStorageFilesProvider);
    waitSettled(files);

    // The delay is meant for the first list request that follows, the one of the older reload, so
    // that the newer answer arrives before it.
    GatewayFault slow;
    slow.path = CloudStorageRepository::kFileListPath;
    slow.delayMs = 400;
    gateway().addFault(slow);
    // The only stored row is a file. The recording filter therefore yields no items and the file
    // filter one, and the item count at the end tells which answer was published.
    auto older = files->reload(CloudTypeFilter::recording, CloudFileSort::dateDesc);
    auto newer = files->reload(CloudTypeFilter::file, CloudFileSort::dateDesc);
    run(std::move(newer));
    // The older reload is run to its end as well; checking before that would pass even if its late
    // answer still overwrote the state.
    run(std::move(older));
    ASSERT_EQ(files->state().status, FilesState::Status::data);
    ASSERT_EQ(files->state().value->items.size(), 1) << "the recording filter's empty answer came last and is dropped";
    EXPECT_EQ(files->filter(), CloudTypeFilter::file);
}

TEST_F(CloudStorageHoldersTest, AnotherUserGetsNewHoldersLoadedForThem)
{
    // Each user has one row with a group id of its own, so a list that belongs to the wrong user
    // is noticed at once.
    control("/__control/private-cloud/files", {{"userId", "u5"}, {"rows", QJsonArray{cloudRow("g-5", "five", "file")}}});
    control("/__control/private-cloud/files", {{"userId", "u6"}, {"rows", QJsonArray{cloudRow("g-6", "six", "file")}}});
    signInWindow("u5");
    // Keeping the first holder in a shared pointer also keeps its address taken, so the later
    // inequality can't fail or pass because of a reused address.
    const auto firstFiles = providers().read(cloudStorageFilesProvider);
    const auto firstOverview = providers().read(cloudStorageOverviewProvider);
    waitSettled(firstFiles);
    waitSettled(firstOverview);
    EXPECT_EQ(firstFiles->state().value->items.at(0).groupId, "g-5");

    // Signing in another user is enough to drop both holders. This is checked before the next
    // read, since reading would create them again.
    signInWindow("u6");
    EXPECT_FALSE(providers().exists(cloudStorageFilesProvider));
    EXPECT_FALSE(providers().exists(cloudStorageOverviewProvider));
    const auto files = providers().read(cloudStorageFilesProvider);
    const auto overview = providers().read(cloudStorageOverviewProvider);
    waitSettled(files);
    waitSettled(overview);
    EXPECT_NE(files, firstFiles);
    ASSERT_EQ(files->state().status, FilesState::Status::data);
    EXPECT_EQ(files->state().value->items.at(0).groupId, "g-6");
    const auto capacityCalls = gateway().requestsTo(PrivateCloudRepository::kCapacityPath);
    // The last capacity request must carry the new user's id, so the overview was loaded for that
    // user and not just rebuilt.
    EXPECT_EQ(capacityCalls.back().url().query(), "userId=u6");
}

TEST_F(CloudStorageHoldersTest, ARegisteredImportReloadsBothHolders)
{
    signInWindow("u7");
    // The service is replaced before the controller is first read, so a controller that takes the
    // service while being built gets this one, with its user id fixed to u7.
    providers().overrideWith(meetingServiceProvider,
                             std::make_shared<MeetingService>(ctx->http(), [] { return std::optional<QString>("u7"); },
                                                              ctx->messages()));
    const auto controller = providers().read(meetingAudioUploadControllerProvider);
    ASSERT_TRUE(controller);
    const auto files = providers().read(cloudStorageFilesProvider);
    const auto overview = providers().read(cloudStorageOverviewProvider);
    waitSettled(files);
    waitSettled(overview);
    // Both counts are taken after the first loads have settled; otherwise a request still on its
    // way could be counted as part of the reload.
    const qsizetype listCalls = gateway().requestsTo(CloudStorageRepository::kFileListPath).size();
    const qsizetype summaryCalls = gateway().requestsTo(CloudStorageRepository::kSummaryPath).size();

    // The callback has to be set before it is called here. Calling it directly acts out a
    // registered import without uploading any audio.
    ASSERT_TRUE(controller->onMeetingRegistered);
    controller->onMeetingRegistered();
    // The callback drops the holders; the new requests belong to the holders created by the reads
    // below, one more for each route.
    EXPECT_FALSE(providers().exists(cloudStorageFilesProvider));
    EXPECT_FALSE(providers().exists(cloudStorageOverviewProvider));
    const auto reloadedFiles = providers().read(cloudStorageFilesProvider);
    const auto reloadedOverview = providers().read(cloudStorageOverviewProvider);
    waitSettled(reloadedFiles);
    waitSettled(reloadedOverview);
    EXPECT_EQ(gateway().requestsTo(CloudStorageRepository::kFileListPath).size(), listCalls + 1);
    EXPECT_EQ(gateway().requestsTo(CloudStorageRepository::kSummaryPath).size(), summaryCalls + 1);
}

// A capacity push changes the shown amounts, percent, full flag and labels at once, and only
// what it carries; a push with nothing readable changes nothing.
TEST_F(CloudStorageHoldersTest, ACapacityPushReplacesTheShownAmountsAtOnce)
{
    control("/__control/private-cloud/capacity",
            {{"userId", "u7"},
             {"resContent", QJsonObject{{"usedBytes", 5}, {"totalQuotaBytes", 20}, {"usedPercent", 25},
                                        {"planCode", "PRO"}, {"allowUpload", true}}}});
    control("/__control/private-cloud/storage-summary",
            {{"userId", "u7"},
             {"resContent", QJsonObject{{"usedBytes", 5}, {"totalQuotaBytes", 20}, {"usedPercent", 25}}}});
    signInWindow("u7");
    const auto overview = providers().read(cloudStorageOverviewProvider);
    waitSettled(overview);
    ASSERT_TRUE(overview->state().value);
    // This has to be a copy: a reference into the state would follow the pushes, and the
    // comparisons would check the value against itself.
    const CloudStorageOverview before = *overview->state().value;

    overview->applySilentCapacityFromParams({{"usedBytes", "not a number"}});
    EXPECT_EQ(*overview->state().value, before) << "nothing readable";
    overview->applySilentCapacityFromParams({});
    EXPECT_EQ(*overview->state().value, before);

    // 2147483648 divided by 1024 three times is 2, so the quota becomes 2 GB.
    overview->applySilentCapacityFromParams({{"totalBytes", 2147483648.0}});
    const CloudStorageOverview &small = *overview->state().value;
    EXPECT_DOUBLE_EQ(small.totalGb, 2) << "bytes above a million become GB";
    EXPECT_DOUBLE_EQ(small.usedGb, 5) << "the absent amount stays";
    // 5 GB of 2 GB is 250 %, above the 25 % shown before, so the percent rises and the full flag
    // follows.
    EXPECT_DOUBLE_EQ(small.usedPercent, 250) << "used beyond the quota raises the percent";
    EXPECT_TRUE(small.isFull);
    EXPECT_EQ(small.capacityLabel, QStringLiteral("/ 2 GB · Pro 方案"));
    EXPECT_EQ(small.usedHeaderLabel, "5");
    EXPECT_EQ(small.usageCategories, before.usageCategories);

    // The used amount arrives as padded text and is still read, and 15 is small enough to be taken
    // as GB.
    overview->applySilentCapacityFromParams({{"usedBytes", " 1 "}, {"totalBytes", 15}});
    EXPECT_DOUBLE_EQ(overview->state().value->usedGb, 1);
    EXPECT_DOUBLE_EQ(overview->state().value->totalGb, 15);
    // 1 of 15 GB would be about 7 %, but the push carries no percent, and the amounts alone raise
    // the shown one without lowering it. The full flag follows the percent and stays set too.
    EXPECT_DOUBLE_EQ(overview->state().value->usedPercent, 250) << "a shown percent above 0 waits for the next load";
    EXPECT_TRUE(overview->state().value->isFull) << "still 100 % or more";

    // A negative quota is readable, so it is applied, but it is raised to 0.
    overview->applySilentCapacityFromParams({{"totalBytes", -3}});
    EXPECT_DOUBLE_EQ(overview->state().value->totalGb, 0);
    EXPECT_EQ(overview->state().status, OverviewState::Status::data) << "never a loading state";
}

// Deletion and insertion pushes edit the shown page without a request.
TEST_F(CloudStorageHoldersTest, FilePushesEditTheShownPage)
{
    // The resource id is stored with blanks around it, so the deletion by "res-2" below matches
    // only if the id was trimmed on parsing.
    QJsonObject linked = cloudRow("g-2", "周报", "file");
    linked.insert("resourceId", " res-2 ");
    control("/__control/private-cloud/files",
            {{"userId", "u8"}, {"rows", QJsonArray{cloudRow("g-1", "周会", "recording"), linked, cloudRow("g-3", "图", "other")}}});
    signInWindow("u8");
    const auto files = providers().read(cloudStorageFilesProvider);
    waitSettled(files);
    ASSERT_EQ(files->state().value->items.size(), 3);
    const qint64 total = files->state().value->total;
    const qsizetype listings = gateway().requestsTo(CloudStorageRepository::kFileListPath).size();

    // With neither id given there is nothing to look for, and with unknown ids nothing matches;
    // both return false and leave items and total alone.
    EXPECT_FALSE(files->applySilentFileDeleted(std::nullopt, QString()));
    EXPECT_FALSE(files->applySilentFileDeleted(QStringLiteral("g-404"), QStringLiteral("res-404")));
    EXPECT_EQ(files->state().value->items.size(), 3);
    EXPECT_EQ(files->state().value->total, total);

    EXPECT_TRUE(files->applySilentFileDeleted(std::nullopt, QStringLiteral("res-2"))) << "by the trimmed resource id";
    ASSERT_EQ(files->state().value->items.size(), 2);
    // The total is lowered by one for the removed row without asking the server again.
    EXPECT_EQ(files->state().value->total, total - 1);
    EXPECT_TRUE(files->applySilentFileDeleted(QStringLiteral("g-1"), std::nullopt));
    EXPECT_EQ(files->state().value->items.size(), 1);

    EXPECT_TRUE(files->applySilentFileUpsert(cloudRow("g-9", "新录音", "recording")));
    ASSERT_EQ(files->state().value->items.size(), 2);
    EXPECT_EQ(files->state().value->items[0].groupId, "g-9") << "a new row goes first";
    // Two deletions and one insertion leave the total one below where it started.
    EXPECT_EQ(files->state().value->total, total - 1);
    EXPECT_TRUE(files->applySilentFileUpsert(cloudRow("g-3", "图（改名）", "other")));
    ASSERT_EQ(files->state().value->items.size(), 2) << "a known row is replaced";
    // The replaced row also moves to the front: g-3 was behind g-9 and now comes first. The total
    // stays the same because no row was added.
    EXPECT_EQ(files->state().value->items[0].title, QStringLiteral("图（改名）"));
    EXPECT_EQ(files->state().value->total, total - 1);
    // Without a group id the row can't be matched or stored, so the push is refused.
    EXPECT_FALSE(files->applySilentFileUpsert(QJsonObject{{"groupName", "no id"}}));
    EXPECT_EQ(gateway().requestsTo(CloudStorageRepository::kFileListPath).size(), listings) << "no request";
}
