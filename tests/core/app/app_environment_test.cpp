/*
 * Checks how the app settles on an environment and which addresses follow from it. One group runs
 * an AppConstant over a temporary preference file: while the unlock object is locked everything is
 * forced to pro, and once it is unlocked the stored name picks the gateway, share host and origin.
 * Another group writes small JSON files and loads them with and without overrides, to pin down
 * which URLs are trimmed, refused or replaced. The rest covers the lookups for nickname, market
 * and environment name. Order matters inside a test, since a name loaded while locked stays pro
 * after a later unlock.
 */
#include "app/app_constant.h"
#include "app/app_market.h"
#include "app/vexo_dev_tools_unlock.h"
#include "common/preference_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Each environment has its own host, so an address in a check shows which one was picked. The
// lists are filled by position: pro, canal, pre, dev. The front-ends carry a path so that the host
// and origin checks can show it being dropped.
GatewaySettings fourGateways()
{
    GatewaySettings settings;
    settings.gateways = {"https://pro.gw", "https://canal.gw", "https://pre.gw", "https://dev.gw"};
    settings.frontends = {"https://pro.web/app", "https://canal.web/app", "https://pre.web/app", "https://dev.web/app"};
    return settings;
}

} // namespace

class AppConstantTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
        constants = std::make_unique<AppConstant>(prefs, fourGateways(), unlock);
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs;
    // The tests unlock this after AppConstant was built and expect it to notice, so it is declared
    // first and outlives it.
    VexoDevToolsUnlock unlock;
    std::unique_ptr<AppConstant> constants;
};

TEST_F(AppConstantTest, DevUntilLoaded)
{
    EXPECT_EQ(constants->currentEnvName(), QStringLiteral("dev"));
}

TEST_F(AppConstantTest, LockedStartForcesProWhateverWasStored)
{
    // Both keys start as canal and both must end as pro, so the load rewrites what was stored as
    // well as ignoring it.
    prefs->setString("vexo.desktop.env", "canal");
    prefs->setString("auth_environment", "canal");
    ASSERT_TRUE(constants->loadPersistedEnv());
    EXPECT_EQ(constants->currentEnvName(), QStringLiteral("pro"));
    EXPECT_EQ(prefs->getString("vexo.desktop.env"), QStringLiteral("pro"));
    EXPECT_EQ(prefs->getString("auth_environment"), QStringLiteral("pro"));
    EXPECT_EQ(constants->getBaseUrl(), QStringLiteral("https://pro.gw"));
    EXPECT_TRUE(constants->locksGatewayToPro());
    EXPECT_FALSE(constants->allowEnvironmentSwitch());
}

TEST_F(AppConstantTest, UnlockedFallsBackToTheOlderKey)
{
    unlock.unlock();
    // Only the second key is set, so the name can come from nowhere else.
    prefs->setString("auth_environment", "pre");
    ASSERT_TRUE(constants->loadPersistedEnv());
    EXPECT_EQ(constants->currentEnvName(), QStringLiteral("pre"));
    EXPECT_EQ(constants->getBaseUrl(), QStringLiteral("https://pre.gw"));
}

TEST_F(AppConstantTest, UnlockedWithNothingStoredIsDev)
{
    unlock.unlock();
    ASSERT_TRUE(constants->loadPersistedEnv());
    EXPECT_EQ(constants->currentEnvName(), QStringLiteral("dev"));
}

TEST_F(AppConstantTest, UnknownNameUsesTheDevelopmentGatewayAndHost)
{
    unlock.unlock();
    // An unknown name is accepted and stored as it is, and only the address lookups fall back to
    // dev. The older key is not written for such a name.
    ASSERT_TRUE(constants->persistEnv("staging"));
    EXPECT_EQ(constants->getBaseUrl(), QStringLiteral("https://dev.gw"));
    EXPECT_EQ(constants->getFrontendShareHost(), QStringLiteral("dev.web"));
    EXPECT_EQ(prefs->getString("vexo.desktop.env"), QStringLiteral("staging"));
    EXPECT_FALSE(prefs->contains("auth_environment"));
}

TEST_F(AppConstantTest, PersistWhileLockedStoresPro)
{
    // The call succeeds although dev was not taken, so its result does not tell which name was
    // stored.
    ASSERT_TRUE(constants->persistEnv("dev"));
    EXPECT_EQ(prefs->getString("vexo.desktop.env"), QStringLiteral("pro"));
    EXPECT_EQ(prefs->getString("auth_environment"), QStringLiteral("pro"));
    EXPECT_EQ(constants->getFrontendShareHost(), QStringLiteral("pro.web"));
}

