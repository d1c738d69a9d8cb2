/*
 * Checks how sign-in, connector and calendar callback URLs are built, recognised and delivered.
 * The CustomProtocol tests work on plain values: the strings built for a market, the kind of
 * callback a URL stands for, and single query values. The ProtocolBridge tests feed raw strings
 * into handleUrlOpened and collect what the urlOpened signal hands out. That signal fires later,
 * from the event loop, so events must be pumped before the result is judged. Recognition is looser
 * than publication: a URL that a recogniser accepts can still be held back by the bridge.
 */
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"

#include "tests/support/gateway_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitUntil;

TEST(CustomProtocol, SchemeAndCallbacksByMarket)
{
    EXPECT_EQ(DesktopCustomProtocol::resolveScheme(AppMarket::cn), QStringLiteral("revidarozu"));
    EXPECT_EQ(DesktopCustomProtocol::resolveScheme(AppMarket::overseas), QStringLiteral("zezovirivaze"));
    EXPECT_EQ(DesktopCustomProtocol::connectorOAuthReturnUri(AppMarket::cn),
              QStringLiteral("revidarozu://connector/oauth-complete"));
    // The ${...} parts are literal text here, not substituted by C++, so code that fills the
    // template must search for exactly these spellings.
    EXPECT_EQ(DesktopCustomProtocol::calendarOAuthSchemeTemplate(AppMarket::cn),
              QStringLiteral("revidarozu://calendar?provider=${provider.value}&env=${flavorValue}&requestId=${requestId}"));
    EXPECT_EQ(DesktopCustomProtocol::googleLoginCallbackScheme(AppMarket::overseas),
              QStringLiteral("zezovirivaze://google-login"));
    EXPECT_EQ(DesktopCustomProtocol::appleLoginCallbackScheme(AppMarket::cn), QStringLiteral("revidarozu://apple-login"));
}

TEST(CustomProtocol, CallbackRecognitionPerListener)
{
    const struct
    {
        const char *url;
        // Each row runs through all four recognisers, so it checks the expected match and also
        // that no other listener claims the same URL.
        bool google, apple, connector, calendar;
    } cases[] = {
        {"revidarozu://google-login?loginToken=t1", true, false, false, false},
        {"REVIDAROZU://APPLE-LOGIN?loginToken=t", false, true, false, false},
        {"revidarozu://auth/google-login", true, false, false, false},
        {"revidarozu://connector/oauth-complete?connect_session_id=s", false, false, true, false},
        {"revidarozu://x/connector/oauth-complete", false, false, true, false},
        {"revidarozu://connector/other", false, false, false, false},
        {"revidarozu://calendar?provider=outlook&env=pro&requestId=r", false, false, false, true},
        {"revidarozu://auth/outlook", false, false, false, true},
        {"revidarozu://other?provider=GOOGLE", false, false, false, true},
        // A sign-in callback carrying a provider stays a sign-in callback.
        {"revidarozu://google-login?provider=outlook", true, false, false, false},
        {"revidarozu://something-else", false, false, false, false},
    };
    for (const auto &c : cases) {
        // QUrl lowercases the scheme and host while parsing, so the upper-case APPLE-LOGIN row
        // reaches the recognisers as apple-login.
        const QUrl url(QString::fromLatin1(c.url), QUrl::TolerantMode);
        EXPECT_EQ(isGoogleLoginCallback(url), c.google) << c.url;
        EXPECT_EQ(isAppleLoginCallback(url), c.apple) << c.url;
        EXPECT_EQ(isConnectorOAuthCallback(url), c.connector) << c.url;
        EXPECT_EQ(isCalendarOAuthCallback(url), c.calendar) << c.url;
    }
}

TEST(CustomProtocol, TokenComparisonKeepsStaleCallbacksOut)
{
    EXPECT_TRUE(callbackTokenMatches(QStringLiteral("a"), QStringLiteral("a")));
    // An empty token on either side counts as a match, so a callback without a token is still
    // accepted. Only two different non-empty tokens are refused.
    EXPECT_TRUE(callbackTokenMatches(QString(), QStringLiteral("a")));
    EXPECT_TRUE(callbackTokenMatches(QStringLiteral("a"), QString()));
    EXPECT_FALSE(callbackTokenMatches(QStringLiteral("a"), QStringLiteral("b")));
    // The encoded value decodes to " t1 " and is trimmed to "t1". A missing key compares equal to
    // an empty string, so the caller can't tell it from an empty value by comparing.
    const QUrl url(QStringLiteral("revidarozu://google-login?loginToken=%20t1%20"));
    EXPECT_EQ(callbackQueryValue(url, QStringLiteral("loginToken")), QStringLiteral("t1"));
    EXPECT_EQ(callbackQueryValue(url, QStringLiteral("missing")), QString());
}

