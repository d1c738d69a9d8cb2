/*
 * Checks what must hold before a meeting recording may start, and how the points precheck reads
 * the server's answers. runChecks() wires the checks to recording coroutines whose answers come
 * from fixture members, while the points step uses the real service against the gateway. A test
 * sets those members, runs the checks and compares the outcome with the list of steps that ran.
 */
#include "services/meeting/meeting_points_precheck_service.h"
#include "services/meeting/meeting_recording_entry_checks.h"
#include "tests/net/meeting/meeting_net_support.h"

#include <QTemporaryDir>

namespace vexo {
namespace {

using Outcome = MeetingEntryCheckOutcome;

class MeetingEntryChecksTest : public test::MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the precheck service is built on its HTTP
        // manager.
        MeetingServiceFixture::SetUp();
        precheck = std::make_shared<MeetingPointsPrecheckService>(http());
    }

    // Each step records itself; the session, microphone and disk answer as set.
    MeetingEntryCheckResult runChecks()
    {
        // The session, microphone and disk steps return coroutines that note their name in the
        // order list; reading the user id leaves no mark there.
        MeetingRecordingEntryChecks::Steps steps;
        steps.ensureSession = [this] { return answer(QStringLiteral("session"), sessionOk); };
        steps.userId = [this] { return signedIn ? std::optional<QString>(userId) : std::nullopt; };
        steps.precheck = precheck;
        steps.microphoneAllowed = [this] { return answer(QStringLiteral("microphone"), microphoneOk); };
        steps.freeDiskBytes = [this] { return disk(); };
        // Both records are cleared before the run, so requests and steps of an earlier case cannot
        // count for this one.
        order.clear();
        gateway().clearRequestLog();
        MeetingRecordingEntryChecks checks(std::move(steps));
        MeetingEntryCheckResult result = run(checks.run());
        // The points step has no recorder of its own; a request at the gateway is its only trace.
        // Its name is therefore inserted right after "session": {session, microphone, disk} has
        // session at index 0, so "points" goes in at 1 and gives {session, points, microphone,
        // disk}.
        if (!gateway().requestsTo(MeetingPointsPrecheckService::kPath).isEmpty())
            order.insert(order.indexOf(QStringLiteral("session")) + 1, QStringLiteral("points"));
        return result;
    }

    // The step name is taken by value, so the coroutine frame owns its copy and does not depend on
    // the caller's temporary.
    QCoro::Task<bool> answer(QString step, bool ok)
    {
        order.append(step);
        co_return ok;
    }
    QCoro::Task<std::optional<qint64>> disk()
    {
        order.append(QStringLiteral("disk"));
        co_return freeBytes;
    }

    std::shared_ptr<MeetingPointsPrecheckService> precheck;
    bool sessionOk = true;
    bool microphoneOk = true;
    // An empty value means that the free space is unknown, which the checks let pass.
    std::optional<qint64> freeBytes = 10'000'000'000;
    QStringList order;
};

TEST_F(MeetingEntryChecksTest, ChecksRunInOrderAndStopAtTheFirstRefusal)
{
    const struct
    {
        const char *label;
        std::function<void()> arrange;
        Outcome outcome;
        QStringList steps;
    } cases[] = {
        {"all pass", [] {}, Outcome::ready, {"session", "points", "microphone", "disk"}},
        {"no session", [this] { sessionOk = false; }, Outcome::sessionMissing, {"session"}},
        {"no user id", [this] { signedIn = false; }, Outcome::sessionMissing, {"session"}},
        {"free account", [this] {
             // The same refusal leads to two outcomes: with account level "free" it asks for a
             // subscription, and with "PRO", as in the next case, it reports missing credits.
             meetings().precheckAllowed = false;
             meetings().accountLevel = QStringLiteral("free");
         }, Outcome::subscriptionRequired, {"session", "points"}},
        {"no credits", [this] { meetings().precheckAllowed = false; }, Outcome::creditsInsufficient,
         {"session", "points"}},
        {"microphone denied", [this] { microphoneOk = false; }, Outcome::microphoneDenied,
         {"session", "points", "microphone"}},
        {"disk full", [this] { freeBytes = 1'000'000; }, Outcome::storageExhausted,
         {"session", "points", "microphone", "disk"}},
        {"disk unknown", [this] { freeBytes.reset(); }, Outcome::ready,
         {"session", "points", "microphone", "disk"}},
    };
    for (const auto &c : cases) {
        // Every case starts from a state in which all checks pass; arrange() then breaks what it
        // needs, so no case inherits the failure of the one before it.
        sessionOk = microphoneOk = signedIn = true;
        freeBytes = 10'000'000'000;
        meetings().precheckAllowed = true;
        meetings().accountLevel = QStringLiteral("PRO");
        c.arrange();
        const MeetingEntryCheckResult result = runChecks();
        EXPECT_EQ(result.outcome, c.outcome) << c.label;
        EXPECT_EQ(order, c.steps) << c.label;
    }
}

TEST_F(MeetingEntryChecksTest, PrecheckReasons)
{
    const QString path = MeetingPointsPrecheckService::kPath;
    // An id of blanks only is answered locally, as the empty request log below shows.
    const MeetingPointsPrecheckResult blank = run(precheck->precheck(QStringLiteral("   ")));
    EXPECT_TRUE(blank.isMissingUserId());
    EXPECT_TRUE(gateway().requestsTo(path).isEmpty());

    // The id is trimmed before it is sent: " u-1 " becomes "u-1" in the body.
    const MeetingPointsPrecheckResult ok = run(precheck->precheck(QStringLiteral(" u-1 ")));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.allowed, true);
    EXPECT_EQ(QJsonDocument::fromJson(sentBody(path)).object(),
              (QJsonObject{{"userId", "u-1"}, {"abilityCode", "MEETING_RECORDING"}}));

    const struct
    {
        // The success code is compared exactly, so "ok" and "OK " are refused and come back as the
        // reason. A server message is preferred to the code: "not enough" is reported, not
        // POINTS_LOW. An OK whose content is no object, and an answer that is no JSON object, have
        // fixed reasons of their own.
        const char *answer;
        std::optional<QString> reason;
        bool network;
    } cases[] = {
        {R"({"resCode":"ok","resContent":{"allowed":true}})", QStringLiteral("ok"), false},
        {R"({"resCode":"OK "})", QStringLiteral("OK "), false},
        {R"({"resCode":"OK","resContent":true})", QStringLiteral("missing_resContent"), false},
        {R"({"resCode":"POINTS_LOW","resMessage":"not enough"})", QStringLiteral("not enough"), false},
        {R"([1])", QStringLiteral("invalid_response"), false},
    };
    for (const auto &c : cases) {
        scriptAnswer(path, c.answer);
        const MeetingPointsPrecheckResult r = run(precheck->precheck(QStringLiteral("u-1")));
        EXPECT_FALSE(r.ok) << c.answer;
        EXPECT_EQ(r.reason, c.reason) << c.answer;
        EXPECT_EQ(r.isNetworkFailure(), c.network) << c.answer;
    }
    gateway::GatewayFault drop;
    drop.path = path;
    drop.drop = true;
    drop.count = 5; // the HTTP client tries a dropped connection again
    gateway().addFault(drop);
    const MeetingPointsPrecheckResult lost = run(precheck->precheck(QStringLiteral("u-1")));
    EXPECT_FALSE(lost.ok);
    // A missing reason is what sets a lost connection apart from the answered refusals above, each
    // of which has one.
    EXPECT_FALSE(lost.reason.has_value());
    EXPECT_TRUE(lost.isNetworkFailure());
}

} // namespace
} // namespace vexo
