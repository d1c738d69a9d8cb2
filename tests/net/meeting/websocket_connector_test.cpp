/*
 * Runs connectVexoWebSocket against the fixture's gateway, with a ManualClock in place of real
 * time. The connect tests set up the environment, the hub or the URL, start a connect, wait until
 * the captured coroutine is done and then inspect its result. Errors also go through
 * describeWebSocketConnectFailure, which turns a typed error or a plain text into the kind and log
 * line checked here.
 */
#include "mock/manual_clock.h"
#include "network/websocket_connector.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QTcpServer>
#include <QWebSocket>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace vexo {
namespace {

using test::CoroCapture;
using test::waitUntil;

class WebSocketConnectorTest : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        // Replaces the default token with one issued for the same user id, once the base fixture
        // is set up.
        env.userToken = issueToken(env.userId);
    }

    test::TestConnectEnvironment env;
    ManualClock clock;

    gateway::MeetingStreamHub &hub() { return *gateway().findChild<gateway::MeetingStreamHub *>(); }
    QUrl meetingUrl() const
    {
        // Host and port stay those of the fixture's gateway. The path begins with "/quarnasst-",
        // so requiresUserSession holds for this URL.
        QUrl url = baseUrl();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/quarnasst-meeting/meeting"));
        return url;
    }
    WebSocketConnectResult connectNow(const QUrl &url, HeaderList extra = {})
    {
        CoroCapture<WebSocketConnectResult> capture(
            connectVexoWebSocket(env, clock, url, std::move(extra), QStringLiteral("WS_MEETING")));
        EXPECT_TRUE(waitUntil([&] { return capture.done(); }));
        // If the wait ran out there is no value to read, so a default result goes back after the
        // failed expectation. The value is moved out, which is fine as the capture ends here.
        return capture.done() ? std::move(capture.value()) : WebSocketConnectResult{};
    }
};

TEST_F(WebSocketConnectorTest, OpensWithCommonAndCallerHeaders)
{
    // X-User-Id differs from the environment's own header only in case. handshakeHeaders drops it,
    // so the hub sees u-42 and not intruder.
    auto result = connectNow(meetingUrl(), {{QStringLiteral("X-Device-Id"), QStringLiteral("desktop-u-42")},
                                            {QStringLiteral("X-User-Id"), QStringLiteral("intruder")}});
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(hub().acceptedHeaders().size(), 1);
    const auto &headers = hub().acceptedHeaders()[0];
    EXPECT_EQ(headers.value("x-device-id"), QByteArray("desktop-u-42"));
    EXPECT_EQ(headers.value("x-user-id"), QByteArray("u-42"));
    EXPECT_EQ(headers.value("x-platform-type"), QByteArray("5"));
}

TEST_F(WebSocketConnectorTest, CredentialsStayHomeWhenTheSocketIsNotTheGateways)
{
    // Now mayCarryCredentials is false for the gateway's URL, though the environment still holds
    // an id and a token. That is why the refusal is the server's 401 and no missing session is
    // reported.
    env.origin = QUrl(QStringLiteral("https://gateway.example"));
    const auto result = connectNow(meetingUrl());
    // The stand-in refuses a meeting socket without a session: the credentials were not sent.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->httpStatus, 401);
    EXPECT_EQ(env.missingSessionCalls, 0);

    env.origin = baseUrl();
    EXPECT_TRUE(connectNow(meetingUrl()).ok());
}

// A refused status and the kind it must be described as. The typed error is HandshakeRefused in
// each case, so the status alone decides: 401 and 403 give auth, 502 and 503 give service, 404 and
// 499 stay handshake.
struct RefusalCase
{
    int status;
    const char *kind;
};