TEST(ProtocolBridge, BroadcastsTrimmedUrlsToEveryListenerWithoutHistory)
{
    DesktopProtocolBridge bridge(nullptr);
    bridge.ensureBound();
    EXPECT_TRUE(bridge.isBound());

    // Sent before anyone listens: gone.
    bridge.handleUrlOpened(QStringLiteral("urlOpened"), QStringLiteral("revidarozu://early"));
    // Runs the delivery of the early URL while nothing is connected. Without this it could still
    // be pending and reach the lists connected below.
    QCoreApplication::processEvents();

    QList<QUrl> first, second;
    QObject::connect(&bridge, &DesktopProtocolBridge::urlOpened, [&](const QUrl &u) { first.append(u); });
    QObject::connect(&bridge, &DesktopProtocolBridge::urlOpened, [&](const QUrl &u) { second.append(u); });

    // Two of these four calls get through: the padded URL, which arrives trimmed, and its exact
    // repeat. The blank text and the unknown method name are dropped.
    bridge.handleUrlOpened(QStringLiteral("urlOpened"), QStringLiteral("  revidarozu://google-login?loginToken=t  "));
    bridge.handleUrlOpened(QStringLiteral("urlOpened"), QStringLiteral("   "));
    bridge.handleUrlOpened(QStringLiteral("somethingElse"), QStringLiteral("revidarozu://x"));
    bridge.handleUrlOpened(QStringLiteral("urlOpened"), QStringLiteral("revidarozu://google-login?loginToken=t"));
    EXPECT_TRUE(first.isEmpty()) << "delivery happens after the call returns";
    // Stops the test if the URLs do not arrive, because first.first() below needs a non-empty
    // list.
    ASSERT_TRUE(waitUntil([&] { return first.size() == 2; }));
    // One more round of events gives a wrongly accepted third URL the chance to show up before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.size(), 2) << "duplicates are delivered, nothing else";
    EXPECT_EQ(second, first);
    EXPECT_EQ(first.first(), QUrl(QStringLiteral("revidarozu://google-login?loginToken=t")));
}

TEST(ProtocolBridge, PublishesOnlyTheAppsOwnCallbacks)
{
    const struct
    {
        const char *url;
        // True takes the market's own scheme and a real callback target. calendar.example merely
        // begins like calendar, revidarozu:calendar has no host because the slashes are absent,
        // and a provider in the query is not enough here, although isCalendarOAuthCallback accepts
        // it.
        bool published;
    } cases[] = {
        {"revidarozu://google-login?loginToken=t", true},
        {"revidarozu://apple-login?loginToken=t", true},
        {"revidarozu://connector/oauth-complete?connect_session_id=s", true},
        {"REVIDAROZU://Calendar?provider=outlook&requestId=r", true},
        {"javascript:calendar", false},
        {"https://other.example/google-login", false},
        {"http://calendar/outlook", false},
        {"zezovirivaze://calendar?provider=google", false}, // the other market's scheme
        {"revidarozu://other?provider=GOOGLE", false},
        {"revidarozu://calendar.example/x", false},
        {"revidarozu:calendar", false},
    };
    // ensureBound is not called: handleUrlOpened publishes without it.
    DesktopProtocolBridge bridge(nullptr);
    QList<QUrl> published;
    QObject::connect(&bridge, &DesktopProtocolBridge::urlOpened, [&](const QUrl &u) { published.append(u); });
    for (const auto &c : cases) {
        // Each row must count its own deliveries only.
        published.clear();
        bridge.handleUrlOpened(QStringLiteral("urlOpened"), QString::fromLatin1(c.url));
        // The wait ends at the first delivery, so an accepted URL rarely uses its limit of 2000. A
        // refused one has to sit out the full 50, since absence shows only by waiting. The result
        // is ignored because the size check below decides.
        waitUntil([&] { return !published.isEmpty(); }, c.published ? 2000 : 50);
        EXPECT_EQ(published.size(), c.published ? 1 : 0) << c.url;
    }
}
