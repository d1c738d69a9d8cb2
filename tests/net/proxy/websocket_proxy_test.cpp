/*
 * Connects web sockets from a window context to the meeting gateway and checks which route they
 * took. The fixture plays the host that reports proxy settings, and a local proxy records the
 * targets it is asked for. Those targets, the gateway's handshake count and the connection's
 * result together tell a proxied route from a direct one. A window must be opened before
 * connectNow(), which uses its context.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "mock/manual_clock.h"
#include "network/system_proxy_resolver.h"
#include "network/websocket_connector.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/method_channel.h"
#include "services/core/window_core_services.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/proxy/connect_proxy.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>

namespace vexo {
namespace {

using engine::StandardValue;
using engine::ValueList;
using engine::ValueMap;
using test::ConnectProxy;
using test::waitUntil;

// Sets a process environment variable for one test.
class ScopedEnv
{
public:
    // Keeps the pointer and not a copy, so the name must outlive the object, as a string literal
    // does. At the end the variable is removed, not set back to an earlier value.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char *m_name;
};

StandardValue endpointAt(quint16 port)
{
    return ValueMap{{"enabled", true}, {"host", "127.0.0.1"}, {"port", int32_t(port)}, {"kind", "http"}};
}

// A window whose host reports the given system proxy settings, with a signed-in user.
class WebSocketProxyTest : public test::GatewayFixture
{
protected:
    // Puts the host's handler in place before the context exists, so a question asked while the
    // services are being built finds an answer. Settings are captured by value and returned
    // unchanged for each call.
    void openWindow(StandardValue settings)
    {
        m_hostChannel = std::make_unique<engine::MethodChannel>(m_messenger.nativeSide(), SystemProxyBridge::kChannel);
        m_hostChannel->setMethodCallHandler([this, settings](const engine::MethodCall &, engine::MethodResultPtr result) {
            ++getSettingsCalls;
            result->success(settings);
        });
        m_prefs = std::make_shared<PreferenceStore>(m_dir.filePath("prefs.json"));
        GatewaySettings gateways;
        gateways.gateways.fill(baseUrl().toString());
        AppContext::Options options{m_prefs, gateways, 0, {}};
        options.messenger = &m_messenger.appSide();
        m_context = std::make_unique<AppContext>(std::move(options));
        m_context->httpHooks().headers.userId = [] { return QStringLiteral("u-7"); };
        m_context->httpHooks().headers.userToken = [token = issueToken(QStringLiteral("u-7"))] { return token; };
        WindowCoreServices::ensure(*m_context);
        // Comes after the hooks are set, so the refreshed headers can hold the user's id and
        // token.
        m_context->http().refreshHeaderCache();
    }

    // Reports the same port for http and https, with the bypass entries turned into the list type
    // the channel carries.
    void openWindowWithProxy(quint16 port, QStringList bypass = {})
    {
        ValueList hosts;
        for (const QString &host : bypass)
            hosts.push_back(host);
        openWindow(ValueMap{{"http", endpointAt(port)}, {"https", endpointAt(port)}, {"bypassHosts", hosts}});
    }

    // Connects to the meeting path at the gateway's address with the scheme changed to ws. After a
    // wait of up to 10000 without a result it records a failure and returns an empty one, so the
    // caller does not read a value that is not there.
    WebSocketConnectResult connectNow()
    {
        QUrl url = baseUrl();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/quarnasst-meeting/meeting"));
        test::CoroCapture<WebSocketConnectResult> capture(
            connectVexoWebSocket(m_context->webSockets(), clock, url, {}, QStringLiteral("WS_MEETING")));
        EXPECT_TRUE(waitUntil([&] { return capture.done(); }, 10000));
        return capture.done() ? std::move(capture.value()) : WebSocketConnectResult{};
    }

    // The target a CONNECT for the gateway must name.
    [[nodiscard]] QString gatewayTarget() const { return QStringLiteral("127.0.0.1:%1").arg(baseUrl().port()); }
    gateway::MeetingStreamHub &hub() { return *gateway().findChild<gateway::MeetingStreamHub *>(); }

    ManualClock clock;
    int getSettingsCalls = 0;

private:
    QTemporaryDir m_dir;
    engine::EngineMessenger m_messenger;
    std::unique_ptr<engine::MethodChannel> m_hostChannel;
    std::shared_ptr<PreferenceStore> m_prefs;
    // Declared last and so destroyed first, while the messenger, host channel and preferences it
    // was built with still exist.
    std::unique_ptr<AppContext> m_context;
};

TEST_F(WebSocketProxyTest, HandshakeGoesThroughTheSystemProxy)
{
    ConnectProxy proxy(ConnectProxy::Mode::tunnel);
    openWindowWithProxy(proxy.port());
    const auto result = connectNow();
    ASSERT_TRUE(result.ok()) << (result.error ? result.error->message.toStdString() : std::string());
    EXPECT_EQ(proxy.targets(), QStringList{gatewayTarget()});
    ASSERT_EQ(hub().acceptedHeaders().size(), 1);
    // The user header reaches the gateway through the tunnel unchanged.
    EXPECT_EQ(hub().acceptedHeaders()[0].value("x-user-id"), QByteArray("u-7"));
}

TEST_F(WebSocketProxyTest, ProxyRefusingTheConnectionFailsAsNetwork)
{
    ConnectProxy proxy(ConnectProxy::Mode::refuse);
    openWindowWithProxy(proxy.port());
    const auto result = connectNow();
    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(describeWebSocketConnectFailure(*result.error).toLogLine(), QStringLiteral("kind=network"))
        << result.error->message.toStdString();
    // Qt may try the proxy more than once; every attempt asks for the gateway.
    ASSERT_FALSE(proxy.targets().isEmpty());
    // The filter keeps targets that name the gateway, so equal sizes mean no other target was
    // asked for.
    EXPECT_EQ(proxy.targets().filter(gatewayTarget()).size(), proxy.targets().size());
    // A proxy that listens but refuses is not passed over: the connection fails without trying the
    // direct route.
    EXPECT_EQ(hub().handshakeCount(), 0);
}

TEST_F(WebSocketProxyTest, ProxyNotAcceptingTcpIsDroppedAndTheSocketGoesDirect)
{
    // Takes a free port and closes it again, so the reported proxy refuses TCP itself, unlike one
    // that answers 403.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    openWindowWithProxy(port);
    EXPECT_TRUE(connectNow().ok());
    // One call shows that the host was asked and its proxy then dropped, not that the settings
    // were never read.
    EXPECT_EQ(getSettingsCalls, 1);
}

// Pairs a bypass entry with whether it covers the gateway's host, 127.0.0.1.
class WebSocketProxyBypass : public WebSocketProxyTest, public ::testing::WithParamInterface<std::pair<const char *, bool>>
{
};

TEST_P(WebSocketProxyBypass, BypassedHostsConnectDirectly)
{
    const auto [entry, bypassed] = GetParam();
    // A refusing proxy separates the two routes: the socket opens if it went direct and fails if
    // it went through the proxy.
    ConnectProxy proxy(ConnectProxy::Mode::refuse);
    openWindowWithProxy(proxy.port(), {QString::fromLatin1(entry)});
    const auto result = connectNow();
    EXPECT_EQ(result.ok(), bypassed) << entry;
    EXPECT_EQ(proxy.targets().isEmpty(), bypassed) << entry;
}

INSTANTIATE_TEST_SUITE_P(Entries, WebSocketProxyBypass,
                         ::testing::Values(std::pair{"<local>", true}, std::pair{"127.0.0.1", true},
                                           std::pair{"*.0.0.1", true}, std::pair{"*.intra", false},
                                           std::pair{"127.0.0.*", false}));

TEST_F(WebSocketProxyTest, DisabledSystemProxyConnectsDirectly)
{
    // Set before the window opens, so the services already see it when they are built.
    const ScopedEnv disabled("VEXO_DISABLE_SYSTEM_PROXY", "1");
    ConnectProxy proxy(ConnectProxy::Mode::refuse);
    openWindowWithProxy(proxy.port());
    EXPECT_TRUE(connectNow().ok());
    EXPECT_TRUE(proxy.targets().isEmpty());
    // The settings are not fetched and then ignored; the host is not asked at all.
    EXPECT_EQ(getSettingsCalls, 0);
}

TEST_F(WebSocketProxyTest, EnvironmentProxyComesFirstEvenWhenTheSystemProxyIsDisabled)
{
    // The system proxy would let the socket through and the environment's would not, so a failure
    // shows that the environment's was used.
    ConnectProxy system(ConnectProxy::Mode::tunnel);
    ConnectProxy fromEnvironment(ConnectProxy::Mode::refuse);
    // http_proxy applies because a ws URL is looked up as http.
    const ScopedEnv variable("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(fromEnvironment.port()).toLatin1());
    openWindowWithProxy(system.port());
    const auto viaEnvironment = connectNow();
    ASSERT_TRUE(viaEnvironment.error);
    EXPECT_EQ(describeWebSocketConnectFailure(*viaEnvironment.error).kind, QStringLiteral("network"));
    ASSERT_FALSE(fromEnvironment.targets().isEmpty());
    EXPECT_TRUE(system.targets().isEmpty());

    // One connection may make several attempts, so the second is recognised by growth over this
    // count and not by an exact number.
    const qsizetype before = fromEnvironment.targets().size();
    const ScopedEnv disabled("VEXO_DISABLE_SYSTEM_PROXY", "1");
    EXPECT_FALSE(connectNow().ok());
    EXPECT_GT(fromEnvironment.targets().size(), before);
    EXPECT_TRUE(system.targets().isEmpty());
}

} // namespace
} // namespace vexo
