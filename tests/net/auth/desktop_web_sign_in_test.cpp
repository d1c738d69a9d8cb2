#include "common/preference_store.h"
#include "mock/manual_clock.h"
#include "network/api_service.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_store.h"
#include "services/auth/desktop_apple_oauth_service.h"
#include "services/auth/desktop_google_oauth_service.h"
#include "services/auth/email_magic_link_service.h"
#include "services/auth/secret_store.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/account_state.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// Ties a running sign-in to a slot the test can look at while the event loop turns. The slot stays
// empty until the task finishes, so has_value() doubles as the sign that the attempt has ended.
// The task is taken by value and lives in this coroutine's frame; out is a plain pointer and must
// stay valid until the write.
QCoro::Task<> keepOutcome(QCoro::Task<WebSignInOutcome> task, std::optional<WebSignInOutcome> *out)
{
    *out = co_await std::move(task);
}

enum class Method { email, google, apple };

// A signed-out window: its account service on the stand-in, the sign-in services on a manual
// clock, a bridge without a host and a browser that only records where it was sent.
class DesktopWebSignInTest : public HttpManagerFixture
{
protected:
    // Builds from the bottom up: stored session, account service, bridge, then the three sign-in
    // services. They get the same deps, so whichever one a test starts, its pages land in opened
    // and its session in auth. Preferences and secrets live in a temporary folder, so a test
    // begins with no stored account.
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<AuthSessionStore>(std::make_shared<PreferenceStore>(dir.filePath("prefs.json")),
                                                   std::make_unique<FileSecretStore>(dir.filePath("secret.json")));
        auth = std::make_shared<AuthService>(std::make_shared<ApiService>(http(), AppEnvironment::pro), *store, http());
        bridge = std::make_unique<DesktopProtocolBridge>(nullptr);
        DesktopWebSignIn::Deps deps;
        deps.auth = auth;
        deps.clock = &clock;
        // Records the page and answers browserOpens, which is read anew at each launch, so a test
        // can change the answer after SetUp().
        deps.launcher = [this](const QUrl &url) {
            opened.append(url);
            return browserOpens;
        };
        deps.bridge = bridge.get();
        email = std::make_unique<EmailMagicLinkService>(deps);
        google = std::make_unique<DesktopGoogleOAuthService>(deps);
        apple = std::make_unique<DesktopAppleOAuthService>(deps);
    }

    // Ends attempts still waiting, as after an assertion that left a test early, while the HTTP
    // fixture they talk through is still up. All three are cancelled, even services the test did
    // not start, so cancel() has to accept an idle service.
    void TearDown() override
    {
        email->cancel();
        google->cancel();
        apple->cancel();
        HttpManagerFixture::TearDown();
    }

    DesktopWebSignIn &service(Method method)
    {
        switch (method) {
        case Method::email:
            return *email;
        case Method::google:
            return *google;
        case Method::apple:
            break;
        }
        return *apple;
    }

    // Starts an attempt and returns with the slot for its outcome. The address matters for e-mail
    // alone; its default is the one the first test later expects on the server's account. Earlier
    // slots and runs are kept, so a test may start several attempts in turn.
    std::optional<WebSignInOutcome> *start(Method method, const QString &address = QStringLiteral("ana@example.com"))
    {
        // Each slot has its own heap allocation: outcomes may move its elements as it grows, yet
        // the pointer held by keepOutcome() and by the test stays good.
        outcomes.push_back(std::make_unique<std::optional<WebSignInOutcome>>());
        std::optional<WebSignInOutcome> *slot = outcomes.back().get();
        switch (method) {
        case Method::email:
            runs.push_back(keepOutcome(email->signIn(address), slot));
            break;
        case Method::google:
            runs.push_back(keepOutcome(google->signIn(), slot));
            break;
        case Method::apple:
            runs.push_back(keepOutcome(apple->signIn(), slot));
            break;
        }
        return slot;
    }

    // Counts over the gateway's whole log, so earlier attempts of the same test are included.
    // Tests therefore compare with a count taken beforehand, and use the bare number only to show
    // that nothing was sent.
    [[nodiscard]] qsizetype statusChecks()
    {
        qsizetype count = 0;
        for (const gateway::GatewayRequest &r : gateway().requestLog()) {
            if (r.path().endsWith(QStringLiteral("/status")))
                ++count;
        }
        return count;
    }

    // Waits until the attempt sits in its 2 s wait (or has ended).
    void waitForTheWait(const std::optional<WebSignInOutcome> *slot)
    {
        // An ended attempt has no timer left to wait for, so the slot is tested as well. A failed
        // assertion leaves only this helper, which is why callers go on to check the slot
        // themselves.
        ASSERT_TRUE(waitUntil([&] { return clock.activeTimerCount() > 0 || slot->has_value(); }));
    }

    // Plays one polling round. With 3 checks logged beforehand, the middle wait ends at a count of
    // 4, or earlier if the attempt ends without asking, as it may on a timeout. For an attempt
    // that has already ended the clock stays put.
    void tick(const std::optional<WebSignInOutcome> *slot)
    {
        waitForTheWait(slot);
        if (slot->has_value())
            return;
        // Read before the clock moves, because a request sent during the advance would otherwise
        // already be in the count and the wait would look for one more.
        const qsizetype before = statusChecks();
        clock.advanceBy(DesktopWebSignIn::kPollIntervalMs);
        ASSERT_TRUE(waitUntil([&] { return statusChecks() > before || slot->has_value(); }));
        // A logged request may still lack its answer, so this waits until the attempt has dealt
        // with it.
        waitForTheWait(slot);
    }

    // The browser's visit of a page: a plain GET that does not follow redirects; the redirect's
    // target, or none.
    QString visit(const QUrl &page)
    {
        QNetworkAccessManager browser;
        QNetworkRequest request(page);
        // A provider's page redirects to the app's own scheme, which an HTTP client cannot fetch,
        // so the target has to come back as a header.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = browser.get(request);
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        run(qCoro(reply).waitForFinished());
        const QString location = QString::fromUtf8(reply->rawHeader("Location"));
        reply->deleteLater();
        return location;
    }

    // The e-mail's link, opened: the stand-in marks it as such.
    void openLink(const QString &loginToken)
    {
        QUrl page = baseUrl();
        page.setPath(QStringLiteral("/__control/account/confirm"));
        page.setQuery(QUrlQuery{{QStringLiteral("loginToken"), loginToken}});
        visit(page);
    }

    // Makes the link run out on the server through a control page; the manual clock is handed only
    // to the app's services.
    void expire(const QString &loginToken)
    {
        QUrl page = baseUrl();
        page.setPath(QStringLiteral("/__control/account/expire"));
        page.setQuery(QUrlQuery{{QStringLiteral("loginToken"), loginToken}});
        visit(page);
    }

    QTemporaryDir dir;
    // The order of these members matters: the services are handed plain pointers to the clock and
    // the bridge, and auth is built on a reference to *store. Members are destroyed in reverse
    // order, so what others point to is declared first.
    ManualClock clock;
    std::unique_ptr<AuthSessionStore> store;
    std::shared_ptr<AuthService> auth;
    std::unique_ptr<DesktopProtocolBridge> bridge;
    std::unique_ptr<EmailMagicLinkService> email;
    std::unique_ptr<DesktopGoogleOAuthService> google;
    std::unique_ptr<DesktopAppleOAuthService> apple;
    QList<QUrl> opened;
    bool browserOpens = true;
    std::vector<std::unique_ptr<std::optional<WebSignInOutcome>>> outcomes;
    std::vector<QCoro::Task<>> runs;
};

