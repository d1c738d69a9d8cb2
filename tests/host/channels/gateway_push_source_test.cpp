/*
 * Runs the host's push source against a gateway started by the fixture and listens at the app's
 * end. A payload delivered by the service goes over the source's connection into the push channel,
 * which raises a toast and passes an event through the messenger to the strategy; the fixture
 * collects both in toasts and heard. The tests cover unchanged payloads, a dropped connection, a
 * restarted service, an unreachable one and the environment variable that configures the source.
 * Delivery needs an open connection, so tests fetch the token through connectedToken() first.
 */
#include "host/desktop_push_channel.h"
#include "host/gateway_push_source.h"
#include "platform/engine/engine_messenger.h"
#include "services/push/windows_wns_push_strategy.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/push_channel_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The host's push channel on the stand-in's push service, heard by the app's push strategy.
class GatewayPushSourceTest : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        source = std::make_shared<host::GatewayPushSource>(baseUrl());
        channel = std::make_unique<host::DesktopPushChannel>(messenger.nativeSide(), source);
        channel->setToast([this](const QByteArray &payload) { toasts << payload; });
        QObject::connect(&strategy, &WindowsWnsPushStrategy::notificationReceived, &strategy,
                         [this](const QVariantMap &event) {
                             heard << WindowsWnsPushStrategy::notificationPayload(event).value_or(QStringLiteral("<none>"));
                         });
    }
    void TearDown() override
    {
        // The channel goes before the source it was given, and both go before the gateway they
        // talk to.
        channel.reset();
        source.reset();
        GatewayFixture::TearDown();
    }
    // The token the app registers, with the source connected to it.
    QString connectedToken()
    {
        const std::optional<QString> token = QCoro::waitFor(strategy.getDeviceToken());
        if (!token)
            return {};
        // The token can be known before the connection is open. Without this wait a delivery might
        // count 0 open connections instead of the 1 the tests expect.
        if (!waitUntil([&] { return source->isConnected(); }))
            return {};
        return *token;
    }
    // Looked up at each use, so no test holds on to state from before a gateway restart.
    gateway::PushChannelState &service() { return gateway().areaState<gateway::PushChannelState>(); }

    engine::EngineMessenger messenger;
    std::shared_ptr<host::GatewayPushSource> source;
    std::unique_ptr<host::DesktopPushChannel> channel;
    // Takes the address of the messenger's app side, so messenger must stay declared above it.
    WindowsWnsPushStrategy strategy{&messenger.appSide()};
    QStringList heard;
    QList<QByteArray> toasts;
};

TEST_F(GatewayPushSourceTest, TheServicesChannelIsTheTokenAndCarriesEveryPayloadUnchanged)
{
    const QString token = connectedToken();
    ASSERT_TRUE(token.startsWith(baseUrl().toString() + gateway::PushChannelState::kPathPrefix)) << token.toStdString();
    const QString id = service().idOf(token);
    ASSERT_FALSE(id.isEmpty());

    // Payloads as the server sends them: each arrives whole, as it was sent, and shows one toast.
    const QList<QByteArray> payloads = {
        R"({"messageId":"m1","kind":"message","title":"Say \"hi\"","content":"two\nlines"})",
        "ping",
        "line one\nline two\n\n",
        "{\"title\":\"会议纪要 ✓\",\"body\":\"{\\\"nested\\\":1}\"}",
        QByteArray(),
    };
    // deliver() returns how many open connections took the payload.
    for (const QByteArray &payload : payloads)
        EXPECT_EQ(service().deliver(id, payload), 1);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == payloads.size(); }));
    for (qsizetype i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(heard.at(i), QString::fromUtf8(payloads.at(i))) << i;
        // value() gives an empty array for a missing toast, which would equal the empty last
        // payload. The size check after the loop tells the two apart.
        EXPECT_EQ(toasts.value(i), payloads.at(i)) << i;
    }
    EXPECT_EQ(toasts.size(), payloads.size());
    // The same channel answers a second ask; no second channel is made.
    EXPECT_EQ(QCoro::waitFor(strategy.getDeviceToken()).value_or(QString()), token);
}

