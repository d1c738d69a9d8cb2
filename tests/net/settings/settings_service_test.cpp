/*
 * Runs SettingsService against the test gateway and fixes what counts as success for its reads,
 * updates, export and account deletion. A test either lets the gateway answer by its own rules,
 * scripts one exact answer, or injects a fault, and then compares the returned optional or bool.
 * Where a change is made, the test looks at the body that was sent and often reads the value back
 * through another call. The service, the gateway and the signed-in user are shared by all steps of
 * a test, so scripted answers and faults must be used up or cleared before the next step.
 */
#include "services/settings/settings_service.h"
#include "tests/net/settings/settings_test_support.h"

#include <functional>

namespace vexo::test {
namespace {

class SettingsServiceTest : public SettingsGatewayFixture
{
protected:
    // Built on first use, so http() is not asked for until the test body runs, after SetUp. Later
    // calls in the same test get the same instance.
    SettingsService &service()
    {
        if (!m_service)
            m_service = std::make_unique<SettingsService>(http());
        return *m_service;
    }

private:
    std::unique_ptr<SettingsService> m_service;
};

// A read counts only with HTTP 200, an OK code after trimming and upper-casing, and an object content.
TEST_F(SettingsServiceTest, AReadNeedsStatus200AnOkEnvelopeAndAnObjectContent)
{
    // The numeric code 200 and the string "200" count as OK just like " ok " does. The HTTP status
    // is checked apart from the code, so a 201 with a perfect envelope still gives no content. An
    // envelope wrapped in an array is not unwrapped.
    const struct
    {
        int status;
        const char *body;
        bool content;
    } cases[] = {
        {200, R"({"resCode":"OK","resContent":{"nickname":"A"}})", true},
        {200, R"({"resCode":" ok ","resContent":{"nickname":"A"}})", true},
        {200, R"({"resCode":200,"resContent":{"nickname":"A"}})", true},
        {200, R"({"resCode":"200","resContent":{"nickname":"A"}})", true},
        {201, R"({"resCode":"OK","resContent":{"nickname":"A"}})", false},
        {500, R"({"resCode":"OK","resContent":{"nickname":"A"}})", false},
        {200, R"({"resCode":"FAIL","resContent":{"nickname":"A"}})", false},
        {200, R"({"resContent":{"nickname":"A"}})", false},
        {200, R"({"resCode":"OK","resContent":null})", false},
        {200, R"({"resCode":"OK"})", false},
        {200, R"({"resCode":"OK","resContent":[{"nickname":"A"}]})", false},
        {200, R"({"resCode":"OK","resContent":"A"})", false},
        {200, R"([{"resCode":"OK","resContent":{"nickname":"A"}}])", false},
    };
    for (const auto &c : cases) {
        // Each script answers one call, so it is set again for every case, directly before the
        // call it is meant for.
        script("GET", SettingsService::kProfilePath, c.status, c.body);
        const std::optional<QJsonObject> content = run(service().fetchProfile());
        EXPECT_EQ(content.has_value(), c.content) << c.status << " " << c.body;
        // Testing content as well keeps a failed expectation above from turning into a read of an
        // empty optional.
        if (c.content && content) {
            EXPECT_EQ(content->value("nickname").toString(), "A") << c.body;
        }
    }
}

// A plain update reads the envelope alone: any 2xx with an OK code is done.
TEST_F(SettingsServiceTest, AnUpdateNeedsAnOkEnvelopeWhateverItsSuccessStatus)
{
    // Compared with a read, 201 is accepted here and no resContent is needed. A null code, a
    // missing code and a top-level array are still refused, and so is a 500 whose envelope says
    // OK.
    const struct
    {
        int status;
        const char *body;
        bool done;
    } cases[] = {
        {200, R"({"resCode":"OK"})", true},
        {200, R"({"resCode":" ok "})", true},
        {200, R"({"resCode":200})", true},
        {201, R"({"resCode":"OK"})", true},
        {200, R"({"resCode":"FAIL"})", false},
        {200, R"({"resCode":null})", false},
        {200, R"({})", false},
        {500, R"({"resCode":"OK"})", false},
        {200, R"(["OK"])", false},
    };
    for (const auto &c : cases) {
        script("POST", SettingsService::kMemorySettingsPath, c.status, c.body);
        // The patch sent plays no part in the verdict, because the scripted answer replaces the
        // route's own; only status and body decide.
        EXPECT_EQ(run(service().updateMemorySettings(QJsonObject{{"chatMemory", false}})), c.done)
            << c.status << " " << c.body;
    }
}

// Export and deletion follow the strict rule of the reads, not that of the plain updates: the 201
// fails despite its OK code and object content, and a null or array content fails despite the 200.
TEST_F(SettingsServiceTest, AnExportOrDeletionWithA201OrNoContentIsNotDone)
{
    script("POST", SettingsService::kExportDataPath, 201, R"({"resCode":"OK","resContent":{"email":"a@b.cn"}})");
    EXPECT_FALSE(run(service().exportData("a@b.cn")));
    script("POST", SettingsService::kExportDataPath, 200, R"({"resCode":"OK","resContent":null})");
    EXPECT_FALSE(run(service().exportData("a@b.cn")));
    script("POST", SettingsService::kAccountDeletePath, 200, R"({"resCode":"OK","resContent":[]})");
    EXPECT_FALSE(run(service().deleteAccount("Delete my account")));
}

TEST_F(SettingsServiceTest, TheProfileChangeSendsOnlyTheGivenFieldsAndIsReadBack)
{
    // The name carries spaces on purpose. They are sent as typed and come back as typed, so
    // trimming is left to whoever fills the patch.
    ProfilePatch nickname;
    nickname.nickname = QStringLiteral("  新名字 ");
    ASSERT_TRUE(run(service().updateProfile(nickname)));
    // Comparing the whole object also proves that no unset field was sent, not even as null. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(lastBody(SettingsService::kProfilePath), (QJsonObject{{"nickname", "  新名字 "}}));

    // The second patch leaves the nickname out. The reads below still find the name from the first
    // patch, which shows that an absent field means unchanged, not erased.
    ProfilePatch two;
    two.gender = QStringLiteral("F");
    two.avatar = QStringLiteral("https://img.example/a.jpg");
    ASSERT_TRUE(run(service().updateProfile(two)));
    EXPECT_EQ(lastBody(SettingsService::kProfilePath),
              (QJsonObject{{"gender", "F"}, {"avatar", "https://img.example/a.jpg"}}));

    const std::optional<QJsonObject> profile = run(service().fetchProfile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->value("nickname").toString(), "  新名字 ");
    EXPECT_EQ(profile->value("gender").toString(), "F");
    // The home read gives the same data under other keys: nickname appears as name, and avatar as
    // avatarUrl.
    const std::optional<QJsonObject> home = run(service().fetchMeHome());
    ASSERT_TRUE(home);
    EXPECT_EQ(home->value("name").toString(), "  新名字 ");
    EXPECT_EQ(home->value("avatarUrl").toString(), "https://img.example/a.jpg");
}

TEST_F(SettingsServiceTest, AProfileChangeWithNothingGivenSendsNoRequest)
{
    // Clearing the log first makes the empty check below cover this one call. The empty patch
    // still answers true, so a caller need not treat it as a failure.
    gateway().clearRequestLog();
    EXPECT_TRUE(run(service().updateProfile(ProfilePatch{})));
    EXPECT_TRUE(gateway().requestsTo(SettingsService::kProfilePath).isEmpty());
}

TEST_F(SettingsServiceTest, SwitchesAreChangedByTheirPatchAndReadBack)
{
    // One switch is sent and seven come back. The gateway merges the patch into the stored set, so
    // pushNotification stays on while calendarEvent goes off.
    ASSERT_TRUE(run(service().updateNotificationSettings(QJsonObject{{"calendarEvent", false}})));
    EXPECT_EQ(lastBody(SettingsService::kNotificationSettingsPath), (QJsonObject{{"calendarEvent", false}}));
    const std::optional<QJsonObject> notifications = run(service().fetchNotificationSettings());
    ASSERT_TRUE(notifications);
    EXPECT_FALSE(notifications->value("calendarEvent").toBool());
    EXPECT_TRUE(notifications->value("pushNotification").toBool());
    EXPECT_EQ(notifications->size(), 7);

    ASSERT_TRUE(run(service().updateMemorySettings(QJsonObject{{"useMemory", false}})));
    const std::optional<QJsonObject> memory = run(service().fetchMemorySettings());
    ASSERT_TRUE(memory);
    EXPECT_FALSE(memory->value("useMemory").toBool());
    EXPECT_TRUE(memory->value("chatMemory").toBool());
    // useMemory is one stored value seen through two routes: turned off in the memory settings, it
    // must read as off in the customize answer too.
    const std::optional<QJsonObject> customize = run(service().fetchCustomize());
    ASSERT_TRUE(customize);
    EXPECT_FALSE(customize->value("useMemory").toBool());

    // A switch the server does not know is refused, not stored.
    EXPECT_FALSE(run(service().updateNotificationSettings(QJsonObject{{"somethingElse", true}})));
}

TEST_F(SettingsServiceTest, TheSmallReadsAnswerTheirContent)
{
    const std::optional<QJsonObject> autoSave = run(service().fetchAutoSave());
    ASSERT_TRUE(autoSave);
    EXPECT_TRUE(autoSave->contains("autoSaveKb"));
    EXPECT_TRUE(autoSave->contains("autoSaveCloud"));
    const std::optional<QJsonObject> subscription = run(service().fetchAccountSubscription());
    ASSERT_TRUE(subscription);
    EXPECT_TRUE(subscription->contains("email"));
    EXPECT_TRUE(subscription->contains("userMobile"));
    const std::optional<QJsonObject> models = run(service().fetchModelSettings());
    ASSERT_TRUE(models);
    EXPECT_TRUE(models->value("scenarios").isArray());
    // The platform is a query parameter of the read, so it is looked up in the logged request and
    // not in a body.
    EXPECT_EQ(gateway().requestsTo(SettingsService::kModelSettingsPath).last().queryValue("platform"), "DESKTOP");
}

// The result has two sides. On success it holds the new settings as content; on a refusal content
// is empty and errorMessage holds the server's text, which a plain optional would lose.
TEST_F(SettingsServiceTest, AModelChoiceGivesTheNewSettingsOrTheServersMessage)
{
    // The model comes first and the scenario second. Both are strings, so swapped arguments would
    // compile; the body check below catches that.
    const ModelSettingUpdate chosen = run(service().updateModelSettingResult("vexo-pro", "chat"));
    ASSERT_TRUE(chosen.content);
    EXPECT_EQ(chosen.content->value("scenarios").toArray().first().toObject().value("selectedModelId").toString(),
              "vexo-pro");
    EXPECT_EQ(lastBody(SettingsService::kModelSettingsPath), (QJsonObject{{"scenario", "chat"}, {"modelId", "vexo-pro"}}));

    const ModelSettingUpdate refused = run(service().updateModelSettingResult("no-such-model", "chat"));
    EXPECT_FALSE(refused.content);
    EXPECT_EQ(refused.errorMessage, "unknown model");
}

TEST_F(SettingsServiceTest, TheExportIsRequestedForTheAddress)
{
    const std::optional<QJsonObject> export_ = run(service().exportData("me@vexo.example"));
    ASSERT_TRUE(export_);
    EXPECT_EQ(lastBody(SettingsService::kExportDataPath), (QJsonObject{{"email", "me@vexo.example"}}));
    // The address is judged by the gateway, and its refusal reaches the caller as an empty result.
    EXPECT_FALSE(run(service().exportData("not an address")));
}

// The check that cannot be made is no permission: the caller shows an error with retry.
TEST_F(SettingsServiceTest, ADeletionCheckThatCannotBeMadeIsNoAnswer)
{
    // With nothing scripted, the gateway allows the deletion. This shows that the empty results
    // below come from the faults and not from the account.
    const std::optional<AccountDeleteCheckResult> allowed = run(service().checkAccountDelete());
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(allowed->allowed);

    // An empty code leaves the status to make the failure, while the pair of 200 and SERVER_ERROR
    // has a good status and fails by its code alone.
    const struct
    {
        int status;
        const char *resCode;
    } faults[] = {{500, ""}, {200, "SERVER_ERROR"}, {401, "UNAUTHORIZED"}, {503, ""}};
    for (const auto &f : faults) {
        fail("GET", SettingsService::kAccountDeleteCheckPath, f.status, QString::fromLatin1(f.resCode));
        EXPECT_FALSE(run(service().checkAccountDelete())) << f.status << " " << f.resCode;
    }
    gateway::GatewayFault dropped;
    dropped.path = SettingsService::kAccountDeleteCheckPath;
    dropped.drop = true;
    dropped.count = 10; // outlasts the client's own retries of a dropped connection
    gateway().addFault(dropped);
    EXPECT_FALSE(run(service().checkAccountDelete()));
    // The count of 10 can be more than the retries use up. Faults left over would drop the
    // scripted checks that follow.
    gateway().clearFaults();

    // Content of the wrong type is no answer, while null content below is an answer that allows.
    // The two must not be merged into one case.
    script("GET", SettingsService::kAccountDeleteCheckPath, 200, R"({"resCode":"OK","resContent":[true]})");
    EXPECT_FALSE(run(service().checkAccountDelete()));
    // A made check with no content lets the deletion request decide.
    script("GET", SettingsService::kAccountDeleteCheckPath, 200, R"({"resCode":"OK","resContent":null})");
    const std::optional<AccountDeleteCheckResult> empty = run(service().checkAccountDelete());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->allowed);
    EXPECT_FALSE(empty->sourceChannel);
}

TEST_F(SettingsServiceTest, TheDeletionCheckReadsItsFirstPresentFlagAndChannel)
{
    // The first key that is present and not null decides, even when its value is unusable. A null
    // allowDelete is passed over, so canDelete false refuses. The string "false" and the number 0
    // are not the boolean false, so they allow. The same goes for the channel: a null
    // sourceChannel gives way to channel and yields STRIPE, but a blank paymentChannel is taken,
    // trimmed to nothing, and channel is not asked.
    const struct
    {
        const char *content;
        bool allowed;
        const char *channel; // nullptr for none
    } cases[] = {
        {R"({"allowDelete":null,"canDelete":false})", false, nullptr},
        {R"({"allowDelete":"false"})", true, nullptr},
        {R"({"allowDelete":true,"canDelete":false})", true, nullptr},
        {R"({"allowed":false,"sourceChannel":" APPLE "})", false, "APPLE"},
        {R"({})", true, nullptr},
        {R"({"canDelete":0})", true, nullptr},
        {R"({"allowDelete":false,"paymentChannel":"  alipay "})", false, "alipay"},
        {R"({"allowDelete":false,"paymentChannel":"  ","channel":"STRIPE"})", false, nullptr},
        {R"({"allowDelete":false,"sourceChannel":null,"channel":"STRIPE"})", false, "STRIPE"},
    };
    for (const auto &c : cases) {
        // Each case gives the content alone; the OK envelope is put around it here, so only the
        // content can change the verdict.
        const std::string body = std::string(R"({"resCode":"OK","resContent":)") + c.content + "}";
        script("GET", SettingsService::kAccountDeleteCheckPath, 200, body.c_str());
        const std::optional<AccountDeleteCheckResult> result = run(service().checkAccountDelete());
        ASSERT_TRUE(result) << c.content;
        EXPECT_EQ(result->allowed, c.allowed) << c.content;
        // A null channel in the table becomes an empty optional, which differs from an optional
        // holding an empty string.
        EXPECT_EQ(result->sourceChannel, c.channel ? std::optional<QString>(QString::fromLatin1(c.channel)) : std::nullopt)
            << c.content;
    }
}

TEST_F(SettingsServiceTest, ADeletedAccountAnswersItsStatusAndItsTokenStopsWorking)
{
    const std::optional<QJsonObject> deleted = run(service().deleteAccount("Delete my account"));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->value("status").toString(), "SUCCESS");
    EXPECT_EQ(lastBody(SettingsService::kAccountDeletePath), (QJsonObject{{"confirmation", "Delete my account"}}));
    // The token is the one the deletion was sent with. No sign-out happens in between, so this
    // failure comes from the gateway no longer accepting it.
    EXPECT_FALSE(run(service().fetchProfile()));
}

