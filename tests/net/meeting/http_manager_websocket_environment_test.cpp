/*
 * Opens WebSockets through the HTTP manager's environment and checks which identity headers leave
 * the process. Tests either call connectMeeting(), which dials the gateway and returns the connect
 * result, or dial a bare TCP server that records the raw handshake. The environment's callback
 * appends to the missing list when a session is needed but absent, so that list tells a local
 * refusal from a network failure.
 */
#include "mock/manual_clock.h"
#include "network/http_manager_websocket_environment.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

namespace vexo {
namespace {

using test::CoroCapture;
using test::waitUntil;

class HttpManagerWebSocketEnvironmentTest : public test::HttpManagerFixture
{
protected:
    ManualClock clock;
    QStringList missing;

    WebSocketConnectResult connectMeeting()
    {
        // Declared before the capture, so the environment is still alive while the coroutine runs
        // inside the wait and when the capture is destroyed.
        HttpManagerWebSocketEnvironment env(http(), [this](const QString &path) { missing.append(path); });
        QUrl url = baseUrl();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/quarnasst-meeting/meeting"));
        // The caller's X-User-Id is deliberately wrong; the accepted handshake must still carry
        // the signed-in user's id, while the caller's X-Device-Id gets through.
        CoroCapture<WebSocketConnectResult> capture(connectVexoWebSocket(
            env, clock, url, {{QStringLiteral("X-Device-Id"), QStringLiteral("desktop-u1")}, {QStringLiteral("X-User-Id"), QStringLiteral("spoof")}},
            QStringLiteral("WS_MEETING")));
        EXPECT_TRUE(waitUntil([&] { return capture.done(); }));
        // After a timeout the capture holds no value, so an empty result is returned instead of
        // reading an empty optional.
        return capture.done() ? std::move(capture.value()) : WebSocketConnectResult{};
    }
    gateway::MeetingStreamHub &hub() { return *gateway().findChild<gateway::MeetingStreamHub *>(); }
};

TEST_F(HttpManagerWebSocketEnvironmentTest, HandshakeCarriesTheCommonHeadersBuiltWhileTheCacheIsEmpty)
{
    signIn(QStringLiteral("u1"));
    const auto result = connectMeeting();
    ASSERT_TRUE(result.ok()) << (result.error ? result.error->message.toStdString() : "");
    const auto &headers = hub().acceptedHeaders().value(0);
    EXPECT_EQ(headers.value("x-user-id"), QByteArray("u1"));
    EXPECT_EQ(headers.value("x-platform-type"), QByteArray("5"));
    EXPECT_EQ(headers.value("x-device-id"), QByteArray("desktop-u1"));
}

TEST_F(HttpManagerWebSocketEnvironmentTest, SignedOutMeetingSocketIsRefusedLocally)
{
    const auto result = connectMeeting();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, WebSocketConnectError::Kind::MissingUserSession);
    EXPECT_EQ(missing, QStringList{QStringLiteral("/quarnasst-meeting/meeting")});
    // No handshake reached the gateway, so the refusal was made before any connection was
    // accepted.
    EXPECT_EQ(hub().handshakeCount(), 0);
}

TEST_F(HttpManagerWebSocketEnvironmentTest, AHandshakeToAnotherOriginCarriesNoCredentials)
{
    signIn(QStringLiteral("u1"));
    // Another origin that only records the handshake it receives.
    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost));
    QByteArray handshake;
    QObject::connect(&elsewhere, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = elsewhere.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            handshake += socket->readAll();
            // The handshake can arrive in several pieces, so bytes are collected up to the blank
            // line that ends the headers. Closing without a reply makes the connect attempt
            // finish, which ends the wait below.
            if (handshake.contains("\r\n\r\n"))
                socket->close();
        });
    });
    HttpManagerWebSocketEnvironment env(http(), [this](const QString &path) { missing.append(path); });
    // The port differs from the gateway's, which makes this a different origin even though the
    // path is the same.
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting").arg(elsewhere.serverPort()));
    CoroCapture<WebSocketConnectResult> capture(connectVexoWebSocket(env, clock, url, {}, QStringLiteral("WS_MEETING")));
    ASSERT_TRUE(waitUntil([&] { return capture.done(); }));
    // Header names are case-insensitive, so everything is lowered before searching.
    const QByteArray head = handshake.toLower();
    // This must hold first: it proves that a handshake was recorded, without which the two absence
    // checks below would pass on empty bytes.
    ASSERT_TRUE(head.contains("x-platform-type: 5")) << handshake.toStdString();
    EXPECT_FALSE(head.contains("x-user-id"));
    EXPECT_FALSE(head.contains("x-user-token"));
    EXPECT_TRUE(missing.isEmpty()) << "the user still has a session";
}

} // namespace
} // namespace vexo
