/*
 * Checks the overseas sign-in: e-mail links, Google and Apple, the legal line and the text for
 * each way a web sign-in can end. The panel starts an attempt at the gateway, and the test then
 * plays the part of the outside world, by opening the recorded address, calling a control path
 * with the attempt's login token, or passing a callback to the protocol bridge. The result is read
 * from the panel's step or error and from the shared auth service. The market comes from an
 * environment variable, which the fixture sets before anything else and removes at the end.
 */
#include "mock/manual_clock.h"
#include "pages/auth/overseas_sign_in_panel.h"
#include "pages/auth/web_sign_in_texts.h"
#include "services/auth/desktop_apple_oauth_service.h"
#include "services/auth/desktop_google_oauth_service.h"
#include "services/auth/email_magic_link_service.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"
#include "tests/ui/auth/login_page_fixture.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The sign-in page of a run that chose the overseas market, with the window's protocol bridge.
class OverseasLoginFixture : public LoginPageFixture
{
protected:
    void SetUp() override
    {
        // Must come before the base set-up, so the context and the page are already built under
        // the overseas market.
        qputenv(kAppMarketRunVariable, "overseas");
        LoginPageFixture::SetUp();
        // The page made by the base fixture has no bridge, so it is dropped and one with the
        // bridge takes its place.
        page.reset();
        bridge = std::make_unique<DesktopProtocolBridge>(nullptr);
        DesktopLoginPage::Options options;
        options.shareHost = QStringLiteral("share.example.com");
        options.launcher = [this](const QUrl &url) {
            opened << url;
            // Read when the launcher is called, not when it is made, so a test can change the flag
            // after set-up. The address is recorded even when the answer is false.
            return browserOpens;
        };
        options.bridge = bridge.get();
        page = std::make_unique<DesktopLoginPage>(auth, state, options);
        page->resize(1280, 800);
        page->show();
        panel = page->overseasPanel();
    }
    void TearDown() override
    {
        // The page was given a plain pointer to the bridge, so it goes while the bridge is still
        // alive.
        page.reset();
        // The variable belongs to the whole process; left set, it would put later tests in the
        // overseas market too.
        qunsetenv(kAppMarketRunVariable);
        LoginPageFixture::TearDown();
    }

    // Makes one GET as a browser would and returns the address it is redirected to, or an empty
    // string if the reply has no Location header. Redirects are not followed, because the target
    // can be one of the app's own schemes, which a network request can't load.
    QString visit(const QUrl &url)
    {
        QNetworkAccessManager browser;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = browser.get(request);
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        QCoro::waitFor(qCoro(reply).waitForFinished());
        const QString location = QString::fromUtf8(reply->rawHeader("Location"));
        reply->deleteLater();
        return location;
    }
    // Changes the attempt that the login token names, as the server would. Only the effect at the
    // gateway matters, so the returned address is ignored.
    void control(const QString &path, const QString &loginToken)
    {
        QUrl url = baseUrl();
        url.setPath(path);
        url.setQuery(QUrlQuery{{QStringLiteral("loginToken"), loginToken}});
        visit(url);
    }
    [[nodiscard]] bool signedIn() const { return auth->session().has_value(); }

    std::unique_ptr<DesktopProtocolBridge> bridge;
    OverseasSignInPanel *panel = nullptr;
    bool browserOpens = true;
};

TEST_F(OverseasLoginFixture, TheRunsMarketChoosesTheOverseasForm)
{
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(page.get()));
    EXPECT_EQ(DesktopCustomProtocol::resolveScheme(), QStringLiteral("zezovirivaze"));
    EXPECT_EQ(DesktopGoogleOAuthService::callbackScheme(), QStringLiteral("zezovirivaze://google-login"));
    EXPECT_EQ(DesktopAppleOAuthService::callbackScheme(), QStringLiteral("zezovirivaze://apple-login"));
    // With the variable gone, a page built in the same run has no overseas panel and the scheme
    // changes as well, so both follow the variable's current value and not one remembered from the
    // start.
    qunsetenv(kAppMarketRunVariable);
    DesktopLoginPage other(auth, state, {});
    EXPECT_EQ(other.overseasPanel(), nullptr) << "this build's own market keeps the phone sign-in";
    EXPECT_EQ(DesktopCustomProtocol::resolveScheme(), QStringLiteral("revidarozu"));
}