TEST_F(SettingsServiceTest, RoutesCheckTheTokenTheyIssued)
{
    userToken = QStringLiteral("forged");
    // Without the refresh, requests could still leave with the cached headers of the earlier
    // sign-in.
    http().refreshHeaderCache();
    EXPECT_FALSE(run(service().fetchProfile()));
    EXPECT_FALSE(run(service().updateMemorySettings(QJsonObject{{"chatMemory", false}})));
    EXPECT_FALSE(run(service().checkAccountDelete()));
    signIn(QStringLiteral("30017"));
    const std::optional<QJsonObject> memory = run(service().fetchMemorySettings());
    ASSERT_TRUE(memory);
    // chatMemory is still on, so the update refused above was not stored before the token was
    // checked.
    EXPECT_TRUE(memory->value("chatMemory").toBool());
}

TEST_F(SettingsServiceTest, EachUserHasTheirOwnSettings)
{
    ASSERT_TRUE(run(service().updateNotificationSettings(QJsonObject{{"usageNotification", false}})));
    // The switch was turned off as user 30017. For 30018 it must still have its default, which is
    // on.
    signIn(QStringLiteral("30018"));
    const std::optional<QJsonObject> other = run(service().fetchNotificationSettings());
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->value("usageNotification").toBool());
}

