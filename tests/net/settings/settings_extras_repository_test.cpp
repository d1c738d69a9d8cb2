/*
 * Checks SettingsExtrasRepository call by call: what it sends, and how it reads good, odd and
 * failed answers. Tests either let the gateway answer from its own data or script the next answer
 * for a path, and a scripted answer serves one request before the gateway's own returns. Many
 * results are optionals, where none means the call failed and an empty list or false is a real
 * answer. The tables of cases hold raw JSON, so that types and spacing reach the repository just
 * as written.
 */
#include "services/billing/billing_repository.h"
#include "services/settings/settings_extras_repository.h"
#include "services/settings/settings_service.h"
#include "tests/net/settings/settings_test_support.h"

#include <functional>

namespace vexo::test {
namespace {

using Repo = SettingsExtrasRepository;

// Adds to the settings fixture one repository per test and a way to put memories on the server
// without going through the code under test.
class SettingsExtrasRepositoryTest : public SettingsGatewayFixture
{
protected:
    // Made on first use and kept for the rest of the test. By then SetUp() has run, so http() is
    // ready.
    Repo &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<Repo>(http());
        return *m_repo;
    }

    // Stores a memory for the signed-in user through the gateway's control route and returns its
    // id. An answer without an id gives an empty string, since missing JSON values read as empty
    // here.
    QString seedMemory(const QString &content, const QString &dimension)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"userId", userId}, {"content", content}, {"dimension", dimension}});
        const HttpResult answer =
            run(HttpJson::post(http(), QStringLiteral("/__control/settings/memory"), std::move(args)));
        return HttpJson::asMap(answer).value("resContent").toObject().value("itemId").toString();
    }

private:
    std::unique_ptr<Repo> m_repo;
};

// The two envelope rules side by side on the same answers: the service trims and upper-cases the code
// and takes a number; the repository wants the text "OK" or "200" exactly.
TEST_F(SettingsExtrasRepositoryTest, TheStrictRuleWantsTheExactTextOkOr200)
{
    // `strict` is what the repository must say and `service` what SettingsService must say to the
    // same code. The text " OK" and the number 200 pass only the second, while null, true and the
    // empty text pass neither.
    const struct
    {
        const char *code; // JSON text of "resCode"
        bool strict;
        bool service;
    } cases[] = {
        {R"("OK")", true, true},   {R"("200")", true, true},   {R"("ok")", false, true},
        {R"(" OK")", false, true}, {R"("OK ")", false, true},  {R"("Ok")", false, true},
        {R"(200)", false, true},   {R"(" 200 ")", false, true}, {R"("FAIL")", false, false},
        {R"(null)", false, false}, {R"(true)", false, false},  {R"("")", false, false},
    };
    for (const auto &c : cases) {
        // The code is put in unquoted, because each case brings its own quotes. That is how 200
        // arrives as a number and "200" as text.
        const std::string body =
            std::string(R"({"resCode":)") + c.code + R"(,"resContent":{"supportEmail":"help@vexo.example"}})";
        // One call that reads content and one that only reports success are both tried, to show
        // that they share the strict rule.
        script("GET", Repo::kSupportConfigPath, 200, body.c_str());
        const std::optional<QString> email = run(repo().fetchSupportEmail());
        EXPECT_EQ(email.has_value(), c.strict) << c.code;
        script("POST", Repo::kMemoryExportPath, 200, body.c_str());
        EXPECT_EQ(run(repo().exportMemoryToEmail("a@b.cn")), c.strict) << c.code;

        // The service gets the very same body, so a different result can come only from its own
        // rule. The temporary service lives until run() has returned.
        script("GET", SettingsService::kProfilePath, 200, body.c_str());
        EXPECT_EQ(run(SettingsService(http()).fetchProfile()).has_value(), c.service) << c.code;
    }
}

