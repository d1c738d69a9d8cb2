/*
 * Reads the settings clients out of an AppContext's providers and checks that their requests leave
 * with the signed-in user's headers and the stored language. Each test builds a context on the
 * fixture's gateway, installs the user hooks and only then reads a provider. The preference store
 * is shared between the fixture and the context, so a test can look directly at what the service
 * wrote.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/core/accept_language.h"
#include "services/settings/settings_extras_repository.h"
#include "services/settings/settings_service.h"
#include "tests/net/network/http_test_support.h"

#include <QTemporaryDir>

namespace vexo::test {
namespace {

class SettingsProvidersTest : public HttpManagerFixture
{
protected:
    std::unique_ptr<AppContext> context()
    {
        GatewaySettings settings;
        // Each gateway slot gets the same address, so whichever one a client uses, its request
        // lands on the test gateway.
        settings.gateways.fill(baseUrl().toString());
        return std::make_unique<AppContext>(AppContext::Options{prefs, settings, 0, {}});
    }

    QTemporaryDir dir;
    // Declared after dir because its initializer asks dir for a path, and members are built in
    // declaration order.
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
};

// The window's clients talk to its own gateway with its signed-in user's headers.
TEST_F(SettingsProvidersTest, TheWindowsSettingsClientsReachItsGatewayAsItsUser)
{
    auto ctx = context();
    // The hooks read the fixture's members when they are called, so the id and token assigned
    // below are the ones they return.
    ctx->httpHooks().headers.userId = [this] { return userId; };
    ctx->httpHooks().headers.userToken = [this] { return userToken; };
    userId = QStringLiteral("30017");
    userToken = issueToken(userId);
    ctx->http().refreshHeaderCache();
    ctx->providers().read(authStateProvider)->setState(AuthState{AuthStatus::signedIn, userId, std::nullopt, false});

    const std::shared_ptr<SettingsService> service = ctx->providers().read(settingsServiceProvider);
    ASSERT_TRUE(service);
    // A second read must give the same object, not another service.
    EXPECT_EQ(ctx->providers().read(settingsServiceProvider), service);
    const std::optional<QJsonObject> profile = run(service->fetchProfile());
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->contains("nickname"));

    const std::shared_ptr<SettingsExtrasRepository> extras = ctx->providers().read(settingsExtrasRepositoryProvider);
    ASSERT_TRUE(extras);
    EXPECT_EQ(ctx->providers().read(settingsExtrasRepositoryProvider), extras);
    EXPECT_EQ(run(extras->fetchSupportEmail()), QStringLiteral("support@vexo.example"));
    EXPECT_EQ(gateway().requestsTo(SettingsExtrasRepository::kSupportConfigPath).last().value("x-user-id"), "30017");
}

// A language choice is stored, or removed for "system", and the window's next requests carry it.
TEST_F(SettingsProvidersTest, ALanguageChoiceIsStoredAndTravelsInTheNextRequests)
{
    auto ctx = context();
    ctx->httpHooks().headers.userId = [this] { return userId; };
    ctx->httpHooks().headers.userToken = [this] { return userToken; };
    userId = QStringLiteral("30017");
    userToken = issueToken(userId);
    const std::shared_ptr<SettingsService> service = ctx->providers().read(settingsServiceProvider);
    ASSERT_TRUE(service);

    // The spaces are trimmed: " en-US " is stored as "en-US", and the same text is the header
    // value of the next request.
    ASSERT_TRUE(run(service->updatePreferredLanguage(" en-US ")));
    EXPECT_EQ(prefs->getString(AcceptLanguage::kPrefKey), std::optional<QString>("en-US"));
    ASSERT_TRUE(run(service->fetchProfile()));
    EXPECT_EQ(gateway().requestsTo(SettingsService::kProfilePath).last().value("accept-language"), "en-US");

    // "system" erases the key, so the lookup gives no value instead of the word itself.
    ASSERT_TRUE(run(service->updatePreferredLanguage("system")));
    EXPECT_FALSE(prefs->getString(AcceptLanguage::kPrefKey));

    // Without its window the service cannot apply a choice.
    EXPECT_FALSE(run(SettingsService(http()).updatePreferredLanguage("en-US")));
}

} // namespace
} // namespace vexo::test
