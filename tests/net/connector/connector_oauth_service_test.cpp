/*
 * Drives a connector authorisation from start to outcome against the fixture's gateway, with time
 * moved by hand on a manual clock. A test calls start(), which runs the authorisation and leaves
 * its outcome in a slot, then waits for the launcher to record the browser address. From there it
 * settles the session through the gateway's control routes and brings on a status check by moving
 * the clock, passing a callback to the bridge or reporting an application state. The clock must
 * not be moved before the service is waiting on its timer, which is why the helpers wait for that
 * first. Requests and opened addresses add up over a whole test, so tests with several
 * authorisations compare against earlier counts.
 */
#include "mock/manual_clock.h"
#include "network/http_json.h"
#include "services/connector/connector_endpoints.h"
#include "services/connector/connector_oauth_service.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// Writes through the pointer only once the awaited task has finished, so an empty slot means the
// authorisation is still running. The slot must outlive this coroutine.
QCoro::Task<> keepConnectorOutcome(QCoro::Task<ConnectorOAuthOutcome> task, std::optional<ConnectorOAuthOutcome> *out)
{
    *out = co_await std::move(task);
}

// One signed-in user, the service on a manual clock, a bridge without a host and a browser that
// only records where it was sent.
class ConnectorOAuthServiceTest : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("30017"));
        // The bridge has to exist before makeService() runs, because the service is handed its raw
        // pointer.
        bridge = std::make_unique<DesktopProtocolBridge>(nullptr);
        service = makeService();
    }

    void TearDown() override
    {
        // The service works with the fixture's HTTP manager through a plain pointer, so a run that
        // a test left open is ended before the base class tears down.
        service->cancel();
        HttpManagerFixture::TearDown();
    }

    // The service waits for its next check exactly while its one timer runs.
    void waitForTheWait(const std::optional<ConnectorOAuthOutcome> *slot)
    {
        // Also ends when an outcome has arrived, so a caller that needs a running timer must still
        // look at the slot afterwards, as tick() does.
        ASSERT_TRUE(waitUntil([&] { return clock.activeTimerCount() > 0 || slot->has_value(); }));
    }

    std::unique_ptr<ConnectorOAuthService> makeService()
    {
        ConnectorOAuthService::Deps deps;
        deps.http = &http();
        deps.clock = &clock;
        // The address is recorded before the result is returned, so a launch that reports failure
        // shows up in opened as well. browserOpens is read at launch time and can be changed after
        // the service is built.
        deps.launcher = [this](const QUrl &url) {
            opened.append(url);
            return browserOpens;
        };
        deps.returnUri = DesktopCustomProtocol::connectorOAuthReturnUri();
        deps.bridge = bridge.get();
        return std::make_unique<ConnectorOAuthService>(std::move(deps));
    }

    // Starts an authorisation; its outcome lands in the returned slot.
    std::optional<ConnectorOAuthOutcome> *start(const QString &app, const QString &provider)
    {
        // Each slot has its own heap allocation, so the pointer given to a test stays valid when a
        // second start() makes the vector grow.
        outcomes.push_back(std::make_unique<std::optional<ConnectorOAuthOutcome>>());
        std::optional<ConnectorOAuthOutcome> *slot = outcomes.back().get();
        runs.push_back(keepConnectorOutcome(service->authorize(app, provider), slot));
        return slot;
    }

    [[nodiscard]] qsizetype statusChecks() const
    {
        qsizetype count = 0;
        // Counts from the gateway's request log, which keeps earlier authorisations of the same
        // test, so the number is a running total. The cast is there because gateway() cannot be
        // called on a const fixture.
        for (const gateway::GatewayRequest &r : const_cast<ConnectorOAuthServiceTest *>(this)->gateway().requestLog()) {
            if (r.path().startsWith(QStringLiteral("/connector/v1/oauth/app-sessions/")))
                ++count;
        }
        return count;
    }

    // The next 2 s tick, waiting for its status check to be answered.
    void tick(const std::optional<ConnectorOAuthOutcome> *slot)
    {
        waitForTheWait(slot);
        if (slot->has_value())
            return;
        // Taken before the clock moves; otherwise a check answered quickly would already be in the
        // count and the wait below would look for one more.
        const qsizetype before = statusChecks();
        clock.advanceBy(ConnectorOAuthService::kPollIntervalMs);
        ASSERT_TRUE(waitUntil([&] { return statusChecks() > before || slot->has_value(); }));
        // The answer reaches the service before time moves again.
        waitForTheWait(slot);
    }

    // Settles the session from the gateway's side, as if the user had finished in the browser. The
    // service learns nothing from this call; it finds out at its next status check.
    void browserCompletes(const QString &status, const QString &account = QStringLiteral("acct-77"))
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"status", status}, {"account_id", account}});
        const HttpResult done = run(HttpJson::post(http(), QStringLiteral("/__control/connector/complete"), std::move(args)));
        ASSERT_TRUE(HttpJson::wireEnvelope(done).isOk());
    }

    // Lays down in advance how an app's session settles and after how many checks, so it has to be
    // called before start() for that app.
    void scriptApp(const QString &app, const QString &status, int afterChecks)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"app", app}, {"status", status}, {"after_checks", afterChecks}});
        ASSERT_TRUE(HttpJson::wireEnvelope(run(HttpJson::post(http(), QStringLiteral("/__control/connector/script"),
                                                              std::move(args))))
                        .isOk());
    }

    // Reads the id from the most recently opened address, and gives an empty string while nothing
    // has been opened.
    [[nodiscard]] QString openedSessionId() const
    {
        return opened.isEmpty() ? QString() : callbackQueryValue(opened.last(), QStringLiteral("connect_session_id"));
    }

    // The count covers the whole test. A second authorisation must wait for opened.size() + 1,
    // since the default of 1 would be met at once by the earlier address.
    void waitForBrowser(qsizetype count = 1) { ASSERT_TRUE(waitUntil([&] { return opened.size() >= count; })); }

    // Members are destroyed in reverse order, so the service goes before the bridge and the clock
    // it points to. Keep those two declared above it.
    ManualClock clock;
    std::unique_ptr<DesktopProtocolBridge> bridge;
    std::unique_ptr<ConnectorOAuthService> service;
    QList<QUrl> opened;
    bool browserOpens = true;
    std::vector<std::unique_ptr<std::optional<ConnectorOAuthOutcome>>> outcomes;
    std::vector<QCoro::Task<>> runs;
};