// Each case spoils a different thing: the outer object, the HTTP status, the type of the address,
// or the type of the content. The 500 carries a perfect body, so the status alone must be enough
// to fail.
TEST_F(SettingsExtrasRepositoryTest, AnswersThatAreNotObjectsOrFailedAreNone)
{
    const struct
    {
        int status;
        const char *body;
    } cases[] = {
        {200, R"(["OK"])"},
        {500, R"({"resCode":"OK","resContent":{"supportEmail":"x@y.cn"}})"},
        {200, R"({"resCode":"OK","resContent":{"supportEmail":7}})"},
        {200, R"({"resCode":"OK","resContent":["x@y.cn"]})"},
        {200, R"({"resCode":"OK","resContent":null})"},
    };
    for (const auto &c : cases) {
        script("GET", Repo::kSupportConfigPath, c.status, c.body);
        EXPECT_FALSE(run(repo().fetchSupportEmail())) << c.status << " " << c.body;
    }
    // A well-formed answer without the address is none as well.
    script("GET", Repo::kSupportConfigPath, 200, R"({"resCode":"OK","resContent":{}})");
    EXPECT_FALSE(run(repo().fetchSupportEmail()));
    // Nothing is scripted any more, so this request gets the gateway's own address. It also shows
    // that the failures before it left nothing behind in the repository.
    EXPECT_EQ(run(repo().fetchSupportEmail()), QStringLiteral("support@vexo.example"));
}

// Walks two memories through their whole life on the gateway's own data. The order matters, since
// each step relies on what the one before it left on the server.
TEST_F(SettingsExtrasRepositoryTest, MemoriesAreListedFilteredDetailedUpdatedAndDeleted)
{
    const QString habit = seedMemory("早起跑步", "habit");
    const QString goal = seedMemory("学日语", "goal");
    EXPECT_EQ(run(repo().fetchMemoryHasData()), std::optional<bool>(true));

    const std::optional<QList<QJsonObject>> all = run(repo().fetchMemories());
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2);
    const gateway::GatewayRequest unfiltered = gateway().requestsTo(Repo::kMemoryListPath).last();
    // Without a filter the dimension is left out of the query altogether, not sent empty.
    EXPECT_EQ(unfiltered.query().toString(), "pageId=1&pageSize=50");

    const std::optional<QList<QJsonObject>> goals = run(repo().fetchMemories("goal"));
    ASSERT_TRUE(goals);
    ASSERT_EQ(goals->size(), 1);
    EXPECT_EQ(goals->first().value("itemId").toString(), goal);
    EXPECT_EQ(gateway().requestsTo(Repo::kMemoryListPath).last().queryValue("dimension"), "goal");

    ASSERT_TRUE(run(repo().updateMemory(habit, "晚上跑步")));
    // Read back from the server, because the update itself returns only success or failure.
    const std::optional<QJsonObject> detail = run(repo().fetchMemoryDetail(habit));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->value("content").toString(), "晚上跑步");
    // An id the server does not know is none, not an empty object.
    EXPECT_FALSE(run(repo().fetchMemoryDetail("mem-none")));

    EXPECT_TRUE(run(repo().deleteMemory(habit)));
    // The server says it deleted nothing: the second delete of the same item is no success.
    EXPECT_FALSE(run(repo().deleteMemory(habit)));
    ASSERT_TRUE(run(repo().deleteAllMemories()));
    // The request still carries a body, an empty JSON object.
    EXPECT_EQ(lastBody(Repo::kMemoryDeleteAllPath), QJsonObject{});
    // The result is false and not none: the server was asked and has nothing.
    EXPECT_EQ(run(repo().fetchMemoryHasData()), std::optional<bool>(false));
}

// Separates three outcomes: a list with foreign entries dropped, an empty list, and none.
TEST_F(SettingsExtrasRepositoryTest, AMemoryListKeepsOnlyItsObjectsInOrder)
{
    // Of the four entries the number and the text are skipped, so "b" moves from place 3 to place
    // 1.
    script("GET", Repo::kMemoryListPath, 200, R"({"resCode":"OK","resContent":{"pageContent":[{"itemId":"a"},3,"x",{"itemId":"b"}]}})");
    const std::optional<QList<QJsonObject>> listed = run(repo().fetchMemories());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2);
    EXPECT_EQ(listed->at(0).value("itemId").toString(), "a");
    EXPECT_EQ(listed->at(1).value("itemId").toString(), "b");

    // A pageContent that is not a list still belongs to a good answer, so the result is an empty
    // list.
    script("GET", Repo::kMemoryListPath, 200, R"({"resCode":"OK","resContent":{"pageContent":{"itemId":"a"}}})");
    EXPECT_EQ(run(repo().fetchMemories()), std::optional<QList<QJsonObject>>(QList<QJsonObject>{}));
    // Here the content itself is a list and not the object that should hold pageContent, which
    // makes the whole answer none.
    script("GET", Repo::kMemoryListPath, 200, R"({"resCode":"OK","resContent":[{"itemId":"a"}]})");
    EXPECT_FALSE(run(repo().fetchMemories()));
}

