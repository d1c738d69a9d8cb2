#include "app/app_context.h"
#include "common/preference_store.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "repository/local_data_cache.h"
#include "services/billing/billing_repository.h"
#include "services/settings/settings_service.h"
#include "tests/net/settings/settings_test_support.h"
#include "tools/gateway/account_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

namespace vexo::test {
namespace {

using namespace std::chrono_literals;

// A signed-in window on the stand-in whose per-user disk copies live in a folder of the test's own.
class SettingsHoldersTest : public SettingsGatewayFixture
{
protected:
    void SetUp() override
    {
        SettingsGatewayFixture::SetUp();
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        ctx = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 0, {}});
        // The hooks capture the fixture, not the present values, so a later sign-in as another
        // user is picked up the next time the header cache is refreshed. They stay valid because
        // the members they read belong to the base fixture, which outlives the context.
        ctx->httpHooks().headers.userId = [this] { return userId; };
        ctx->httpHooks().headers.userToken = [this] { return userToken; };
        ctx->http().refreshHeaderCache();
        // Must happen before a holder that uses the disk cache is read. The folder is the same one
        // that writeCachedSummary and cachedSummary open, which is what lets a test plant a copy
        // and look at the stored result.
        ctx->providers().overrideWith(settingsCacheRootProvider,
                                      std::make_shared<StateHolder<QString>>(dir.filePath("cache")));
        signInAs(userId);
    }

    void signInAs(const QString &id)
    {
        signIn(id);
        ctx->http().refreshHeaderCache();
        ctx->providers().read(authStateProvider)->setState(AuthState{AuthStatus::signedIn, id, std::nullopt, false});
    }

    // Waits until the holder has left its loading state.
    template<class H>
    std::shared_ptr<H> loaded(const Provider<H> &provider)
    {
        // Reading the provider hands out the holder. The test keeps the shared pointer so the
        // object stays alive while the loop below lets events run.
        const std::shared_ptr<H> holder = ctx->providers().read(provider);
        EXPECT_TRUE(holder);
        // Polls in 5 ms steps, at most 400 times, so it gives up after roughly 2 seconds of
        // sleeping. Running out of time is not reported here: the holder comes back still loading
        // and the caller's own check on its value or error has to catch that. The status type is
        // taken from the holder itself, so the template fits holders with different value types.
        for (int i = 0; i < 400 && holder->state().status == decltype(holder->state().status)::loading; ++i)
            run(sleep(5ms));
        return holder;
    }

    // Sleeping as a coroutine keeps the event loop turning, so network answers and timers are
    // handled during the wait. A blocking sleep would hold them up.
    static QCoro::Task<> sleep(std::chrono::milliseconds ms) { co_await QCoro::sleepFor(ms); }
    // Used where there is no status to wait for: a summary that already shows its cached copy may
    // still have a fetch running, and a test that expects no request has to give a stray one time
    // to appear.
    void settle(std::chrono::milliseconds ms = 60ms) { run(sleep(ms)); }

    // Plants a copy for the current user, so it has to run before the summary provider is first
    // read. The ASSERT inside leaves only this helper when it fails, and the test itself carries
    // on.
    void writeCachedSummary(const QString &nickname, const QString &avatar)
    {
        LocalDataCache cache(dir.filePath("cache"));
        ASSERT_TRUE(cache.write(userId, UserProfileSummaryNotifier::kCacheKey,
                                QCborMap::fromJsonObject(UserProfileSummary{nickname, avatar}.toJson()))
                        .ok);
    }
    [[nodiscard]] std::optional<UserProfileSummary> cachedSummary()
    {
        // Opens a separate cache object on the folder, so the result is what was really stored and
        // not what the holder has in memory. It is empty when the user has no stored copy.
        LocalDataCache cache(dir.filePath("cache"));
        return cache.read<UserProfileSummary>(userId, UserProfileSummaryNotifier::kCacheKey, [](const QCborMap &p) {
            return std::optional<UserProfileSummary>(UserProfileSummary::fromJson(p.toJsonObject()));
        });
    }

    // The declaration order is needed. The folder must exist before the preference store takes a
    // path inside it, and destruction runs in reverse, so the context goes first and the folder is
    // removed last.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> ctx;
};

// Apart from the home path, which is only read here, each path serves both the load and the write.
// Scripts and faults therefore name the method as well, so that a failing POST leaves the GET
// alone.
const QString kInfo = SettingsService::kProfilePath;
const QString kHome = SettingsService::kMeHomePath;
const QString kMemory = SettingsService::kMemorySettingsPath;
const QString kNotifications = SettingsService::kNotificationSettingsPath;