TEST_F(ConnectorOAuthServiceTest, CreatesTheSessionOpensTheBrowserAndSucceedsOnceTheBrowserCompletes)
{
    const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
    waitForBrowser();
    // The app appears both in the route and in the body, and the return address sent must be the
    // one the bridge later recognises as a callback.
    const QList<gateway::GatewayRequest> created = gateway().requestsTo(QStringLiteral("/connector/v1/oauth/notion/app-sessions"));
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].bodyObject().value("app").toString(), "notion");
    EXPECT_EQ(created[0].bodyObject().value("return_uri").toString(), DesktopCustomProtocol::connectorOAuthReturnUri());
    EXPECT_EQ(service->sessionId(), openedSessionId());

    // Nothing is checked before the first 2 s have passed.
    waitForTheWait(outcome);
    // One millisecond short of the interval: with 2000 ms the clock stands at 1999 and no check
    // may go out, and the single millisecond that follows makes it due.
    clock.advanceBy(ConnectorOAuthService::kPollIntervalMs - 1);
    // Expected to run into its 100 ms limit. That is real time, in which a check sent too early
    // would reach the gateway.
    EXPECT_FALSE(waitUntil([&] { return statusChecks() > 0; }, 100));
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return statusChecks() == 1; }));
    waitForTheWait(outcome);
    EXPECT_FALSE(outcome->has_value());

    browserCompletes(QStringLiteral("success"), QStringLiteral("acct-n1"));
    tick(outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->kind, ConnectorOAuthOutcomeKind::success);
    EXPECT_EQ((*outcome)->accountId(), QStringLiteral("acct-n1"));
    EXPECT_FALSE(service->isRunning());
    EXPECT_TRUE(service->sessionId().isEmpty());
}

