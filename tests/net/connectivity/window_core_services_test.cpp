/*
 * Checks how WindowCoreServices ties an AppContext's HTTP client to language, time zone and
 * connectivity, using real requests to an in-process gateway. The fixture's tests send a request
 * and then read the headers the gateway recorded. The last test owns its server instead, so that
 * it can destroy it and start another on the same port. Time is real here, so status changes are
 * awaited with a limit.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "services/core/accept_language.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/timezone_service.h"
#include "services/core/window_core_services.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/gateway_envelope.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

using namespace vexo;

class WindowCoreServicesTest : public vexo::test::GatewayFixture
{
protected:
    std::unique_ptr<AppContext> makeContext()
    {
        GatewaySettings settings;
        // Every gateway entry points at the fixture's server, so whichever one the client picks,
        // the request stays local.
        settings.gateways.fill(baseUrl().toString());
        return std::make_unique<AppContext>(AppContext::Options{prefs, settings, 0, {}});
    }

    // Declared before the store, whose file path comes from it, and so removed only after the
    // fixture has let go of the store.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
};

TEST_F(WindowCoreServicesTest, RequestsCarryTheStoredLanguageAndTheZoneAndReportReachability)
{
    gateway().addRoute(gateway::GatewayServer::Method::Get, QStringLiteral("/quarnasst-account/tokens"),
                       [](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                           gateway::writeOk(responder, QJsonObject{});
                       });
    prefs->setString(AcceptLanguage::kPrefKey, "zh_Hant_TW");
    auto context = makeContext();
    auto &services = WindowCoreServices::ensure(*context);
    // Asking again for the same context must return the existing services, not a second set with
    // its own monitor.
    EXPECT_EQ(&WindowCoreServices::ensure(*context), &services);
    services.timezone().init();
    // Comes after the preference is stored and the time zone initialised, so the cached headers
    // are rebuilt with both values in place.
    context->http().refreshHeaderCache();

    ASSERT_TRUE(vexo::test::waitUntil([&] { return services.connectivity().status() == NetworkConnectivityStatus::online; }));
    const auto result = QCoro::waitFor(context->http().get(QStringLiteral("/quarnasst-account/tokens")));
    ASSERT_TRUE(result.ok());
    const auto seen = gateway().requestsTo(QStringLiteral("/quarnasst-account/tokens"));
    ASSERT_EQ(seen.size(), 1);
    // The stored zh_Hant_TW goes out as zh-TW: the script part is dropped and a hyphen joins
    // language and region.
    EXPECT_EQ(QString::fromUtf8(seen[0].value("accept-language")), "zh-TW");
    EXPECT_EQ(QString::fromUtf8(seen[0].value("x-user-timezone")), services.timezone().current());
    EXPECT_FALSE(services.timezone().current().isEmpty());
}

TEST_F(WindowCoreServicesTest, RequestsCarryTheProductVersion)
{
    gateway().addRoute(gateway::GatewayServer::Method::Get, QStringLiteral("/quarnasst-account/tokens"),
                       [](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                           gateway::writeOk(responder, QJsonObject{});
                       });
    // No WindowCoreServices are created in this test, so the version header must come from the
    // context's own client.
    auto context = makeContext();
    context->http().refreshHeaderCache();
    const auto result = QCoro::waitFor(context->http().get(QStringLiteral("/quarnasst-account/tokens")));
    ASSERT_TRUE(result.ok());
    const auto seen = gateway().requestsTo(QStringLiteral("/quarnasst-account/tokens"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(QString::fromUtf8(seen[0].value("x-client-ver")), QStringLiteral("1.3.0+9"));
}

// The window's monitor against a stand-in that is stopped and started again on the same port.
TEST(WindowConnectivity, TheOfflineStateFollowsTheGatewayGoingAwayAndComingBack)
{
    auto server = std::make_unique<gateway::GatewayServer>();
    ASSERT_TRUE(server->listenLocal());
    // Remembered before the server is destroyed, because the context keeps the address it was
    // given and the replacement must listen there.
    const quint16 port = server->port();
    QTemporaryDir dir;
    GatewaySettings settings;
    settings.gateways.fill(server->baseUrl().toString());
    AppContext context(AppContext::Options{std::make_shared<PreferenceStore>(dir.filePath("prefs.json")), settings, 0, {}});
    auto &services = WindowCoreServices::ensure(context);
    const auto status = [&] { return services.connectivity().status(); };
    ASSERT_TRUE(vexo::test::waitUntil([&] { return status() == NetworkConnectivityStatus::online; }));

    server.reset();
    // The next request finds nobody: the monitor notices within seconds, not at the next network change.
    const auto failed = QCoro::waitFor(context.http().get(QStringLiteral("/quarnasst-account/tokens")));
    ASSERT_TRUE(failed.error);
    // Five seconds is the most the failed request may take to show up as offline.
    EXPECT_TRUE(vexo::test::waitUntil([&] { return status() == NetworkConnectivityStatus::offline; }, 5000));

    server = std::make_unique<gateway::GatewayServer>();
    ASSERT_TRUE(server->listenLocal(port));
    // Nothing sends a request now, so recovery depends on the periodic recheck. The limit is one
    // recheck period plus 3000 ms for the probe itself, 8000 ms with the five-second period.
    EXPECT_TRUE(vexo::test::waitUntil([&] { return status() == NetworkConnectivityStatus::online; },
                                      int(ConnectivityMonitor::kOfflineRecheckMs) + 3000));
}