TEST_F(SettingsExtrasRepositoryTest, PresenceAndDeletionReadTheirContentLeniently)
{
    // The number 1 and the text "true" count as true, but "yes" does not. hasData is looked at
    // only when has_data is null: a has_data of false stands even beside a true hasData. Content
    // of the wrong type is false, while a code that fails the strict rule is none.
    const struct
    {
        const char *body;
        std::optional<bool> hasData;
    } presence[] = {
        {R"({"resCode":"OK","resContent":{"has_data":1}})", true},
        {R"({"resCode":"OK","resContent":{"has_data":"true"}})", true},
        {R"({"resCode":"OK","resContent":{"has_data":null,"hasData":true}})", true},
        {R"({"resCode":"OK","resContent":{"has_data":false,"hasData":true}})", false},
        {R"({"resCode":"OK","resContent":{"has_data":"yes"}})", false},
        {R"({"resCode":"OK","resContent":[]})", false},
        {R"({"resCode":"ok","resContent":{"has_data":true}})", std::nullopt},
    };
    for (const auto &c : presence) {
        script("GET", Repo::kMemoryHasDataPath, 200, c.body);
        EXPECT_EQ(run(repo().fetchMemoryHasData()), c.hasData) << c.body;
    }

    // Only the JSON value false turns a good answer into a failure. The text "false", null content
    // and missing content all count as deleted. In the last case the content says true, but the
    // code is the number 200, so the envelope has already failed.
    const struct
    {
        const char *body;
        bool deleted;
    } deletion[] = {
        {R"({"resCode":"OK","resContent":{"deleted":false}})", false},
        {R"({"resCode":"OK","resContent":{"deleted":"false"}})", true},
        {R"({"resCode":"OK","resContent":null})", true},
        {R"({"resCode":"OK"})", true},
        {R"({"resCode":"200","resContent":{"deleted":true}})", true},
        {R"({"resCode":200,"resContent":{"deleted":true}})", false},
    };
    for (const auto &c : deletion) {
        script("POST", Repo::kMemoryDeletePath, 200, c.body);
        // The answer is scripted, so the id need not exist on the server.
        EXPECT_EQ(run(repo().deleteMemory("mem-1")), c.deleted) << c.body;
    }
}

TEST_F(SettingsExtrasRepositoryTest, FeedbackIsSubmittedAndListed)
{
    ASSERT_TRUE(run(repo().submitFeedback("录音有杂音")));
    // The caller gives only the text; source and platform are added by the repository. This must
    // be read before the list is fetched, because both requests use the same path and the later
    // one would then be the last.
    EXPECT_EQ(lastBody(Repo::kFeedbacksPath),
              (QJsonObject{{"content", "录音有杂音"}, {"source", "我的反馈"}, {"platform", "Windows"}}));
    const std::optional<QList<QJsonObject>> feedbacks = run(repo().fetchFeedbacks());
    ASSERT_TRUE(feedbacks);
    ASSERT_EQ(feedbacks->size(), 1);
    EXPECT_EQ(feedbacks->first().value("content").toString(), "录音有杂音");
    EXPECT_EQ(gateway().requestsTo(Repo::kFeedbacksPath).last().query().toString(), "pageId=1&pageSize=20");
    // Text made only of blanks is not accepted as feedback.
    EXPECT_FALSE(run(repo().submitFeedback("   ")));

    // The list is the first present of "items", "content", "pageContent".
    const struct
    {
        const char *content;
        qsizetype size;
    } lists[] = {
        {R"({"items":null,"content":[{"id":"1"},{"id":"2"}],"pageContent":[{"id":"3"}]})", 2},
        {R"({"items":"none","content":[{"id":"1"}]})", 0},
        {R"({"pageContent":[{"id":"3"},5]})", 1},
        {R"({})", 0},
    };
    // A null "items" counts as absent, so the first case takes the two entries of "content" and
    // never reaches "pageContent". The text "none" is present, so the second case stops there and
    // gives an empty list. The third drops the 5 and keeps one entry.
    for (const auto &c : lists) {
        const std::string body = std::string(R"({"resCode":"OK","resContent":)") + c.content + "}";
        script("GET", Repo::kFeedbacksPath, 200, body.c_str());
        const std::optional<QList<QJsonObject>> listed = run(repo().fetchFeedbacks());
        ASSERT_TRUE(listed) << c.content;
        EXPECT_EQ(listed->size(), c.size) << c.content;
    }
}