// The agreement links need the front-end's scheme and port too (a local stand-in has both).
TEST_F(AppConstantTest, FrontEndOriginFollowsTheSameEnvironmentAsTheHost)
{
    // Nothing has been loaded yet, when the current name is still dev, but the lock alone already
    // makes the address pro.
    EXPECT_EQ(constants->getFrontendShareOrigin(), QStringLiteral("https://pro.web"));
    unlock.unlock();
    ASSERT_TRUE(constants->persistEnv("canal"));
    EXPECT_EQ(constants->getFrontendShareOrigin(), QStringLiteral("https://canal.web"));
    // Shares the preferences that now hold canal, but has no addresses: the origin is empty, not a
    // default.
    AppConstant bare(prefs, GatewaySettings{}, unlock);
    EXPECT_TRUE(bare.getFrontendShareOrigin().isEmpty());
}

TEST_F(AppConstantTest, UnlockDoesNotChangeTheCurrentName)
{
    ASSERT_TRUE(constants->loadPersistedEnv());
    QSignalSpy spy(&unlock, &VexoDevToolsUnlock::changed);
    unlock.unlock();
    // The second call changes nothing, so the signal count stays at one.
    unlock.unlock();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(constants->currentEnvName(), QStringLiteral("pro"));
    EXPECT_TRUE(constants->allowEnvironmentSwitch());
}

TEST(DisplayNickname, Fallbacks)
{
    // A nickname of blanks counts as none. The second argument is tried next, and the fixed name
    // comes last.
    EXPECT_EQ(AppConstant::resolveDisplayNickname(QStringLiteral("  "), std::nullopt), QStringLiteral("Vexo_User"));
    EXPECT_EQ(AppConstant::resolveDisplayNickname(std::nullopt, QStringLiteral(" 138 ")), QStringLiteral("138"));
    EXPECT_EQ(AppConstant::resolveDisplayNickname(QStringLiteral(" Ann "), QStringLiteral("x")), QStringLiteral("Ann"));
}

TEST(AppMarket, ResolvesFromTheBuildConstant)
{
    EXPECT_EQ(resolveAppMarket(QStringLiteral("  Overseas ")), AppMarket::overseas);
    // Only the overseas name, trimmed and in any case, leaves cn. Similar words are not aliases.
    EXPECT_EQ(resolveAppMarket(QStringLiteral("intl")), AppMarket::cn);
    EXPECT_EQ(resolveAppMarket(QStringLiteral("domestic")), AppMarket::cn);
    EXPECT_EQ(resolveAppMarket(), AppMarket::cn);
}

TEST(AppEnvironmentNames, LookupOrder)
{
    EXPECT_EQ(appEnvironmentOrDev("canal"), AppEnvironment::canal);
    // Unlike the market, environment names are case-sensitive, so "PRO" is unknown and becomes
    // dev. appEnvironmentFromName() reports an unknown name as empty and leaves the fallback to
    // its caller.
    EXPECT_EQ(appEnvironmentOrDev("PRO"), AppEnvironment::dev);
    EXPECT_FALSE(appEnvironmentFromName("staging"));
}

