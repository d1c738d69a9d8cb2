/*
 * Checks the choice of a proxy from plain data up to a whole window. The directive tests parse the
 * host's map and turn a URL, the settings and the environment into text such as "PROXY host:port"
 * or "DIRECT". The resolver tests count fetches under a manual clock to check throttling, dropped
 * proxies and a resolver deleted in mid-refresh. The window tests run an app context against the
 * test gateway, once without a host channel and once with a handler that plays the host.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "mock/manual_clock.h"
#include "network/system_proxy_resolver.h"
#include "network/system_proxy_settings.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/method_channel.h"
#include "services/core/window_core_services.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/gateway_envelope.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QPromise>
#include <QTcpServer>
#include <QTemporaryDir>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

using namespace vexo;
using engine::StandardValue;
using engine::ValueList;
using engine::ValueMap;

namespace {

StandardValue endpoint(const StandardValue &port, const char *kind = "http", StandardValue enabled = true,
                       const char *host = " 127.0.0.1 ")
{
    return ValueMap{{"enabled", enabled}, {"host", host}, {"port", port}, {"kind", kind}};
}

SystemProxySettings settingsWith(std::optional<SystemProxyEndpoint> http, std::optional<SystemProxyEndpoint> https,
                                 std::optional<SystemProxyEndpoint> socks, QStringList bypass = {})
{
    return SystemProxySettings{std::move(http), std::move(https), std::move(socks), std::move(bypass)};
}

const SystemProxyEndpoint kLocal{QStringLiteral("127.0.0.1"), 7890, SystemProxyKind::http};

// Lets the system pick a free port and gives it up again. A connection to it is refused as long as
// no other process takes the port.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

TEST(SystemProxyDirective, ReadsTheHostsAnswer)
{
    // A port may be text, and a fraction is cut rather than rounded, so 1080.9 becomes 1080. The
    // kind is read regardless of case. Bypass entries are trimmed, and null or empty ones are left
    // out, so four entries become two.
    const auto settings = SystemProxySettings::fromMap(ValueMap{
        {"http", endpoint(int32_t(8080))},
        {"https", endpoint("8443")},
        {"socks", endpoint(1080.9, "SOCKS")},
        {"bypassHosts", ValueList{" *.intra ", nullptr, "", "<local>"}},
    });
    ASSERT_TRUE(settings.http && settings.https && settings.socks);
    EXPECT_EQ(settings.http->host, "127.0.0.1");
    EXPECT_EQ(settings.https->port, 8443);
    EXPECT_EQ(settings.socks->port, 1080);
    EXPECT_EQ(settings.socks->kind, SystemProxyKind::socks);
    EXPECT_EQ(settings.bypassHosts, (QStringList{"*.intra", "<local>"}));

    // An endpoint needs a real boolean, a port above 0 that is a number to its last character, and
    // a host that is not blank. If one of these is missing there is no endpoint at all, rather
    // than one with defaults.
    EXPECT_FALSE(SystemProxyEndpoint::fromMap(endpoint(int32_t(80), "http", "true")));
    EXPECT_FALSE(SystemProxyEndpoint::fromMap(endpoint(int32_t(0))));
    EXPECT_FALSE(SystemProxyEndpoint::fromMap(endpoint("80x")));
    EXPECT_FALSE(SystemProxyEndpoint::fromMap(endpoint(int32_t(80), "http", true, "  ")));
    // Missing or mistyped parts are no failure: an empty map gives settings without endpoints, and
    // a bypass value that is not a list gives an empty list.
    EXPECT_FALSE(SystemProxySettings::fromMap(ValueMap{}).hasEndpoint());
    EXPECT_TRUE(SystemProxySettings::fromMap(ValueMap{{"bypassHosts", "x"}}).bypassHosts.isEmpty());
}

TEST(SystemProxyDirective, DirectivePerUrlAndBypassTable)
{
    const auto both = settingsWith(kLocal, kLocal, std::nullopt);
    // An https URL takes the https endpoint, while a scheme such as file is left direct even with
    // both endpoints set.
    EXPECT_EQ(both.findProxy(QUrl("https://api.example.com/x")), "PROXY 127.0.0.1:7890");
    EXPECT_EQ(both.findProxy(QUrl("file:///tmp/x")), "DIRECT");

    const SystemProxyEndpoint socks{QStringLiteral("s.example"), 1080, SystemProxyKind::socks};
    // With no endpoint of their own, both plain and secure URLs fall back to the SOCKS one.
    const auto onlySocks = settingsWith(std::nullopt, std::nullopt, socks);
    EXPECT_EQ(onlySocks.findProxy(QUrl("http://a.example")), "SOCKS s.example:1080");
    EXPECT_EQ(onlySocks.findProxy(QUrl("wss://a.example")), "SOCKS s.example:1080");

    const SystemProxyEndpoint secure{QStringLiteral("tls.example"), 443, SystemProxyKind::http};
    // Two different endpoints show the mapping: wss counts as https and ws as http.
    const auto split = settingsWith(kLocal, secure, std::nullopt);
    EXPECT_EQ(split.findProxy(QUrl("wss://a.example/ws")), "PROXY tls.example:443");
    EXPECT_EQ(split.findProxy(QUrl("ws://a.example/ws")), "PROXY 127.0.0.1:7890");

    const auto bypassing = settingsWith(kLocal, std::nullopt, std::nullopt, {"*.intra", "<local>"});
    for (const char *host : {"intra", "a.intra", "10.1.2.3", "localhost", "printer.local", "172.16.0.1"})
        EXPECT_TRUE(bypassing.shouldBypass(QString::fromLatin1(host))) << host;
    for (const char *host : {"xintra", "172.32.0.1", "11.0.0.1", "172.16.0"})
        EXPECT_FALSE(bypassing.shouldBypass(QString::fromLatin1(host))) << host;

    const auto exact = settingsWith(kLocal, std::nullopt, std::nullopt, {"10.*", "Host.Example"});
    EXPECT_FALSE(exact.shouldBypass("localhost")) << "without <local> local names use the proxy";
    // A star at the end is no wildcard, so "10.*" does not match. Plain entries are compared
    // regardless of case.
    EXPECT_FALSE(exact.shouldBypass("10.0.0.1"));
    EXPECT_TRUE(exact.shouldBypass("host.example"));
}

TEST(SystemProxyDirective, EnvironmentComesFirst)
{
    const auto system = std::optional(settingsWith(kLocal, kLocal, std::nullopt));
    const QUrl url("https://api.example.com");
    // With an empty environment the system settings decide.
    EXPECT_EQ(resolveProxyDirective(url, system, {}), "PROXY 127.0.0.1:7890");
    // The variable's name works in lower and upper case, and its value may leave out the scheme,
    // as the next line does.
    EXPECT_EQ(resolveProxyDirective(url, system, {{"https_proxy", "http://env.proxy:3128"}}), "PROXY env.proxy:3128");
    EXPECT_EQ(resolveProxyDirective(url, system, {{"HTTPS_PROXY", "env.proxy:3128"}}), "PROXY env.proxy:3128");
    // A socks5 scheme in the value selects SOCKS even though the variable is http_proxy.
    EXPECT_EQ(resolveProxyDirective(QUrl("http://a.example"), std::nullopt, {{"http_proxy", "socks5://s:9"}}), "SOCKS s:9");
    // no_proxy turns the environment proxy off, then the system settings decide.
    EXPECT_EQ(resolveProxyDirective(url, system, {{"https_proxy", "env:1"}, {"no_proxy", "example.com"}}),
              "PROXY 127.0.0.1:7890");
    // Asked on its own, the environment answers DIRECT for an excluded host. An entry with a
    // leading dot still matches names below it, here api.example.com.
    EXPECT_EQ(environmentProxyDirective(url, {{"https_proxy", "env:1"}, {"no_proxy", ".example.com"}}), "DIRECT");
    // The handshake is an HTTP request, so the proxy is looked up under the matching HTTP scheme.
    EXPECT_EQ(webSocketHandshakeUri(QUrl("wss://h/p")).scheme(), "https");
    EXPECT_EQ(webSocketHandshakeUri(QUrl("ws://h/p")).scheme(), "http");
    EXPECT_EQ(proxyFromDirective("PROXY h:1").type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxyFromDirective("SOCKS h:1").type(), QNetworkProxy::Socks5Proxy);
    EXPECT_EQ(proxyFromDirective("DIRECT").type(), QNetworkProxy::NoProxy);
}

class SystemProxyResolverTest : public ::testing::Test
{
protected:
    // Builds a fetch that reports one port for http and https and counts its calls. It captures
    // the fixture, which must outlive a resolver using it. The coroutine never waits, so its
    // captures are read while the function object still exists.
    SystemProxyResolver::Fetch fetchOf(quint16 port)
    {
        return [this, port]() -> QCoro::Task<std::optional<SystemProxySettings>> {
            ++fetches;
            SystemProxyEndpoint at{QStringLiteral("127.0.0.1"), port, SystemProxyKind::http};
            co_return settingsWith(at, at, std::nullopt);
        };
    }

    ManualClock clock;
    int fetches = 0;
};

TEST_F(SystemProxyResolverTest, ListeningProxyIsUsedAndARefusingOneIsDropped)
{
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    // With no probe function given, the resolver checks the port itself, which is why a real
    // listener is needed. The empty environment keeps the machine's own proxy variables out of the
    // result.
    SystemProxyResolver live(fetchOf(proxy.serverPort()), clock, {}, [] { return ProxyEnvironment{}; });
    QCoro::waitFor(live.refresh(true));
    EXPECT_EQ(live.directiveFor(QUrl("https://api.example.com")), QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.serverPort()));
    // The factory must give network requests the same proxy that the directive names.
    EXPECT_EQ(live.createProxyFactory()->queryProxy(QNetworkProxyQuery(QUrl("wss://api.example.com"))).first().port(),
              proxy.serverPort());

    SystemProxyResolver dead(fetchOf(closedPort()), clock, {}, [] { return ProxyEnvironment{}; });
    QCoro::waitFor(dead.refresh(true));
    // The refresh still counts as installed; it is the settings that are dropped, so URLs go
    // direct instead of failing at a closed port.
    EXPECT_TRUE(dead.overridesInstalled());
    EXPECT_FALSE(dead.settings());
    EXPECT_EQ(dead.directiveFor(QUrl("https://api.example.com")), "DIRECT");
}

TEST_F(SystemProxyResolverTest, AtMostOneRealRefreshASecondSharingTheOneInFlight)
{
    // The probe accepts everything, so nothing has to listen on 7890 and the count depends on the
    // clock alone.
    SystemProxyResolver resolver(fetchOf(7890), clock, [](SystemProxySettings) -> QCoro::Task<bool> { co_return true; },
                                 [] { return ProxyEnvironment{}; });
    QCoro::waitFor(resolver.refresh());
    QCoro::waitFor(resolver.refresh());
    EXPECT_EQ(fetches, 1);
    // An advance of 999 is still inside the quiet period, so the ordinary refresh does not fetch,
    // while the forced one below ignores the period.
    clock.advanceBy(999);
    QCoro::waitFor(resolver.refresh());
    EXPECT_EQ(fetches, 1);
    QCoro::waitFor(resolver.refresh(true));
    EXPECT_EQ(fetches, 2);
    // A full 1000 after the forced fetch, an ordinary refresh asks again.
    clock.advanceBy(1000);
    QCoro::waitFor(resolver.refresh());
    EXPECT_EQ(fetches, 3);
}

// A window closed while the host is still answering: its resolver is gone, so the answer is dropped
// and the proxy is not probed through it.
TEST_F(SystemProxyResolverTest, AResolverClosedWhileTheHostAnswersProbesNothing)
{
    auto answer = std::make_shared<QPromise<std::optional<SystemProxySettings>>>();
    answer->start();
    auto probes = std::make_shared<int>(0);
    // Held by a raw pointer so that the test can delete it at a chosen moment, between the
    // question and the answer.
    auto *resolver = new SystemProxyResolver(
        [future = answer->future()]() -> QCoro::Task<std::optional<SystemProxySettings>> {
            // Copied out of the resolver's function before the wait: the function goes with the resolver.
            QFuture<std::optional<SystemProxySettings>> waiting = future;
            co_return co_await waiting;
        },
        clock,
        [probes](SystemProxySettings) -> QCoro::Task<bool> {
            ++*probes;
            co_return true;
        },
        [] { return ProxyEnvironment{}; });
    // Runs up to the wait for the host's answer and stops there. Deleting the resolver before
    // addResult and finish is what creates the case; in another order the probe could run.
    QCoro::Task<void> refresh = resolver->refresh(true);
    delete resolver;
    answer->addResult(settingsWith(kLocal, kLocal, std::nullopt));
    answer->finish();
    // The task must still come to an end although its resolver is gone; otherwise this wait would
    // not return.
    QCoro::waitFor(std::move(refresh));
    EXPECT_EQ(*probes, 0);
}

TEST_F(SystemProxyResolverTest, DisabledIgnoresTheSystemButNotTheEnvironment)
{
    // The text "true" does not switch the system proxy off; "1" does.
    qputenv("VEXO_DISABLE_SYSTEM_PROXY", "true");
    EXPECT_FALSE(isSystemProxyDisabled());
    qputenv("VEXO_DISABLE_SYSTEM_PROXY", "1");
    ASSERT_TRUE(isSystemProxyDisabled());
    SystemProxyResolver resolver(fetchOf(7890), clock, [](SystemProxySettings) -> QCoro::Task<bool> { co_return true; },
                                 [] { return ProxyEnvironment{{"http_proxy", "env:8"}}; });
    QCoro::waitFor(resolver.refresh(true));
    // Even a forced refresh does not ask the host while the system proxy is disabled.
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(resolver.overridesInstalled());
    // http_proxy covers plain http only, so the https URL below has no proxy left and goes direct.
    EXPECT_EQ(resolver.directiveFor(QUrl("http://a.example")), "PROXY env:8");
    EXPECT_EQ(resolver.directiveFor(QUrl("https://a.example")), "DIRECT");
    // The variable belongs to the process, so later tests would see it if it stayed set.
    qunsetenv("VEXO_DISABLE_SYSTEM_PROXY");
}

class WindowProxyTest : public vexo::test::GatewayFixture
{
};

TEST_F(WindowProxyTest, WithoutAHostChannelRequestsGoDirectThroughTheWindowsFactory)
{
    gateway().addRoute(gateway::GatewayServer::Method::Get, QStringLiteral("/quarnasst-account/tokens"),
                       [](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                           gateway::writeOk(responder, QJsonObject{});
                       });
    QTemporaryDir dir;
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    GatewaySettings settings;
    settings.gateways.fill(baseUrl().toString());
    // The options carry no messenger, so there is no host to ask for settings, and the refresh
    // below has to finish all the same.
    AppContext context({prefs, settings, 0, {}});
    auto &services = WindowCoreServices::ensure(context);
    QCoro::waitFor(services.systemProxy().refresh(true));
    context.http().init();
    ASSERT_NE(context.http().networkManager(), nullptr);
    // Requests take their proxy from this factory, so its presence is checked before the request
    // is sent.
    ASSERT_NE(context.http().networkManager()->proxyFactory(), nullptr);
    const auto result = QCoro::waitFor(context.http().get(QStringLiteral("/quarnasst-account/tokens")));
    EXPECT_TRUE(result.ok());
}

// The window asks the host for its proxy as its start-up begins, before its services exist.
TEST_F(WindowProxyTest, TheFirstRefreshTakesTheAnswerAskedAhead)
{
    // Joins two sides in one process: the handler below answers on the native side as the host,
    // and the context asks from the app side. Declared before the context, which is given a
    // pointer to one side and must not outlive it.
    engine::EngineMessenger messenger;
    int asked = 0;
    engine::MethodChannel host(messenger.nativeSide(), SystemProxyBridge::kChannel);
    host.setMethodCallHandler([&asked](const engine::MethodCall &, engine::MethodResultPtr result) {
        ++asked;
        // Each answer carries its own number, so the settings show which question they came from:
        // "*.intra.1" is the first.
        result->success(ValueMap{{"bypassHosts", ValueList{QStringLiteral("*.intra.%1").arg(asked)}}});
    });
    QTemporaryDir dir;
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    GatewaySettings gateways;
    gateways.gateways.fill(baseUrl().toString());
    AppContext::Options options{prefs, gateways, 0, {}};
    options.messenger = &messenger.appSide();
    AppContext context(std::move(options));

    WindowCoreServices::askSystemProxyAhead(context);
    WindowCoreServices::askSystemProxyAhead(context); // one question, however often asked ahead
    // Waits for the question to reach the handler, so the count of 1 is known to come from asking
    // ahead and not from the refresh.
    ASSERT_TRUE(vexo::test::waitUntil([&] { return asked == 1; }));
    auto &proxy = WindowCoreServices::ensure(context).systemProxy();
    QCoro::waitFor(proxy.refresh(true));
    // Even a forced refresh uses the waiting answer instead of asking a second time.
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(proxy.settings());
    EXPECT_EQ(proxy.settings()->bypassHosts, QStringList{"*.intra.1"});

    // Later refreshes ask afresh, and once the services exist nothing more is asked ahead.
    WindowCoreServices::askSystemProxyAhead(context);
    // The early answer is used up, so this refresh puts the second question and takes its answer.
    QCoro::waitFor(proxy.refresh(true));
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(proxy.settings());
    EXPECT_EQ(proxy.settings()->bypassHosts, QStringList{"*.intra.2"});
}