// Renaming works only once a voiceprint has been committed, so the same call is tried before and
// after.
TEST_F(SettingsExtrasRepositoryTest, TheVoiceprintIsCommittedRenamedAndReadForTheSessionsUserOnly)
{
    const std::optional<QJsonObject> before = run(repo().fetchVoiceProfile(userId));
    // A user without a voiceprint still has a profile, which says that none is registered.
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->value("voiceprintRegistered").toBool());
    EXPECT_FALSE(run(repo().updateVoiceprintNickname(userId, "我")));

    // Here the name comes first and the user id second, the reverse of updateVoiceprintNickname().
    // Both are strings, so the compiler would not notice a swap.
    ASSERT_TRUE(run(repo().commitVoiceprint("我的声音", userId)));
    EXPECT_EQ(lastBody(Repo::kVoiceCommitPath), (QJsonObject{{"userId", userId}, {"nickName", "我的声音"}}));
    ASSERT_TRUE(run(repo().updateVoiceprintNickname(userId, "主讲人")));
    const std::optional<QJsonObject> after = run(repo().fetchVoiceProfile(userId));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->value("voiceprintRegistered").toBool());
    EXPECT_EQ(after->value("voiceprintNickname").toString(), "主讲人");

    // Another user's id is refused, whatever the token.
    EXPECT_FALSE(run(repo().fetchVoiceProfile("40001")));
    // The id is checked on writing as well as on reading; the session's token belongs to another
    // user.
    EXPECT_FALSE(run(repo().commitVoiceprint("别人", "40001")));
}

// A global, because Qt takes the message handler as a plain function pointer, which cannot carry
// captures.
QStringList g_extrasLog;
// Keeps each message and does not pass it on, so nothing is printed while this handler is
// installed.
void captureExtrasLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_extrasLog.append(message);
}

// A refused commit logs the server's code, never its message or content (they may carry the name).
TEST_F(SettingsExtrasRepositoryTest, ARefusedCommitLogsTheCodeOnly)
{
    // The name stands both in the message and in the content, and the content also holds a voice
    // id, so logging either part would be caught below.
    script("POST", Repo::kVoiceCommitPath, 200,
           R"({"resCode":"VOICE_REJECTED","resMessage":"声纹「张伟的声音」未通过","resContent":{"nickName":"张伟的声音","voiceId":"v-secret"}})");
    g_extrasLog.clear();
    // The handler is process-wide, so it is installed round this one call and the previous one is
    // put back before anything is checked.
    const auto previous = qInstallMessageHandler(captureExtrasLog);
    const bool committed = run(repo().commitVoiceprint("张伟的声音", userId));
    qInstallMessageHandler(previous);
    EXPECT_FALSE(committed);
    // Joined into one text so that a single search covers every message logged during the call.
    const QString log = g_extrasLog.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("[voiceprint] commit failed: resCode=VOICE_REJECTED"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("张伟"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("v-secret"))) << log.toStdString();
}

// The result is a plain list and not an optional, so a failed call and a user without connections
// look the same to the caller.
TEST_F(SettingsExtrasRepositoryTest, TheConnectionsAreAListOrEmpty)
{
    EXPECT_TRUE(run(repo().fetchThirdPartyConnections()).isEmpty());
    EXPECT_EQ(gateway().requestsTo(Repo::kConnectionsPath).last().queryValue("platform"), "NOTION");
    // The text between the two objects is skipped, which leaves 2 of the 3 entries.
    script("GET", Repo::kConnectionsPath, 200, R"({"resCode":"OK","resContent":[{"id":"n1"},"x",{"id":"n2"}]})");
    EXPECT_EQ(run(repo().fetchThirdPartyConnections()).size(), 2);
    // A list wrapped in "items" is not unpacked here, unlike the one of the feedbacks.
    script("GET", Repo::kConnectionsPath, 200, R"({"resCode":"OK","resContent":{"items":[{"id":"n1"}]}})");
    EXPECT_TRUE(run(repo().fetchThirdPartyConnections()).isEmpty());
    // The list is good, but lower-case "ok" fails the strict rule, so it is not used.
    script("GET", Repo::kConnectionsPath, 200, R"({"resCode":"ok","resContent":[{"id":"n1"}]})");
    EXPECT_TRUE(run(repo().fetchThirdPartyConnections()).isEmpty());
}