TEST_F(ConnectorOAuthServiceTest, HowTheSessionSettlesDecidesTheOutcome)
{
    // A partial grant still carries an account although it is not a success, while failed and
    // expired sessions both end as failure without one.
    const struct
    {
        const char *status;
        ConnectorOAuthOutcomeKind kind;
        bool hasAccount;
    } cases[] = {
        {"success", ConnectorOAuthOutcomeKind::success, true},
        {"partial", ConnectorOAuthOutcomeKind::incompletePermissions, true},
        {"failed", ConnectorOAuthOutcomeKind::failure, false},
        {"expired", ConnectorOAuthOutcomeKind::failure, false},
    };
    for (const auto &c : cases) {
        scriptApp(QStringLiteral("jira"), QString::fromUtf8(c.status), 3);
        const auto *outcome = start(QStringLiteral("jira"), QStringLiteral("atlassian"));
        waitForBrowser(opened.size() + 1);
        // Three checks are scripted, so at most three ticks are needed. The loop stops early once
        // the outcome is there.
        for (int i = 0; i < 3 && !outcome->has_value(); ++i)
            tick(outcome);
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); })) << c.status;
        EXPECT_EQ((*outcome)->kind, c.kind) << c.status;
        EXPECT_EQ((*outcome)->accountId().has_value(), c.hasAccount) << c.status;
        EXPECT_FALSE(service->isRunning()) << c.status;
    }
}

TEST_F(ConnectorOAuthServiceTest, GivesUpAfterNineHundredSeconds)
{
    const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
    waitForBrowser();
    // Brings the clock to 2 s with the first check answered, which is the starting point for the
    // sums below.
    tick(outcome);
    // The next check falls due inside this step, which ends at 898 s; the one after lands on 900 s.
    clock.advanceBy(ConnectorOAuthService::kTimeoutMs - 2 * ConnectorOAuthService::kPollIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return statusChecks() == 2; }));
    waitForTheWait(outcome);
    EXPECT_FALSE(outcome->has_value());

    // From 898 s to 900 s. A check would be due at the same moment, but the time limit wins: the
    // outcome is failure and the count stays at two.
    clock.advanceBy(ConnectorOAuthService::kPollIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->kind, ConnectorOAuthOutcomeKind::failure);
    EXPECT_EQ(statusChecks(), 2);
    EXPECT_FALSE(service->isRunning());
}

TEST_F(ConnectorOAuthServiceTest, CancelEndsTheWaitAndNoFurtherCheckIsMade)
{
    const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
    waitForBrowser();
    service->cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->kind, ConnectorOAuthOutcomeKind::canceled);
    EXPECT_FALSE(service->isRunning());
    // Ten intervals, or 20 s, go by, so a timer left behind by cancel() would have fired and shown
    // up as a status check.
    clock.advanceBy(10 * ConnectorOAuthService::kPollIntervalMs);
    EXPECT_FALSE(waitUntil([&] { return statusChecks() > 0; }, 100));
    service->cancel(); // harmless when nothing runs
}

TEST_F(ConnectorOAuthServiceTest, CancelWhileTheSessionIsBeingCreatedGivesCanceled)
{
    const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
    // Called before the event loop has run again, so the answer to the create request cannot have
    // arrived. A late answer must not open the browser.
    service->cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->kind, ConnectorOAuthOutcomeKind::canceled);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ConnectorOAuthServiceTest, ANewAuthorisationCancelsTheRunningOne)
{
    const auto *first = start(QStringLiteral("notion"), QStringLiteral("notion"));
    waitForBrowser();
    // The service holds one authorisation at a time. Starting the second must settle the first
    // slot as canceled rather than leave it empty for good.
    const auto *second = start(QStringLiteral("jira"), QStringLiteral("atlassian"));
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    EXPECT_EQ((*first)->kind, ConnectorOAuthOutcomeKind::canceled);
    waitForBrowser(2);
    browserCompletes(QStringLiteral("success"));
    tick(second);
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    EXPECT_EQ((*second)->kind, ConnectorOAuthOutcomeKind::success);
    // The outcome has to belong to the second address opened, which shows that the first session's
    // id was not carried over.
    EXPECT_EQ((*second)->sessionStatus->sessionId, callbackQueryValue(opened[1], QStringLiteral("connect_session_id")));
}