class GatewaySettingsFile : public ::testing::Test
{
protected:
    // The path is the same each time, so a second call in a test replaces the first file. The file
    // is closed on return, which puts the text on disk before it is loaded.
    QString write(const QByteArray &json)
    {
        const QString path = dir.filePath("gateways.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(GatewaySettingsFile, ReadsAllFourAndTheFrontEnds)
{
    const auto settings = GatewaySettings::load(
        write(R"({"gateways":{"pro":"https://a.example/","canal":"https://b.example","pre":"http://c.example:81","dev":"https://d.example"},
                 "frontends":{"pro":"https://web.example/share?x=1"}})"),
        std::nullopt);
    // A trailing slash is cut and an explicit port is kept. A front-end also loses its query but
    // keeps its path, and an environment without one stays empty instead of borrowing pro's.
    EXPECT_EQ(settings.gateway(AppEnvironment::pro), QStringLiteral("https://a.example"));
    EXPECT_EQ(settings.gateway(AppEnvironment::pre), QStringLiteral("http://c.example:81"));
    EXPECT_EQ(settings.frontend(AppEnvironment::pro), QStringLiteral("https://web.example/share"));
    EXPECT_EQ(settings.shareHost(AppEnvironment::pro), QStringLiteral("web.example"));
    EXPECT_TRUE(settings.shareHost(AppEnvironment::dev).isEmpty());
}

TEST_F(GatewaySettingsFile, TheGeocoderAndSupportAddressAreSettingsAndTheOverrideLeavesThemAlone)
{
    const auto settings = GatewaySettings::load(
        write(R"({"geocode":{"baseUrl":"https://geo.example/","key":" k1 "},"support":{"email":" help@deploy.example "}})"),
        QStringLiteral("http://127.0.0.1:5000"));
    EXPECT_EQ(settings.geocodeBaseUrl, QStringLiteral("https://geo.example"));
    EXPECT_EQ(settings.geocodeKey, QStringLiteral("k1"));
    EXPECT_EQ(settings.supportEmail, QStringLiteral("help@deploy.example"));
    // A file URL is refused as a geocoder address, and sections that are absent give empty values.
    const auto none = GatewaySettings::load(write(R"({"geocode":{"baseUrl":"file:///etc"}})"), std::nullopt);
    EXPECT_TRUE(none.geocodeBaseUrl.isEmpty());
    EXPECT_TRUE(none.geocodeKey.isEmpty());
    EXPECT_TRUE(none.supportEmail.isEmpty());
}

TEST_F(GatewaySettingsFile, OverrideReplacesAllFour)
{
    // The file names only pro, yet the override fills all four.
    const auto settings =
        GatewaySettings::load(write(R"({"gateways":{"pro":"https://a.example"}})"), QStringLiteral("http://127.0.0.1:5000/"));
    for (AppEnvironment environment : kAppEnvironments)
        EXPECT_EQ(settings.gateway(environment), QStringLiteral("http://127.0.0.1:5000"));
}

TEST_F(GatewaySettingsFile, FrontEndOverrideReplacesAllFourAndKeepsItsPort)
{
    const auto settings = GatewaySettings::load(write(R"({"frontends":{"pro":"https://web.example"}})"),
                                                std::nullopt, QStringLiteral(" http://127.0.0.1:5000/ "));
    for (AppEnvironment environment : kAppEnvironments) {
        EXPECT_EQ(settings.shareHost(environment), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(settings.shareOrigin(environment), QStringLiteral("http://127.0.0.1:5000"));
        EXPECT_TRUE(settings.gateway(environment).isEmpty()) << "the front-end is not a gateway";
    }
    // The unusable override is dropped and the file's value stands. Its origin keeps scheme, host
    // and port 8443 but not the user info, path, query or fragment, and dev stays empty because no
    // override was spread over it.
    const auto refused = GatewaySettings::load(write(R"({"frontends":{"pro":"https://user:pw@web.example:8443/a?b#c"}})"),
                                               std::nullopt, QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(refused.shareOrigin(AppEnvironment::pro), QStringLiteral("https://web.example:8443"));
    EXPECT_TRUE(refused.shareOrigin(AppEnvironment::dev).isEmpty());
}

TEST_F(GatewaySettingsFile, UnusableUrlsAreIgnored)
{
    // A gateway may end in a slash but not carry a path, so canal is refused along with the two
    // wrong schemes, and the bad override fills nothing in. The raw string needs its own delimiter
    // because the text contains a closing bracket followed by a quote.
    const auto settings = GatewaySettings::load(
        write(R"j({"gateways":{"pro":"ftp://a.example","canal":"https://b.example/path","pre":"javascript:alert(1)"}})j"),
        QStringLiteral("not a url"));
    for (AppEnvironment environment : kAppEnvironments)
        EXPECT_TRUE(settings.gateway(environment).isEmpty());
}

TEST_F(GatewaySettingsFile, MissingOrBrokenFileGivesNoGateways)
{
    // Neither case is an error for the caller: load() still returns settings, with the gateway
    // empty.
    EXPECT_TRUE(GatewaySettings::load(dir.filePath("absent.json"), std::nullopt).gateway(AppEnvironment::pro).isEmpty());
    EXPECT_TRUE(GatewaySettings::load(write("{broken"), std::nullopt).gateway(AppEnvironment::pro).isEmpty());
}