// The billing status in the account holder's words: each plan with its label, the three cycles and
// null for any other, both expiry keys carrying the one time, absent times null; any failure of the
// billing call is none.
TEST_F(SettingsExtrasRepositoryTest, TheDesktopSubscriptionSummaryRestatesTheBillingStatus)
{
    // The billing area's stand-in answers the next status request with this content.
    const auto scriptStatus = [this](const QJsonObject &content) {
        // Scripted for the billing status path, because the summary is made from that answer and
        // has no settings request of its own here.
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"method", "GET"},
                                           {"path", BillingRepository::kStatusPath},
                                           {"status", 200},
                                           {"body", QJsonObject{{"resCode", "OK"}, {"resContent", content}}}});
        // ASSERT_TRUE returns from the lambda only; the test goes on and would then read the
        // gateway's own answer.
        ASSERT_TRUE(HttpJson::wireEnvelope(run(HttpJson::post(http(), QStringLiteral("/__control/billing/answer"),
                                                              std::move(args))))
                        .isOk());
    };
    // `cycle` is a QJsonValue so that one column can hold both a text and null. The last case
    // gives WEEKLY, which is not among the known cycles and must become null, not be passed
    // through.
    const struct
    {
        const char *answer;
        const char *planCode;
        const char *planLabel;
        QJsonValue cycle;
    } cases[] = {
        {R"({"planCode":"FREE","status":"FREE"})", "FREE", "Free", QJsonValue::Null},
        {R"({"planCode":"PLUS","billingCycle":"MONTHLY","status":"ACTIVE"})", "PLUS", "Plus", "MONTHLY"},
        {R"({"planCode":"PRO","billingCycle":"QUARTERLY","status":"ACTIVE"})", "PRO", "Pro", "QUARTERLY"},
        {R"({"planCode":"MAX","billingCycle":"YEARLY","status":"ACTIVE"})", "MAX", "Max", "YEARLY"},
        {R"({"planCode":"MAX","billingCycle":"WEEKLY","status":"ACTIVE"})", "MAX", "Max", QJsonValue::Null},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        scriptStatus(QJsonDocument::fromJson(QByteArray(c.answer)).object());
        const std::optional<QJsonObject> summary = run(repo().fetchDesktopSubscriptionStatus());
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->value("planCode"), c.planCode);
        EXPECT_EQ(summary->value("planLabel"), c.planLabel);
        // In Qt's JSON a missing key is undefined, which is not equal to null, so the FREE and
        // WEEKLY cases also need the key to be there.
        EXPECT_EQ(summary->value("billingCycle"), c.cycle);
        // isNull() is false for a missing key, so this asks for the three time keys to be present
        // and null.
        EXPECT_TRUE(summary->value("expireAt").isNull());
        EXPECT_TRUE(summary->value("expireTime").isNull());
        EXPECT_TRUE(summary->value("nextBillingTime").isNull());
    }
    // The times are written as doubles because they do not fit into 32 bits; doubles of this size
    // still hold them exactly. The two differ by 86400000, so mixing them up would show.
    scriptStatus(QJsonObject{{"planCode", "PRO"},
                             {"billingCycle", "YEARLY"},
                             {"status", "ACTIVE"},
                             {"autoRenewStatus", "ON"},
                             {"expireTime", 1798761600000.0},
                             {"nextBillingTime", 1798675200000.0}});
    const std::optional<QJsonObject> pro = run(repo().fetchDesktopSubscriptionStatus());
    ASSERT_TRUE(pro);
    // The whole object is compared, so an extra key fails the test just as a missing one does. The
    // one expireTime must appear under both expireAt and expireTime.
    EXPECT_EQ(*pro, (QJsonObject{{"planCode", "PRO"},
                                 {"status", "ACTIVE"},
                                 {"billingCycle", "YEARLY"},
                                 {"expireAt", 1798761600000.0},
                                 {"expireTime", 1798761600000.0},
                                 {"nextBillingTime", 1798675200000.0},
                                 {"autoRenewStatus", "ON"},
                                 {"planLabel", "Pro"}}));

    // The stand-in's own answer for a user without a plan.
    const std::optional<QJsonObject> standIn = run(repo().fetchDesktopSubscriptionStatus());
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->value("planCode"), "FREE");
    // One fault fails by HTTP status and the other by result code; the summary must be none for
    // both, not a FREE plan.
    for (const auto &[status, code] : {std::pair{500, ""}, std::pair{0, "SERVER_ERROR"}}) {
        fail("GET", BillingRepository::kStatusPath, status, QString::fromLatin1(code));
        EXPECT_FALSE(run(repo().fetchDesktopSubscriptionStatus())) << status;
    }
}