TEST_F(SettingsHoldersTest, TheSummaryShowsItsDiskCopyFirstThenTheServersWhichItStores)
{
    writeCachedSummary("Cached", "https://cdn.example/old.png");
    script("GET", kInfo, 200, R"({"resCode":"OK","resContent":{"nickname":"  Fresh  ","avatar":"https://cdn.example/new.png"}})");
    const auto summary = ctx->providers().read(userProfileSummaryProvider);
    ASSERT_TRUE(summary);
    ASSERT_TRUE(summary->state().value);
    // No event loop has run since the provider was read, so the server's answer cannot have been
    // handled yet and this value can only come from the disk.
    EXPECT_EQ(summary->state().value->nickname, "Cached");
    settle(150ms);
    // The outer parentheses around the braced value are needed: the preprocessor would otherwise
    // split the macro's arguments at the comma inside the braces. The answer's padded nickname, "
    // Fresh  ", is expected trimmed, both on screen and on disk.
    EXPECT_EQ(summary->state().value, (UserProfileSummary{"Fresh", "https://cdn.example/new.png"}));
    EXPECT_EQ(cachedSummary(), (UserProfileSummary{"Fresh", "https://cdn.example/new.png"}));
}

// Both sources failing is a failed fetch: the copy on disk and on screen is the user's last known
// one and must survive, never turn into the fallback name without a picture.
TEST_F(SettingsHoldersTest, AFailedProfileFetchKeepsTheCachedNicknameAndAvatar)
{
    writeCachedSummary("Cached", "https://cdn.example/old.png");
    fail("GET", kInfo, 500);
    fail("GET", kHome, 500);
    const auto summary = ctx->providers().read(userProfileSummaryProvider);
    settle(150ms);
    EXPECT_EQ(summary->state().value, (UserProfileSummary{"Cached", "https://cdn.example/old.png"}));
    EXPECT_EQ(cachedSummary(), (UserProfileSummary{"Cached", "https://cdn.example/old.png"}));
    EXPECT_EQ(summary->state().status, AsyncState<UserProfileSummary>::Status::data);

    // A quiet refresh that fails the same way keeps it too.
    fail("GET", kInfo, 500);
    fail("GET", kHome, 500);
    run(summary->refreshIfChanged());
    EXPECT_EQ(summary->state().value, (UserProfileSummary{"Cached", "https://cdn.example/old.png"}));
}

TEST_F(SettingsHoldersTest, TheSummaryTakesWhatTheSourceThatAnsweredKnows)
{
    fail("GET", kInfo, 500);
    // The home answer uses other keys than the profile answer, name and avatarUrl instead of
    // nickname and avatar, and both must end up in the same summary fields.
    script("GET", kHome, 200, R"({"resCode":"OK","resContent":{"name":"From Home","avatarUrl":"https://cdn.example/h.png"}})");
    const auto summary = ctx->providers().read(userProfileSummaryProvider);
    settle(150ms);
    EXPECT_EQ(summary->state().value, (UserProfileSummary{"From Home", "https://cdn.example/h.png"}));
}

TEST_F(SettingsHoldersTest, WithoutACopyAFailedFetchShowsTheDisplayNameAndStoresNothing)
{
    fail("GET", kInfo, 500);
    fail("GET", kHome, 500);
    const auto summary = ctx->providers().read(userProfileSummaryProvider);
    settle(150ms);
    ASSERT_TRUE(summary->state().value);
    EXPECT_EQ(summary->state().value->nickname, "Vexo_User");
    EXPECT_TRUE(summary->state().value->avatarUrl.isEmpty());
    // The fallback name is for display only. Storing it would make a failed fetch look like a
    // known nickname at the next start.
    EXPECT_FALSE(cachedSummary());
}

TEST_F(SettingsHoldersTest, AQuietRefreshNotifiesOnlyWhenTheSummaryChanged)
{
    const auto summary = ctx->providers().read(userProfileSummaryProvider);
    settle(150ms);
    ASSERT_TRUE(summary->state().value);
    // The spy is attached after the first load has settled, so that load's own signals are not
    // counted.
    QSignalSpy changes(summary.get(), &CachedStateHolder::changed);
    run(summary->refreshIfChanged());
    EXPECT_EQ(changes.count(), 0);
    script("GET", kInfo, 200, R"({"resCode":"OK","resContent":{"nickname":"Vexo 用户","avatar":"https://cdn.example/a.png"}})");
    run(summary->refreshIfChanged());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(summary->state().value->avatarUrl, "https://cdn.example/a.png");
}

TEST_F(SettingsHoldersTest, ALocalPatchChangesOnlyWhatItGives)
{
    const auto summary = ctx->providers().read(userProfileSummaryProvider);
    settle(150ms);
    // A copy taken before the patches, because the holder's state changes with each case and the
    // first two cases still expect the original avatar.
    const UserProfileSummary start = *summary->state().value;
    struct Case
    {
        std::optional<QString> avatar;
        std::optional<QString> nickname;
        UserProfileSummary expected;
    };
    // The cases build on one another and must run in this order. An absent value leaves its field
    // alone. A blank nickname counts as absent, so "   " after "Ada" still gives "Ada", whereas an
    // empty avatar is a real value and clears the picture.
    const Case cases[] = {
        {std::nullopt, QString("  Ada  "), {"Ada", start.avatarUrl}},
        {std::nullopt, QString("   "), {"Ada", start.avatarUrl}},
        {QString("https://cdn.example/p.png"), std::nullopt, {"Ada", "https://cdn.example/p.png"}},
        {QString(""), std::nullopt, {"Ada", ""}},
    };
    for (const Case &c : cases) {
        summary->applyLocalPatch(c.avatar, c.nickname);
        EXPECT_EQ(summary->state().value, c.expected);
        EXPECT_EQ(cachedSummary(), c.expected);
    }
}

TEST_F(SettingsHoldersTest, SwitchingTheMemoryOnSendsTheKindsThatAreOn)
{
    script("GET", kMemory, 200,
           R"({"resCode":"OK","resContent":{"useMemory":false,"chatMemory":true,"knowledgeMemory":false,"meetingMemory":"1","scheduleMemory":0,"musicMemory":1}})");
    const auto memory = loaded(memorySettingsProvider);
    ASSERT_TRUE(memory->value());
    EXPECT_TRUE(run(memory->setValue("useMemory", true)));
    // Only kinds read as on travel with the master switch. The boolean true and the number 1 count
    // as on; false, 0 and the string "1" do not, so meetingMemory is left out of the body.
    // Switching off, below, sends the master key alone.
    EXPECT_EQ(lastBody(kMemory), (QJsonObject{{"useMemory", true}, {"chatMemory", true}, {"musicMemory", true}}));
    EXPECT_TRUE(run(memory->setValue("useMemory", false)));
    EXPECT_EQ(lastBody(kMemory), (QJsonObject{{"useMemory", false}}));
}

TEST_F(SettingsHoldersTest, ARefusedKindSwitchPutsBothSwitchesBack)
{
    script("GET", kMemory, 200, R"({"resCode":"OK","resContent":{"useMemory":false,"meetingMemory":false}})");
    const auto memory = loaded(memorySettingsProvider);
    // The refusal arrives with HTTP status 200 and an error code in the body, so the holder must
    // judge the envelope and not just the status.
    fail("POST", kMemory, 200, "PARAM_INVALID");
    // Enabling a kind while the master is off turns both on in a single request, so one refusal
    // has to undo two fields.
    EXPECT_FALSE(run(memory->enableKind("meetingMemory")));
    EXPECT_EQ(lastBody(kMemory), (QJsonObject{{"useMemory", true}, {"meetingMemory", true}}));
    EXPECT_FALSE(memory->value()->useMemory);
    EXPECT_FALSE(memory->value()->meetingMemory);
}

TEST_F(SettingsHoldersTest, AWriteBeforeTheFirstLoadIsRefusedWithoutARequest)
{
    // Holds the first load back for 300 ms, so the write below meets a holder that has no record
    // yet.
    gateway::GatewayFault slow;
    slow.method = "GET";
    slow.path = kMemory;
    slow.delayMs = 300;
    gateway().addFault(slow);
    const auto memory = ctx->providers().read(memorySettingsProvider);
    EXPECT_FALSE(run(memory->setValue("chatMemory", false)));
    EXPECT_TRUE(gateway().requestsTo(kMemory).size() <= 1);
    for (const auto &request : gateway().requestsTo(kMemory))
        EXPECT_EQ(request.methodName(), "GET");
}

// Overlapping writes: the slow first one fails after the others succeeded. Only the key it alone
// still owns goes back; what a later change set stays.
TEST_F(SettingsHoldersTest, ALateFailureNeverUndoesALaterSuccess)
{
    const auto memory = loaded(memorySettingsProvider);
    ASSERT_TRUE(memory->value());
    // The keys must start out on: a restored key then reads true and a kept change reads false,
    // which is how the final checks tell the two apart.
    ASSERT_TRUE(memory->value()->chatMemory && memory->value()->knowledgeMemory && memory->value()->musicMemory);
    gateway::GatewayFault slowFailure;
    slowFailure.method = "POST";
    slowFailure.path = kMemory;
    slowFailure.status = 500;
    slowFailure.delayMs = 400;
    gateway().addFault(slowFailure);

    // A QCoro task starts running at once, so the first write is under way before it is awaited.
    // The holder is passed as a parameter because parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda.
    QCoro::Task<bool> first = [](std::shared_ptr<MemorySettingsNotifier> m) -> QCoro::Task<bool> {
        const bool a = co_await m->setValue("chatMemory", false);
        co_return a;
    }(memory);
    settle(30ms);
    // the same key set again and back by later changes that the server takes
    EXPECT_TRUE(run(memory->setValue("chatMemory", true)));
    EXPECT_TRUE(run(memory->setValue("chatMemory", false)));
    // a different key, taken
    EXPECT_TRUE(run(memory->setValue("knowledgeMemory", false)));
    // The first write took chatMemory from true to false and fails only now, after about 400 ms.
    // Simply restoring its old value would give true, but the later accepted write set false, so
    // false must stay.
    EXPECT_FALSE(run(std::move(first)));
    EXPECT_FALSE(memory->value()->chatMemory);
    EXPECT_FALSE(memory->value()->knowledgeMemory);
    EXPECT_TRUE(memory->value()->musicMemory);

    // A failure with no later change still restores its key.
    fail("POST", kMemory, 500);
    EXPECT_FALSE(run(memory->setValue("musicMemory", false)));
    EXPECT_TRUE(memory->value()->musicMemory);
}

TEST_F(SettingsHoldersTest, TheMasterSwitchCarriesTheShownKinds)
{
    const auto notifications = loaded(notificationSettingsProvider);
    ASSERT_TRUE(notifications->value());
    EXPECT_TRUE(run(notifications->setPushNotification(false)));
    // Switching off takes the listed kinds along, but agentWorkMessage is not among them and keeps
    // its value.
    EXPECT_EQ(lastBody(kNotifications),
              (QJsonObject{{"pushNotification", false}, {"conversationReply", false}, {"recordingTranscription", false},
                           {"calendarEvent", false}, {"usageNotification", false}, {"productUpdate", false}}));
    EXPECT_FALSE(notifications->value()->calendarEvent);
    EXPECT_TRUE(notifications->value()->agentWorkMessage);
    EXPECT_TRUE(run(notifications->setPushNotification(true)));
    // Switching on is not the mirror image: productUpdate is missing from this body, so it stays
    // off after the earlier switch-off.
    EXPECT_EQ(lastBody(kNotifications),
              (QJsonObject{{"pushNotification", true}, {"conversationReply", true}, {"recordingTranscription", true},
                           {"calendarEvent", true}, {"usageNotification", true}}));

    // A refused envelope puts every touched field back.
    script("POST", kNotifications, 200, R"({"resCode":"FAIL","resMessage":"no"})");
    EXPECT_FALSE(run(notifications->setPushNotification(false)));
    EXPECT_TRUE(notifications->value()->pushNotification);
    EXPECT_TRUE(notifications->value()->usageNotification);
    // A rollback that turned every kind on together with the master would fail here, because
    // productUpdate was already false before the refused change.
    EXPECT_FALSE(notifications->value()->productUpdate); // as it was before the refused change
}

TEST_F(SettingsHoldersTest, AProfileNicknameIsStoredAsTypedAndTheSummaryTrimsIt)
{
    const auto summary = ctx->providers().read(userProfileSummaryProvider);
    const auto profile = loaded(profileSettingsProvider);
    // The summary's fetch must be finished before the write, or its late answer could replace the
    // nickname that the write puts there.
    settle(150ms);
    ASSERT_TRUE(profile->value());
    EXPECT_TRUE(run(profile->setValue("nickname", "  Ada  ")));
    EXPECT_EQ(lastBody(kInfo), (QJsonObject{{"nickname", "  Ada  "}}));
    EXPECT_EQ(profile->value()->nickname, "  Ada  ");
    // One accepted write reaches two holders: the profile keeps the spaces for editing as typed,
    // and the summary shows the name without them.
    EXPECT_EQ(summary->state().value->nickname, "Ada");

    fail("POST", kInfo, 500);
    EXPECT_FALSE(run(profile->setValue("nickname", "Bob")));
    EXPECT_EQ(profile->value()->nickname, "  Ada  ");
    EXPECT_EQ(summary->state().value->nickname, "Ada");
}

TEST_F(SettingsHoldersTest, AFailedLoadIsTheHoldersErrorAndARetryLoadsAgain)
{
    fail("GET", kNotifications, 500);
    const auto notifications = loaded(notificationSettingsProvider);
    EXPECT_EQ(notifications->state().error, "消息通知加载失败");
    invalidateSettingsPanel(ctx->providers(), AccountMenuKey::notifications);
    settle(150ms);
    EXPECT_TRUE(notifications->value());

    fail("GET", kInfo, 500);
    EXPECT_EQ(loaded(profileSettingsProvider)->state().error, "个人资料加载失败");
    // Both requests must fail here, as the account holder accepts an answer from either one.
    fail("GET", SettingsService::kAccountSubscriptionPath, 500);
    fail("GET", BillingRepository::kStatusPath, 500);
    EXPECT_EQ(loaded(accountSettingsProvider)->state().error, "账号信息加载失败");
}

// The account holder asks for the account and the billing status together: either answer makes a
// record; only both failing is its error. The billing status alone gives no e-mail or mobile.
TEST_F(SettingsHoldersTest, TheAccountHolderFailsOnlyWhenNeitherTheAccountNorTheBillingStatusAnswers)
{
    // A user the stand-in knows by a mobile number, so the account answer carries one.
    signInAs(gateway().areaState<gateway::AccountState>().userForMobile(QStringLiteral("13800138555")).userId);
    const auto account = loaded(accountSettingsProvider);
    ASSERT_TRUE(account->value());
    // Copied out of the holder as the yardstick for the cases below, which replace the holder's
    // state again and again.
    const AccountSettings full = *account->value();
    ASSERT_EQ(full.userMobile, QStringLiteral("13800138555"));
    EXPECT_EQ(gateway().requestsTo(BillingRepository::kStatusPath).size(), 1) << "the billing status is asked for";

    const struct
    {
        const char *name;
        bool accountFails;
        bool billingFails;
        // What the holder should hold after the load; empty means that the load must end in an
        // error.
        std::optional<AccountSettings> record;
    } cases[] = {
        {"both answer", false, false, full},
        {"only the billing status answers", true, false, AccountSettings{}},
        {"only the account answers", false, true, full},
        {"neither answers", true, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accountFails)
            fail("GET", SettingsService::kAccountSubscriptionPath, 500);
        if (c.billingFails)
            fail("GET", BillingRepository::kStatusPath, 500);
        // The faults are in place before this line, because invalidating is what makes the holder
        // load again. Without it the next read could hand back the record of the case before.
        invalidateSettingsHolder(ctx->providers(), accountSettingsProvider);
        settle(150ms);
        const auto holder = loaded(accountSettingsProvider);
        if (c.record) {
            ASSERT_TRUE(holder->value());
            EXPECT_EQ(*holder->value(), *c.record);
            EXPECT_TRUE(holder->state().error.isEmpty());
        } else {
            EXPECT_EQ(holder->state().error, "账号信息加载失败");
        }
    }
}

TEST_F(SettingsHoldersTest, AnotherUserGetsHolderOfTheirOwn)
{
    const auto first = loaded(notificationSettingsProvider);
    // Leaves a visible mark on the first user's settings. If the holder or its data were shared,
    // the second user would see calendarEvent off.
    ASSERT_TRUE(run(first->setValue("calendarEvent", false)));
    signInAs("30018");
    const auto second = loaded(notificationSettingsProvider);
    // The first holder is still owned by this test, so its address cannot be reused and unequal
    // pointers really mean two objects.
    EXPECT_NE(first, second);
    ASSERT_TRUE(second->value());
    EXPECT_TRUE(second->value()->calendarEvent);
    // Checks the header of the latest request too: a new holder that loaded with the old user's id
    // would otherwise go unnoticed.
    EXPECT_EQ(gateway().requestsTo(kNotifications).last().value("x-user-id"), "30018");
}

TEST_F(SettingsHoldersTest, TheVoiceAndFeedbackHoldersNeverFailOnARequest)
{
    fail("GET", "/quarnasst-management/api/v1/voice/profile", 500);
    const auto voice = loaded(voiceSettingsProvider);
    ASSERT_TRUE(voice->value());
    // A failed request gives a record with default contents instead of an error, so the panel
    // still has something to show.
    EXPECT_FALSE(voice->value()->voiceprintRegistered);
    fail("GET", "/quarnasst-management/api/v0/support/feedbacks", 500);
    fail("GET", "/quarnasst-management/api/v0/support/config", 500);
    const auto feedback = loaded(feedbackSettingsProvider);
    ASSERT_TRUE(feedback->value());
    EXPECT_TRUE(feedback->value()->feedbacks.isEmpty());
    EXPECT_TRUE(feedback->value()->supportEmail.isEmpty());

    // Being signed out is the one case here that does end in an error, as there is no user to load
    // a voice profile for.
    ctx->providers().read(authStateProvider)->setState(AuthState{AuthStatus::signedOut, std::nullopt, std::nullopt, false});
    EXPECT_EQ(loaded(voiceSettingsProvider)->state().error, "用户未登录");
}

// A rename goes out trimmed for the signed-in user and the profile is fetched again; a blank name
// or a signed-out window sends nothing, a refusal keeps the old name.
TEST_F(SettingsHoldersTest, AVoiceprintRenameSendsTheTrimmedNameAndRefetchesTheProfile)
{
    const QString nicknamePath = QStringLiteral("/quarnasst-management/api/v1/voice/profile/voiceprint-nickname");
    const QString profilePath = QStringLiteral("/quarnasst-management/api/v1/voice/profile");
    script("GET", profilePath, 200,
           R"({"resCode":"OK","resContent":{"voiceprintRegistered":true,"voiceprintNickname":"旧名","voiceId":"v-9"}})");
    const auto voice = loaded(voiceSettingsProvider);
    ASSERT_TRUE(voice->value());
    EXPECT_EQ(voice->value()->voiceprintNickname, "旧名");
    // The baseline for the fetch counts below. It is taken after the first load, so a later
    // difference can only come from the rename.
    const qsizetype profileFetches = gateway().requestsTo(profilePath).size();

    EXPECT_FALSE(run(voice->updateVoiceprintNickname("   ")));
    EXPECT_TRUE(gateway().requestsTo(nicknamePath).isEmpty()) << "a blank name is never sent";

    fail("POST", nicknamePath, 200, QStringLiteral("PARAM_INVALID"));
    EXPECT_FALSE(run(voice->updateVoiceprintNickname("新名")));
    // A fetch wrongly started by the refusal would arrive a little later, so the count is checked
    // only after a wait.
    settle();
    EXPECT_EQ(gateway().requestsTo(profilePath).size(), profileFetches) << "a refusal fetches nothing";
    EXPECT_EQ(voice->value()->voiceprintNickname, "旧名");

    script("POST", nicknamePath, 200, R"({"resCode":"OK","resContent":null})");
    // Scripted before the rename, because the accepted rename itself sets off the fetch that must
    // find the new name.
    script("GET", profilePath, 200,
           R"({"resCode":"OK","resContent":{"voiceprintRegistered":true,"voiceprintNickname":"主讲人","voiceId":"v-9"}})");
    EXPECT_TRUE(run(voice->updateVoiceprintNickname("  主讲人 ")));
    EXPECT_EQ(lastBody(nicknamePath), (QJsonObject{{"userId", userId}, {"nickName", "主讲人"}}));
    // The rename reports success without the test having waited for the profile, so the fetch gets
    // time before the name is checked.
    settle(150ms);
    EXPECT_EQ(voice->value()->voiceprintNickname, "主讲人") << "the profile was fetched again";

    const qsizetype sent = gateway().requestsTo(nicknamePath).size();
    // Only the auth state changes; the user id and token in the fixture are left as they were. The
    // refusal must therefore come from the auth state and not from missing credentials.
    ctx->providers().read(authStateProvider)->setState(AuthState{AuthStatus::signedOut, std::nullopt, std::nullopt, false});
    EXPECT_FALSE(run(voice->updateVoiceprintNickname("别名")));
    EXPECT_EQ(gateway().requestsTo(nicknamePath).size(), sent) << "no user, no request";
}

} // namespace
} // namespace vexo::test