TEST_F(ConnectorOAuthServiceTest, TheCallbackOfItsOwnSessionChecksAtOnceAndAnotherSessionsDoesNot)
{
    const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
    waitForBrowser();
    browserCompletes(QStringLiteral("success"));
    const QString callback = DesktopCustomProtocol::connectorOAuthReturnUri() + QStringLiteral("?connect_session_id=");

    // The clock stands still throughout this test, so a status check can only come from a
    // callback. This one names a foreign session and must be ignored even though the real session
    // has already settled.
    bridge->handleUrlOpened(QStringLiteral("urlOpened"), callback + QStringLiteral("cs-other"));
    EXPECT_FALSE(waitUntil([&] { return statusChecks() > 0; }, 150));

    // The blanks around the address are deliberate: the callback must still be matched to the
    // running session.
    bridge->handleUrlOpened(QStringLiteral("urlOpened"), QStringLiteral("  ") + callback + openedSessionId() + QStringLiteral(" "));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->kind, ConnectorOAuthOutcomeKind::success);
    EXPECT_EQ(statusChecks(), 1);
}

TEST_F(ConnectorOAuthServiceTest, ReturningToTheAppOrASessionlessCallbackChecksAtOnce)
{
    // Neither pass moves the clock, so each success comes from the early check and not from the 2
    // s timer.
    for (const bool viaCallback : {false, true}) {
        const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
        waitForBrowser(opened.size() + 1);
        browserCompletes(QStringLiteral("success"));
        if (viaCallback)
            bridge->handleUrlOpened(QStringLiteral("urlOpened"), DesktopCustomProtocol::connectorOAuthReturnUri());
        else
            service->onAppLifecycleChanged(Qt::ApplicationActive);
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); })) << viaCallback;
        EXPECT_EQ((*outcome)->kind, ConnectorOAuthOutcomeKind::success) << viaCallback;
    }
    // Going to the background checks nothing.
    const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
    // This authorisation is left without an outcome on purpose; TearDown() cancels it.
    waitForBrowser(opened.size() + 1);
    const qsizetype before = statusChecks();
    service->onAppLifecycleChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(waitUntil([&] { return statusChecks() > before || outcome->has_value(); }, 150));
}

TEST_F(ConnectorOAuthServiceTest, FailsWithoutABrowserWhenTheSessionCannotBeCreated)
{
    // Unknown app, a provider that is not the app's, a session the gateway did not issue.
    const auto *unknown = start(QStringLiteral("nope"), QStringLiteral("nope"));
    ASSERT_TRUE(waitUntil([&] { return unknown->has_value(); }));
    EXPECT_EQ((*unknown)->kind, ConnectorOAuthOutcomeKind::failure);

    const auto *wrongProvider = start(QStringLiteral("notion"), QStringLiteral("google"));
    ASSERT_TRUE(waitUntil([&] { return wrongProvider->has_value(); }));
    EXPECT_EQ((*wrongProvider)->kind, ConnectorOAuthOutcomeKind::failure);

    userToken = QStringLiteral("revoked-token");
    // Changing the token alone is not enough, as the request headers are cached; the refresh makes
    // the next request carry the revoked one.
    http().refreshHeaderCache();
    const auto *signedOut = start(QStringLiteral("notion"), QStringLiteral("notion"));
    ASSERT_TRUE(waitUntil([&] { return signedOut->has_value(); }));
    EXPECT_EQ((*signedOut)->kind, ConnectorOAuthOutcomeKind::failure);
    // Looked at once after the three failures, so it covers them together: none got as far as the
    // launcher.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(service->isRunning());
}

// No browser could be opened: the session is not given up. The address is offered for the user
// to open by hand, and the checks go on until the session settles there.
TEST_F(ConnectorOAuthServiceTest, ABrowserThatDoesNotOpenOffersTheAddressAndKeepsChecking)
{
    browserOpens = false;
    QSignalSpy unavailable(service.get(), &ConnectorOAuthService::browserUnavailable);
    const auto *outcome = start(QStringLiteral("notion"), QStringLiteral("notion"));
    ASSERT_TRUE(waitUntil([&] { return unavailable.size() == 1; }));
    ASSERT_EQ(opened.size(), 1);
    // The signal carries the very address the launcher was given, and addressToCopy() keeps
    // offering it until the session settles.
    EXPECT_EQ(unavailable.at(0).at(0).toString(), opened.first().toString());
    EXPECT_EQ(service->addressToCopy(), opened.first().toString());
    EXPECT_FALSE(outcome->has_value());
    EXPECT_TRUE(service->isRunning());

    browserCompletes(QStringLiteral("success"));
    clock.advanceBy(ConnectorOAuthService::kPollIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->kind, ConnectorOAuthOutcomeKind::success);
    EXPECT_TRUE(service->addressToCopy().isEmpty());
}

} // namespace
} // namespace vexo::test