TEST_F(GatewayPushSourceTest, ADroppedConnectionOpensAgainAndWhatWasSentMeanwhileArrives)
{
    const QString id = service().idOf(connectedToken());
    ASSERT_FALSE(id.isEmpty());
    // The spy starts after the first connection, so its one signal can come only from the
    // reconnect.
    QSignalSpy reconnected(source.get(), &host::GatewayPushSource::connected);
    ASSERT_EQ(service().closeAll(), 1);
    // Delivering before the service has seen the close could still find the old connection open.
    ASSERT_TRUE(waitUntil([&] { return service().openCount(id) == 0; }));
    // Nobody is connected: the service keeps the push for the channel's next connection.
    EXPECT_EQ(service().deliver(id, "while away"), 0);
    ASSERT_TRUE(waitUntil([&] { return reconnected.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard, QStringList{QStringLiteral("while away")});
    EXPECT_EQ(service().deliver(id, "after"), 1);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard.last(), QStringLiteral("after"));
}

TEST_F(GatewayPushSourceTest, AChannelTheServiceForgotIsReplacedAndTheAppIsToldOfTheNewOne)
{
    const QString old = connectedToken();
    ASSERT_FALSE(old.isEmpty());
    QStringList tokens;
    // Connected before the restart, so the change of token cannot be missed.
    QObject::connect(&strategy, &WindowsWnsPushStrategy::deviceTokenChanged, &strategy,
                     [&tokens](const QString &token) { tokens << token; });
    // A service that restarted knows no channel of before.
    ASSERT_TRUE(restartGateway());
    ASSERT_TRUE(waitUntil([&] { return tokens.size() == 1; }));
    EXPECT_NE(tokens.first(), old);
    const QString id = service().idOf(tokens.first());
    ASSERT_FALSE(id.isEmpty()) << "the new token is a channel of the running service";
    EXPECT_EQ(strategy.currentToken(), tokens.first());
    // The new token may be announced before its connection is open, so the delivery waits for
    // that.
    ASSERT_TRUE(waitUntil([&] { return service().openCount(id) == 1; }));
    EXPECT_EQ(service().deliver(id, "on the new channel"), 1);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard.first(), QStringLiteral("on the new channel"));
    // Asked again, the app gets the new channel, not the forgotten one.
    EXPECT_EQ(QCoro::waitFor(strategy.getDeviceToken()).value_or(QString()), tokens.first());
}

TEST_F(GatewayPushSourceTest, AServiceThatCannotBeReachedFailsTheRequestWithItsReason)
{
    stopGateway();
    const std::optional<QString> token = QCoro::waitFor(strategy.getDeviceToken());
    EXPECT_FALSE(token.has_value());
    // The prefix is fixed and the reason follows it, so the test does not depend on the network
    // error's wording.
    EXPECT_TRUE(channel->lastError().startsWith(QStringLiteral("CreateChannelAsync failed: "))) << channel->lastError().toStdString();
    EXPECT_FALSE(channel->requestInFlight());
}

TEST(GatewayPushSourceEnvironment, OnlyAWebAddressOfTheGatewayMakesASource)
{
    // The variable belongs to the whole process, so it is put back at the end for the tests that
    // run after this one.
    const QByteArray kept = qgetenv("VEXO_GATEWAY_URL");
    const struct
    {
        const char *value;
        bool source;
    } cases[] = {
        {"http://127.0.0.1:18780", true},
        {"https://gw.example.test", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1:18780", false},
    };
    // A source is made for http and https addresses; an empty value, another scheme or a bare host
    // and port gives null.
    for (const auto &c : cases) {
        qputenv("VEXO_GATEWAY_URL", c.value);
        EXPECT_EQ(host::GatewayPushSource::fromEnvironment() != nullptr, c.source) << c.value;
    }
    if (kept.isEmpty())
        qunsetenv("VEXO_GATEWAY_URL");
    else
        qputenv("VEXO_GATEWAY_URL", kept);
}

} // namespace
} // namespace vexo::test