// Every call turns an injected server failure into its failure value.
TEST_F(SettingsServiceTest, EveryCallFailsOnAnInjectedFault)
{
    // Each row pairs a route with a call that uses it. The callback returns true when the call
    // gave its failure value, which hides the different result types: an empty optional, false, or
    // an empty content.
    const struct
    {
        const char *method;
        QString path;
        std::function<bool(SettingsService &)> failed;
    } calls[] = {
        {"GET", SettingsService::kProfilePath, [this](SettingsService &s) { return !run(s.fetchProfile()); }},
        {"GET", SettingsService::kMeHomePath, [this](SettingsService &s) { return !run(s.fetchMeHome()); }},
        {"GET", SettingsService::kAutoSavePath, [this](SettingsService &s) { return !run(s.fetchAutoSave()); }},
        {"GET", SettingsService::kNotificationSettingsPath,
         [this](SettingsService &s) { return !run(s.fetchNotificationSettings()); }},
        {"GET", SettingsService::kCustomizePath, [this](SettingsService &s) { return !run(s.fetchCustomize()); }},
        {"GET", SettingsService::kMemorySettingsPath, [this](SettingsService &s) { return !run(s.fetchMemorySettings()); }},
        {"GET", SettingsService::kAccountSubscriptionPath,
         [this](SettingsService &s) { return !run(s.fetchAccountSubscription()); }},
        {"GET", SettingsService::kModelSettingsPath, [this](SettingsService &s) { return !run(s.fetchModelSettings()); }},
        {"POST", SettingsService::kProfilePath,
         [this](SettingsService &s) {
             // The patch needs at least one field. An empty one sends no request and answers true,
             // so the fault would stay unused.
             ProfilePatch patch;
             patch.birthday = QStringLiteral("1990-01-01");
             return !run(s.updateProfile(patch));
         }},
        {"POST", SettingsService::kMemorySettingsPath,
         [this](SettingsService &s) { return !run(s.updateMemorySettings(QJsonObject{{"musicMemory", false}})); }},
        {"POST", SettingsService::kNotificationSettingsPath,
         [this](SettingsService &s) { return !run(s.updateNotificationSettings(QJsonObject{{"productUpdate", false}})); }},
        {"POST", SettingsService::kModelSettingsPath,
         [this](SettingsService &s) { return !run(s.updateModelSettingResult("vexo-pro", "chat")).content; }},
        {"GET", SettingsService::kAccountDeleteCheckPath, [this](SettingsService &s) { return !run(s.checkAccountDelete()); }},
        {"POST", SettingsService::kAccountDeletePath,
         [this](SettingsService &s) { return !run(s.deleteAccount("Delete my account")); }},
        {"POST", SettingsService::kExportDataPath, [this](SettingsService &s) { return !run(s.exportData("a@b.cn")); }},
    };
    for (const auto &call : calls) {
        // Each call fails twice, once by HTTP status with no code and once by an envelope code.
        // The fault names both method and path, so the GET and POST rows of one path don't consume
        // each other's faults.
        for (const auto &[status, code] : {std::pair{500, ""}, std::pair{0, "SERVER_ERROR"}}) {
            fail(QString::fromLatin1(call.method), call.path, status, QString::fromLatin1(code));
            EXPECT_TRUE(call.failed(service())) << call.method << " " << call.path.toStdString() << " " << status;
        }
    }
    // The faults were used up by the calls above, so the same calls succeed again.
    EXPECT_TRUE(run(service().fetchProfile()));
    EXPECT_TRUE(run(service().checkAccountDelete()));
}

} // namespace
} // namespace vexo::test