class WebSocketRefusal : public WebSocketConnectorTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(WebSocketRefusal, CarriesStatusAndKind)
{
    hub().refuseHandshakes(GetParam().status, 1);
    const auto result = connectNow(meetingUrl());
    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, WebSocketConnectError::Kind::HandshakeRefused) << result.error->message.toStdString();
    EXPECT_EQ(result.error->httpStatus, GetParam().status);
    const auto info = describeWebSocketConnectFailure(*result.error);
    EXPECT_EQ(info.kind, QLatin1String(GetParam().kind));
    EXPECT_EQ(info.toLogLine(), QStringLiteral("kind=%1 httpStatus=%2").arg(GetParam().kind).arg(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(Statuses, WebSocketRefusal,
                         ::testing::Values(RefusalCase{401, "auth"}, RefusalCase{403, "auth"}, RefusalCase{404, "handshake"},
                                           RefusalCase{499, "handshake"}, RefusalCase{502, "service"},
                                           RefusalCase{503, "service"}));

TEST_F(WebSocketConnectorTest, MissingSessionFailsWithoutNetwork)
{
    // Without a token handshakeHeaders leaves out x-user-token and hasUserCredentials is false, so
    // the connect ends before the hub counts a handshake. No HTTP status exists then, and the log
    // line holds the kind alone.
    env.userToken.clear();
    const auto result = connectNow(meetingUrl());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message, QStringLiteral("Missing user session"));
    EXPECT_EQ(describeWebSocketConnectFailure(*result.error).toLogLine(), QStringLiteral("kind=auth"));
    EXPECT_EQ(env.missingSessionCalls, 1);
    EXPECT_EQ(hub().handshakeCount(), 0);
}

TEST_F(WebSocketConnectorTest, StalledHandshakeTimesOutAfterThirtySimulatedSeconds)
{
    hub().setStallHandshakes(true);
    CoroCapture<WebSocketConnectResult> capture(
        connectVexoWebSocket(env, clock, meetingUrl(), {}, QStringLiteral("WS_MEETING")));
    // Wait for the handshake to reach the hub before moving the clock; time advanced earlier might
    // pass before the connect is counting it.
    ASSERT_TRUE(waitUntil([&] { return hub().handshakeCount() == 1; }));
    clock.advanceBy(29'999);
    // The predicate never holds, so this only lets the event loop run for a while, giving a
    // timeout that came too early the chance to show. One more millisecond then makes 29,999 into
    // 30,000.
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(capture.done());
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return capture.done(); }));
    ASSERT_TRUE(capture.value().error);
    EXPECT_EQ(capture.value().error->kind, WebSocketConnectError::Kind::Timeout);
    EXPECT_EQ(describeWebSocketConnectFailure(*capture.value().error).toLogLine(), QStringLiteral("kind=network"));
}

TEST_F(WebSocketConnectorTest, ClosedPortIsANetworkFailure)
{
    // Listening briefly yields a port that was free a moment ago, with no fixed number in the
    // test. It must be read before close(), since a server that is not listening reports port 0.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    QUrl url = meetingUrl();
    url.setPort(probe.serverPort());
    probe.close();
    const auto result = connectNow(url);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(describeWebSocketConnectFailure(*result.error).kind, QStringLiteral("network"));
}

// A caller's clock can belong to a page that goes while the proxy refresh waits (the chat page, whose
// voice input is connecting): once the refresh is under way, the connect asks that clock for nothing.
class RetiringClock final : public Clock
{
public:
    [[nodiscard]] qint64 nowMs() const override
    {
        // Adds 1 once retired is set and 0 before, so uses ahead of the refresh are not counted.
        lateUses += retired;
        return inner.nowMs();
    }
    [[nodiscard]] std::unique_ptr<ClockTimer> createTimer() override
    {
        lateUses += retired;
        return inner.createTimer();
    }

    ManualClock inner;
    bool retired = false;
    mutable int lateUses = 0;
};

class SlowProxyEnvironment final : public test::TestConnectEnvironment
{
public:
    QCoro::Task<void> refreshSystemProxy() override
    {
        // Counted before the wait, so a test can tell that the refresh has begun while it is still
        // pending.
        ++refreshes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    }
    int refreshes = 0;
};

TEST_F(WebSocketConnectorTest, ACallersClockIsNotUsedOnceTheProxyRefreshWaits)
{
    SlowProxyEnvironment slow;
    // This environment is separate from the fixture's and starts with the default token, so it
    // needs the issued one for the socket to open.
    slow.userToken = env.userToken;
    RetiringClock pageClock;
    CoroCapture<WebSocketConnectResult> capture(
        connectVexoWebSocket(slow, pageClock, meetingUrl(), {}, QStringLiteral("WS_MEETING")));
    // Both checks run without a turn of the event loop: the connect must already be inside the
    // refresh, so that retired is set before the 30 ms wait can end.
    ASSERT_EQ(slow.refreshes, 1);
    ASSERT_FALSE(capture.done());
    pageClock.retired = true;
    ASSERT_TRUE(waitUntil([&] { return capture.done(); }));
    EXPECT_TRUE(capture.value().ok());
    EXPECT_EQ(pageClock.lateUses, 0);
}

TEST(WebSocketFailureText, ClassifiesByText)
{
    EXPECT_EQ(describeWebSocketConnectFailure(QStringLiteral("HTTP status code: 503")).toLogLine(),
              QStringLiteral("kind=service httpStatus=503"));
    // 99999999999 does not fit a 32-bit int, so no status is logged, yet the text still counts as
    // a handshake failure. The lower case and the missing space after the colon must not matter
    // either.
    EXPECT_EQ(describeWebSocketConnectFailure(QStringLiteral("http status code:99999999999")).toLogLine(),
              QStringLiteral("kind=handshake"));
    EXPECT_EQ(describeWebSocketConnectFailure(QStringLiteral("Connection reset by peer")).kind, QStringLiteral("network"));
    // Only the typed session error is auth; the same words in another error are not.
    EXPECT_EQ(describeWebSocketConnectFailure(QStringLiteral("Missing user session")).kind, QStringLiteral("unknown"));
}

} // namespace
} // namespace vexo