// Every entry pairs a call with the method and path its fault is set on, and gives true when the
// call failed. A new repository call needs its own entry here to be covered.
TEST_F(SettingsExtrasRepositoryTest, EveryCallFailsOnAnInjectedFaultAndAForgedToken)
{
    // A real item, so that detail, update and delete fail because of the fault and not because of
    // an unknown id.
    const QString item = seedMemory("早起", "habit");
    const struct
    {
        const char *method;
        QString path;
        // run() gives a bool for some calls and an optional for others; negating it works for both
        // and hides the difference from the loops.
        std::function<bool(Repo &)> failed;
    } calls[] = {
        {"GET", Repo::kVoiceProfilePath, [this](Repo &r) { return !run(r.fetchVoiceProfile(userId)); }},
        {"POST", Repo::kVoiceCommitPath, [this](Repo &r) { return !run(r.commitVoiceprint("n", userId)); }},
        {"POST", Repo::kVoiceprintNicknamePath, [this](Repo &r) { return !run(r.updateVoiceprintNickname(userId, "n")); }},
        {"GET", Repo::kMemoryListPath, [this](Repo &r) { return !run(r.fetchMemories()); }},
        {"GET", Repo::kMemoryHasDataPath, [this](Repo &r) { return !run(r.fetchMemoryHasData()); }},
        {"GET", Repo::kMemoryDetailPath, [this, item](Repo &r) { return !run(r.fetchMemoryDetail(item)); }},
        {"POST", Repo::kMemoryUpdatePath, [this, item](Repo &r) { return !run(r.updateMemory(item, "c")); }},
        {"POST", Repo::kMemoryDeletePath, [this, item](Repo &r) { return !run(r.deleteMemory(item)); }},
        {"POST", Repo::kMemoryDeleteAllPath, [this](Repo &r) { return !run(r.deleteAllMemories()); }},
        {"POST", Repo::kMemoryExportPath, [this](Repo &r) { return !run(r.exportMemoryToEmail("a@b.cn")); }},
        {"GET", Repo::kFeedbacksPath, [this](Repo &r) { return !run(r.fetchFeedbacks()); }},
        {"POST", Repo::kFeedbacksPath, [this](Repo &r) { return !run(r.submitFeedback("c")); }},
        {"GET", Repo::kSupportConfigPath, [this](Repo &r) { return !run(r.fetchSupportEmail()); }},
        {"GET", Repo::kConnectionsPath,
         [this](Repo &r) {
             // An empty list is the only sign of failure here, and the gateway's own list is empty
             // too. Without this filled answer, a fault that was ignored would look the same as
             // one that worked.
             script("GET", Repo::kConnectionsPath, 200, R"({"resCode":"OK","resContent":[{"id":"n1"}]})");
             // The scripted answer is taken after the fault; consume it so the next round starts clean.
             const bool empty = run(r.fetchThirdPartyConnections()).isEmpty();
             // Left unread, the scripted list would answer a connections request of the next
             // round.
             run(r.fetchThirdPartyConnections());
             return empty;
         }},
    };
    for (const auto &call : calls) {
        for (const auto &[status, code] : {std::pair{500, ""}, std::pair{0, "SERVER_ERROR"}}) {
            // Set again before each call, since one fault serves one request. With 14 entries and
            // 2 faults, 28 calls must fail.
            fail(QString::fromLatin1(call.method), call.path, status, QString::fromLatin1(code));
            EXPECT_TRUE(call.failed(repo())) << call.method << " " << call.path.toStdString() << " " << status;
        }
    }
    // From here on no faults are set: the calls must fail through the token alone.
    userToken = QStringLiteral("forged");
    // The headers are cached, so the changed token has to be brought into them before the next
    // request.
    http().refreshHeaderCache();
    for (const auto &call : calls) {
        // The connections entry is left out because it scripts its own answer, so this round
        // covers the other 13 calls.
        if (call.path != Repo::kConnectionsPath) {
            EXPECT_TRUE(call.failed(repo())) << "forged " << call.path.toStdString();
        }
    }
}

} // namespace
} // namespace vexo::test