// Takes two polls: the first finds the link unopened, the second comes after openLink() and ends
// the attempt. E-mail and token are then compared with the gateway's own records, so a session
// made up on the app's side would not pass.
TEST_F(DesktopWebSignInTest, TheOpenedEmailLinkSignsInOnTheNextCheck)
{
    std::optional<WebSignInOutcome> *outcome = start(Method::email);
    waitForTheWait(outcome);
    ASSERT_FALSE(outcome->has_value());
    const QString loginToken = email->loginToken();
    ASSERT_FALSE(loginToken.isEmpty());
    EXPECT_TRUE(opened.isEmpty()) << "the e-mail link opens no browser from the app";

    tick(outcome);
    EXPECT_FALSE(outcome->has_value()) << "an unopened link keeps the attempt waiting";
    EXPECT_FALSE(auth->session().has_value());

    openLink(loginToken);
    tick(outcome);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->phase, WebSignInPhase::verified);
    ASSERT_TRUE(auth->session().has_value());
    const gateway::AccountState &accounts = gateway().areaState<gateway::AccountState>();
    const gateway::AccountState::User *user = accounts.user(auth->session()->userId);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->email, QStringLiteral("ana@example.com"));
    EXPECT_TRUE(accounts.verifyToken(auth->session()->userId, 5, auth->session()->userToken))
        << "the session is the one the server issued";
}