TEST_F(OverseasLoginFixture, AnOpenedLinkSignsInAndAnExpiredOneOffersANewOne)
{
    panel->setEmail(QStringLiteral("not an address"));
    panel->sendLink();
    EXPECT_EQ(panel->error(), windowTexts(panel).authErrorInvalidEmail());
    // The address is refused by the panel itself, before a request is made.
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/quarnasst-account/auth/email/send-magic-link")), 0);

    panel->setEmail(QStringLiteral("lee@example.com"));
    panel->sendLink();
    ASSERT_TRUE(waitUntil([&] { return panel->step() == OverseasSignInPanel::Step::waiting; }));
    EXPECT_EQ(panel->stepMessage(), windowTexts(panel).authMagicWaitingMessage(QStringLiteral("lee@example.com")));
    // The token names this one attempt and is kept so the next one can be told apart from it.
    const QString first = panel->emailService().loginToken();
    control(QStringLiteral("/__control/account/expire"), first);
    // The panel learns of the change by asking again at intervals, not at once, so the wait is far
    // longer than the 2 s between checks.
    ASSERT_TRUE(waitUntil([&] { return panel->step() == OverseasSignInPanel::Step::expired; }, 10000));
    EXPECT_EQ(panel->stepTitle(), windowTexts(panel).authMagicExpiredTitle());
    EXPECT_FALSE(signedIn());

    // The address is not entered again: the panel still has it from the first link.
    panel->sendLink();
    ASSERT_TRUE(waitUntil([&] { return panel->step() == OverseasSignInPanel::Step::waiting; }));
    const QString second = panel->emailService().loginToken();
    // A new link is a new attempt. With the old token, the confirmation below would go to the
    // attempt that has already expired.
    ASSERT_NE(second, first);
    control(QStringLiteral("/__control/account/confirm"), second);
    ASSERT_TRUE(waitUntil([&] { return panel->step() == OverseasSignInPanel::Step::verified; }, 10000));
    EXPECT_EQ(panel->stepMessage(), windowTexts(panel).authMagicVerifiedMessage());
    EXPECT_TRUE(signedIn());
    EXPECT_TRUE(state->state().status == AuthStatus::signedIn);
}

TEST_F(OverseasLoginFixture, GoogleSignsInWhenTheBrowserComesBack)
{
    panel->signInWithGoogle();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Opening the recorded address takes the place of the user's visit to the provider; the
    // redirect it gives back is the callback for the app.
    const QString callback = visit(opened.last());
    ASSERT_TRUE(callback.startsWith(QStringLiteral("zezovirivaze://google-login?"))) << callback.toStdString();
    // Passes the callback in through the bridge, the way an opened link reaches the app.
    bridge->handleUrlOpened(QStringLiteral("urlOpened"), callback);
    // Well inside the 2 s between checks: the callback woke the check.
    ASSERT_TRUE(waitUntil([&] { return signedIn(); }, 1500));
    EXPECT_FALSE(panel->isBusy());
}

TEST_F(OverseasLoginFixture, AppleWithoutABrowserSaysSo)
{
    // From here on the launcher reports that no browser could be opened.
    browserOpens = false;
    panel->signInWithApple();
    ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }));
    EXPECT_EQ(panel->error(), windowTexts(panel).authErrorAppleOpenBrowserFailed());
    EXPECT_FALSE(signedIn());
}

TEST_F(OverseasLoginFixture, TheLegalLineReadsInOrderWithThePagesFullStop)
{
    const S s = windowTexts(panel);
    const QString line = panel->legalLine();
    // The line is HTML, so the texts are escaped before they are looked for. The stop must follow
    // the word directly, with no markup between the two.
    const QString privacyThenStop = s.authProtocolPrivacy().toHtmlEscaped() + QStringLiteral(".");
    EXPECT_TRUE(line.startsWith(s.authLegalContinuePrefix().toHtmlEscaped())) << line.toStdString();
    EXPECT_TRUE(line.contains(privacyThenStop)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(s.authLegalBiometricSuffix().toHtmlEscaped())) << line.toStdString();
    EXPECT_LT(line.indexOf(s.authProtocolTermsShort().toHtmlEscaped()), line.indexOf(privacyThenStop));
    EXPECT_LT(line.indexOf(privacyThenStop), line.indexOf(s.authLegalBiometricLink().toHtmlEscaped()));
}

