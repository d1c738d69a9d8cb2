/*
 * Builds an app context whose addresses all point at the fixture's server and reads the permission
 * and user location services from its providers. The test stores a location first, confirms that
 * the permission status is unavailable, and then checks that the stored location comes back
 * without a geocoding request.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/core/desktop_permissions.h"
#include "services/core/user_location.h"
#include "tests/net/network/http_test_support.h"

#include <QTemporaryDir>

using namespace vexo;

namespace {

class DesktopServiceProvidersTest : public vexo::test::HttpManagerFixture
{
protected:
    // Gateways and geocoding share the fixture's address, so a stray request would show up in its
    // record instead of leaving the machine.
    std::unique_ptr<AppContext> context()
    {
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        settings.geocodeBaseUrl = baseUrl().toString();
        settings.geocodeKey = QStringLiteral("vexo-test-geocode-key");
        return std::make_unique<AppContext>(AppContext::Options{prefs, settings, 0, {}});
    }

    QTemporaryDir dir;
    // Declared after dir because its initializer takes a path from it.
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
};

} // namespace

TEST_F(DesktopServiceProvidersTest, AnUndecidableLocationPermissionKeepsTheCachedLocationAndAsksNobody)
{
    // Stored before the location service is first read, so the service finds it whenever it loads.
    // The coordinates are text in this form.
    prefs->setString(UserLocationService::kPreferenceKey,
                     QStringLiteral(R"({"province":"p","city":"c","district":"d","longitude":"121.1","latitude":"31.1"})"));
    auto ctx = context();
    auto permissions = ctx->providers().read(desktopPermissionsProvider);
    ASSERT_TRUE(permissions);
    std::optional<DesktopPermissionTccStatus> status;
    permissions->getTccStatus(DesktopPermissionKind::location, [&](DesktopPermissionTccStatus s) { status = s; });
    // The status may arrive through the callback after the call has returned, so the test waits
    // before reading it.
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, DesktopPermissionTccStatus::unavailable) << "no consent entry and no host channel";

    auto users = ctx->providers().read(userLocationServiceProvider);
    ASSERT_TRUE(users);
    EXPECT_EQ(ctx->providers().read(userLocationServiceProvider), users) << "one per window";
    const auto location = run(users->ensureForChatSession());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->district, QStringLiteral("d"));
    // The location alone would not show where it came from; the empty request list shows that the
    // geocoder was not asked.
    EXPECT_TRUE(gateway().requestsTo(QStringLiteral("/v3/geocode/regeo")).isEmpty());
}