// The case's name doubles as the expected failure code. Both cases share one fixture, so the
// second start also shows that a finished attempt leaves the service ready for another.
TEST_F(DesktopWebSignInTest, AnExpiredOrUsedLinkEndsTheAttemptWithoutASession)
{
    struct Case
    {
        const char *name;
        bool openFirst;  // the link was opened and its session handed out elsewhere
        WebSignInPhase phase;
    };
    const Case cases[] = {
        {"expired", false, WebSignInPhase::expired},
        {"consumed", true, WebSignInPhase::consumed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WebSignInOutcome> *outcome = start(Method::email);
        waitForTheWait(outcome);
        const QString loginToken = email->loginToken();
        ASSERT_FALSE(loginToken.isEmpty());
        if (c.openFirst) {
            openLink(loginToken);
            ASSERT_TRUE(gateway().areaState<gateway::AccountState>().consumeWebLogin(loginToken).has_value());
        } else {
            expire(loginToken);
        }
        tick(outcome);
        ASSERT_TRUE(outcome->has_value());
        EXPECT_EQ((*outcome)->phase, c.phase);
        EXPECT_EQ((*outcome)->failureCode, QString::fromLatin1(c.name));
        EXPECT_FALSE(auth->session().has_value());
        EXPECT_FALSE(email->isRunning());
    }
}

// No tick is needed: the attempt ends without the clock moving, and the zero count shows that
// polling never began.
TEST_F(DesktopWebSignInTest, ARefusedAddressSendsNoLink)
{
    std::optional<WebSignInOutcome> *outcome = start(Method::email, QStringLiteral("not-an-address"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->phase, WebSignInPhase::startFailed);
    EXPECT_EQ((*outcome)->failureCode, QStringLiteral("email_invalid"));
    EXPECT_EQ(statusChecks(), 0);
}

// Each provider's whole round: the server's page in the browser, its redirect to the app's
// callback handed over by the host, and the session read from the server at once.
TEST_F(DesktopWebSignInTest, EachProviderSignsInThroughTheBrowserAndItsCallback)
{
    struct Case
    {
        const char *name;
        Method method;
        QString callback;
        QString startPath;
    };
    const Case cases[] = {
        {"google", Method::google, DesktopGoogleOAuthService::callbackScheme(), QStringLiteral("/auth/google/web/start")},
        {"apple", Method::apple, DesktopAppleOAuthService::callbackScheme(), QStringLiteral("/auth/apple/web/start")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind; otherwise opened would hold two pages and the
        // session check at the end could pass on the earlier provider's account.
        opened.clear();
        run(auth->clearSession());
        std::optional<WebSignInOutcome> *outcome = start(c.method);
        waitForTheWait(outcome);
        ASSERT_EQ(opened.size(), 1);
        const gateway::GatewayRequest *started = nullptr;
        for (const gateway::GatewayRequest &r : gateway().requestLog()) {
            if (r.path().endsWith(c.startPath))
                started = &r;
        }
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(started->bodyObject().value(QStringLiteral("scheme")).toString(), c.callback);

        const QString callback = visit(opened.first());
        ASSERT_TRUE(callback.startsWith(c.callback)) << callback.toStdString();
        // The clock stands still from here, so the callback must account for the one extra check:
        // a count of 1 becomes 2.
        const qsizetype before = statusChecks();
        bridge->handleUrlOpened(QStringLiteral("urlOpened"), callback);
        // No clock tick: the callback alone wakes the check.
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
        EXPECT_EQ((*outcome)->phase, WebSignInPhase::verified);
        EXPECT_EQ(statusChecks(), before + 1);
        // The attempt is over by now, so a service that has already reset its flag is accepted as
        // well.
        EXPECT_TRUE(service(c.method).browserReturned() || !service(c.method).isRunning());
        ASSERT_TRUE(auth->session().has_value());
    }
}

// Only the token's presence is read from a callback: one naming another attempt, or another
// flow's callback, wakes nothing, and a token in the URL never becomes the session.
TEST_F(DesktopWebSignInTest, ACallbackOnlyWakesTheCheckOfItsOwnAttempt)
{
    std::optional<WebSignInOutcome> *outcome = start(Method::google);
    waitForTheWait(outcome);
    const QString loginToken = google->loginToken();
    const QString scheme = DesktopCustomProtocol::resolveScheme();
    // Each URL is wrong in one respect: the right flow with a foreign token, then this attempt's
    // token under the Apple flow, then the same token under a calendar callback that merely
    // mentions the provider.
    const QString others[] = {
        scheme + QStringLiteral("://google-login?loginToken=someone-else"),
        scheme + QStringLiteral("://apple-login?loginToken=") + loginToken,
        scheme + QStringLiteral("://calendar?provider=google&loginToken=") + loginToken,
    };
    for (const QString &url : others) {
        SCOPED_TRACE(url.toStdString());
        const qsizetype before = statusChecks();
        bridge->handleUrlOpened(QStringLiteral("urlOpened"), url);
        // Nothing signals that a check was not sent, so pending events are run twice before the
        // count is compared.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(statusChecks(), before);
        EXPECT_FALSE(google->browserReturned());
    }

    // The page was never visited: a callback of this attempt wakes the check, which finds it
    // still pending, and carries a token and user of its own that the app must not take.
    const qsizetype before = statusChecks();
    bridge->handleUrlOpened(QStringLiteral("urlOpened"),
                            scheme + QStringLiteral("://google-login?loginToken=") + loginToken
                                + QStringLiteral("&userId=1&userToken=forged"));
    ASSERT_TRUE(waitUntil([&] { return statusChecks() > before; }));
    waitForTheWait(outcome);
    EXPECT_FALSE(outcome->has_value());
    EXPECT_TRUE(google->browserReturned());
    EXPECT_FALSE(auth->session().has_value());

    // A callback without a token wakes the check too; after the visit the server has the session.
    QUrl page = opened.first();
    QUrl visitPage = page;
    visit(visitPage);
    bridge->handleUrlOpened(QStringLiteral("urlOpened"), scheme + QStringLiteral("://google-login"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->phase, WebSignInPhase::verified);
    ASSERT_TRUE(auth->session().has_value());
    EXPECT_NE(auth->session()->userToken, QStringLiteral("forged"));
}

// The sign-in page's address comes from the server: only https (or plain http on this machine)
// reaches the browser.
TEST(WebSignInAddress, OnlySecureOrLoopbackPagesAreOpened)
{
    struct Case
    {
        const char *url;
        bool opens;
    };
    const Case cases[] = {
        {"https://accounts.example.com/consent?x=1", true},
        {"http://127.0.0.1:18810/__control/account/confirm", true},
        {"http://[::1]:8080/consent", true},
        {"http://accounts.example.com/consent", false},
        {"http://127.0.0.1.example.com/consent", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"zezovirivaze://google-login", false},
        {"https:///nohost", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        int launched = 0;
        // Answers true each time, so a false result can only come from the address being refused;
        // the counter shows that a refused one did not reach the launcher.
        const ExternalUrlLauncher launcher = [&](const QUrl &) {
            ++launched;
            return true;
        };
        EXPECT_EQ(openExternalUrl(launcher, QString::fromLatin1(c.url), ExternalUrlKind::SignIn), c.opens);
        EXPECT_EQ(launched, c.opens ? 1 : 0);
    }
}

// The launcher would answer true here, so browserFailed stems from the address and not from the
// browser.
TEST_F(DesktopWebSignInTest, AnInsecureSignInPageIsNeverOpened)
{
    // The stand-in answers with its own address; a server that named a plain-http page elsewhere
    // is refused before any browser opens.
    gateway().areaState<gateway::AccountState>().setConsentOrigin(QStringLiteral("http://accounts.example.com"));
    std::optional<WebSignInOutcome> *outcome = start(Method::apple);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->phase, WebSignInPhase::browserFailed);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(statusChecks(), 0);
}

TEST_F(DesktopWebSignInTest, NobodyFinishingEndsTheAttemptAfterItsTime)
{
    std::optional<WebSignInOutcome> *outcome = start(Method::apple);
    waitForTheWait(outcome);
    // Leaves exactly one interval: this advance plus the one in tick() adds up to kTimeoutMs, so
    // the attempt has to end right at its limit.
    clock.advanceBy(DesktopWebSignIn::kTimeoutMs - DesktopWebSignIn::kPollIntervalMs);
    tick(outcome);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->phase, WebSignInPhase::timedOut);
    EXPECT_FALSE(auth->session().has_value());
}

} // namespace
} // namespace vexo::test