// The e-mail step on a clock the test moves: the field's clear action; after the server took a link,
// the resend button waits out its minute and the same address is not sent again meanwhile.
TEST_F(OverseasLoginFixture, ALinkJustSentCountsDownBeforeTheSameAddressCanHaveAnother)
{
    // Declared before the panel, which holds a pointer to it, so it is destroyed after the panel.
    ManualClock clock;
    OverseasSignInPanel::Deps deps;
    deps.auth = auth;
    deps.state = state;
    deps.launcher = [](const QUrl &) { return true; };
    deps.clock = &clock;
    // Built by hand and not taken from the page, because the page's options in this fixture set no
    // clock.
    OverseasSignInPanel own(std::move(deps));
    own.show();
    const S s = windowTexts(&own);
    EXPECT_EQ(own.clearButton()->accessibleName(), s.authClearEmail());
    EXPECT_FALSE(own.clearButton()->isVisibleTo(&own));
    own.setEmail(QStringLiteral("typo@example"));
    // The button depends on there being text, not on the address being valid: this one has no
    // top-level domain.
    EXPECT_TRUE(own.clearButton()->isVisibleTo(&own));
    own.clearEmail();
    EXPECT_TRUE(own.emailField()->text().isEmpty());
    EXPECT_FALSE(own.clearButton()->isVisibleTo(&own));

    const QString sendPath = QStringLiteral("/quarnasst-account/auth/email/send-magic-link");
    own.setEmail(QStringLiteral("lee@example.com"));
    own.sendLink();
    ASSERT_TRUE(waitUntil([&] { return own.step() == OverseasSignInPanel::Step::waiting; }));
    EXPECT_EQ(own.resendSecondsLeft(), OverseasSignInPanel::kResendSeconds);
    EXPECT_TRUE(own.resendButton()->isDisabled());
    // One second on the test's clock takes exactly one from the count.
    clock.advanceBy(1000);
    EXPECT_EQ(own.resendSecondsLeft(), OverseasSignInPanel::kResendSeconds - 1);
    EXPECT_TRUE(own.resendButton()->isDisabled());

    // Back to the form: the same address (whatever its case) waits, another one goes at once.
    own.back();
    // Differs from the address just used only in its capitals, so it counts as the same one.
    own.setEmail(QStringLiteral("Lee@Example.com"));
    own.sendLink();
    EXPECT_EQ(own.step(), OverseasSignInPanel::Step::email);
    EXPECT_EQ(own.error(), s.authErrorLinkJustSent());
    // Still one POST: the refusal came from the panel, not from the server.
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), sendPath), 1);
    own.setEmail(QStringLiteral("ann@example.com"));
    own.sendLink();
    ASSERT_TRUE(waitUntil([&] { return own.step() == OverseasSignInPanel::Step::waiting; }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), sendPath), 2);

    // Once the wait is over the button offers the link again and sends it.
    clock.advanceBy(qint64(OverseasSignInPanel::kResendSeconds) * 1000);
    EXPECT_EQ(own.resendSecondsLeft(), 0);
    EXPECT_EQ(own.resendButton()->label(), s.authResend());
    ASSERT_FALSE(own.resendButton()->isDisabled());
    // The address is the one used last, and it is accepted again now that its wait is over.
    own.sendLink();
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("POST"), sendPath) == 3; }));
}

// Every way a sign-in can end, by method, and the line it shows.
TEST(WebSignInTexts, EachEndingShowsItsOwnText)
{
    const S s;
    using P = WebSignInPhase;
    using M = WebSignInMethod;
    // One row is a method, the phase it ended in, the server's code and the line expected; an
    // empty line means that no error text is shown.
    struct Case
    {
        M method;
        P phase;
        const char *code;
        QString expected;
    };
    // The same phase can read differently by method. An expired e-mail link has no error line,
    // since the panel has a step of its own for it, while for Google and Apple the expiry is told
    // in the error line. Success and a cancel by the user show nothing.
    const Case cases[] = {
        {M::email, P::startFailed, "email_invalid", s.authErrorSendEmailFailed()},
        {M::email, P::consumed, "consumed", s.authErrorLinkConsumed()},
        {M::email, P::failed, "login_token_invalid", s.authErrorProviderFailed()},
        {M::email, P::expired, "expired", QString()},
        {M::email, P::verified, "", QString()},
        {M::google, P::expired, "expired", s.authErrorGoogleLoginExpired()},
        {M::google, P::consumed, "consumed", s.authErrorGoogleLoginConsumed()},
        {M::google, P::failed, "denied", s.authErrorProviderFailed()},
        {M::google, P::startFailed, "param_invalid", s.authErrorProviderLoginFailed(QStringLiteral("Google"))},
        {M::google, P::browserFailed, "", s.authErrorProviderLoginFailed(QStringLiteral("Google"))},
        {M::apple, P::startFailed, "param_invalid", s.authErrorAppleUnavailable()},
        {M::apple, P::browserFailed, "", s.authErrorAppleOpenBrowserFailed()},
        {M::apple, P::timedOut, "", s.authErrorAppleTimedOut()},
        {M::apple, P::expired, "expired", s.authErrorAppleTokenExpired()},
        {M::apple, P::failed, "denied", s.authErrorProviderLoginFailed(QStringLiteral("Apple"))},
        {M::apple, P::canceled, "", QString()},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message; the code alone is not enough, as several rows leave
        // it empty or share it.
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(int(c.phase)) + " " + std::to_string(int(c.method)));
        const WebSignInText text = webSignInErrorText(c.method, WebSignInOutcome{c.phase, QString::fromLatin1(c.code), {}});
        // The function returns a text maker that may be empty, so it is tested before it is called
        // with the strings.
        EXPECT_EQ(text ? text(s) : QString(), c.expected);
    }
}

} // namespace
} // namespace vexo::test
