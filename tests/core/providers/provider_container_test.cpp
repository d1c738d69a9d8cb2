/*
 * Checks how a provider container builds, caches, overrides and drops values, and how app contexts
 * sharing one preference store stay apart. A provider is a constant key with a default factory;
 * read runs it on first use and then returns the same shared object until an override or, for
 * session scope, a new session identity replaces it. The counting factories share g_built, so an
 * id tells which build produced an object. Later tests drive the session identity through the auth
 * state and check how user ids are derived and stored.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "providers/app_providers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

struct Counter
{
    int id;
};

// Incremented before use, so the first build gets id 1. It outlives the single test, which is why
// the fixture resets it.
int g_built = 0;

const Provider<Counter> appCounter{QStringLiteral("appCounter"),
                                   [](ProviderContainer &) { return std::make_shared<Counter>(Counter{++g_built}); }};
const Provider<Counter> sessionCounter{QStringLiteral("sessionCounter"),
                                       [](ProviderContainer &) { return std::make_shared<Counter>(Counter{++g_built}); },
                                       ProviderScope::session};
// Leaves g_built alone and derives its id from appCounter instead: 1 gives 100 and 7 gives 700.
// The trailing list names the same provider that the factory reads.
const Provider<Counter> dependent{QStringLiteral("dependent"),
                                  [](ProviderContainer &c) {
                                      return std::make_shared<Counter>(Counter{c.read(appCounter)->id * 100});
                                  },
                                  ProviderScope::app,
                                  {&appCounter}};

} // namespace

class ProviderContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { g_built = 0; }
    // The test framework creates a new fixture object for each test, so no cached value or
    // override carries over.
    ProviderContainer container;
};

TEST_F(ProviderContainerTest, BuildsLazilyOnce)
{
    EXPECT_FALSE(container.exists(appCounter));
    EXPECT_EQ(container.read(appCounter)->id, 1);
    EXPECT_EQ(container.read(appCounter)->id, 1);
    EXPECT_EQ(g_built, 1);
}

TEST_F(ProviderContainerTest, MissingOverridesFailWithTheFixedMessage)
{
    QString error;
    // With no override in place the read returns null and puts the reason in the out parameter
    // instead of throwing.
    EXPECT_EQ(container.read(authServiceProvider, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Override in ProviderScope"));
    // Cleared so that the second check can't pass on the message left by the first read.
    error.clear();
    EXPECT_EQ(container.read(appearanceControllerProvider, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Override in ProviderScope"));
}

TEST_F(ProviderContainerTest, OverridesWinAndRebuildDependants)
{
    EXPECT_EQ(container.read(dependent)->id, 100);
    // dependent is already cached at 100 by now, so reading 700 afterwards shows that the override
    // also discards values built from the old one.
    container.overrideWith(appCounter, std::make_shared<Counter>(Counter{7}));
    EXPECT_EQ(container.read(dependent)->id, 700);
    container.invalidate(appCounter); // fixed values survive invalidation
    EXPECT_EQ(container.read(appCounter)->id, 7);
}

TEST_F(ProviderContainerTest, FactoryOverrideReplacesTheDefault)
{
    container.overrideFactory(appCounter, [](ProviderContainer &) { return std::make_shared<Counter>(Counter{42}); });
    EXPECT_EQ(container.read(appCounter)->id, 42);
}

TEST_F(ProviderContainerTest, SessionScopedHoldersRebuildOnIdentityChangeOnly)
{
    // Build order gives this object id 1, appCounter id 2 and the rebuilt session object id 3.
    // Holding the pointers keeps the old objects alive, so a new object can't reuse an address and
    // look identical.
    const auto first = container.read(sessionCounter);
    const auto app = container.read(appCounter);
    container.setSessionIdentity(QStringLiteral("42:pro"));
    const auto second = container.read(sessionCounter);
    EXPECT_NE(first->id, second->id);
    // Setting an equal identity is no change: the comparison below is by pointer, so even a
    // rebuilt object with the same contents would fail it.
    container.setSessionIdentity(QStringLiteral("42:pro"));
    EXPECT_EQ(container.read(sessionCounter), second);
    EXPECT_EQ(container.read(appCounter), app);
}

TEST_F(ProviderContainerTest, AuthStateDrivesTheSessionIdentity)
{
    // Attached before the state changes, so that the sign-in itself moves the session identity.
    watchAuthSessionIdentity(container);
    const auto conversation = container.read(selectedConversationIdProvider);
    conversation->setState(QStringLiteral("c1"));
    const auto auth = container.read(authStateProvider);
    auth->setState(AuthState{AuthStatus::signedIn, QStringLiteral("42"), AppEnvironment::pro});
    EXPECT_EQ(container.sessionIdentity(), QStringLiteral("42:pro"));
    // Read again through the container, because the local pointer may be the holder from before
    // the sign-in. The "c1" selection must not reach the new session.
    EXPECT_EQ(container.read(selectedConversationIdProvider)->state(), std::nullopt);
    // Neither this nor the navigation id was set earlier, so both checks show the starting values.
    EXPECT_FALSE(container.read(sidebarCollapsedProvider)->state());
    EXPECT_EQ(container.read(shellNavIdProvider)->state(), QStringLiteral("home"));
}

TEST(SignedInHomeKey, JoinsUserAndEnvironment)
{
    EXPECT_EQ(signedInHomeKey(AuthState{AuthStatus::signedIn, QStringLiteral("42"), AppEnvironment::pro}),
              QStringLiteral("42:pro"));
    // The separator stays even when there is no user, so this key can't be tested for emptiness to
    // detect a missing sign-in.
    EXPECT_EQ(signedInHomeKey(AuthState{}), QStringLiteral(":"));
}

TEST(SignedInUserId, OnlyASignedInNonBlankIdTrimmed)
{
    struct Case
    {
        AuthState state;
        std::optional<QString> expected;
    };
    // The status outranks the id: a signed-out state that still carries "42" yields nothing, just
    // like a blank or absent id.
    const Case cases[] = {
        {AuthState{AuthStatus::signedIn, QStringLiteral(" 42 "), AppEnvironment::pro}, QStringLiteral("42")},
        {AuthState{AuthStatus::signedIn, QStringLiteral("  "), AppEnvironment::pro}, std::nullopt},
        {AuthState{AuthStatus::signedIn, std::nullopt, AppEnvironment::pro}, std::nullopt},
        {AuthState{AuthStatus::signedOut, QStringLiteral("42"), AppEnvironment::pro}, std::nullopt},
        {AuthState{}, std::nullopt},
    };
    for (const Case &c : cases) {
        // A new container per row keeps the previous auth state out.
        ProviderContainer container;
        container.read(authStateProvider)->setState(c.state);
        EXPECT_EQ(signedInUserId(container), c.expected) << c.state.userId.value_or("<none>").toStdString();
    }
}

TEST(AppContext, WindowsShareOnlyThePreferenceStore)
{
    // Declared first and so destroyed last, after the contexts and the store that use a file in
    // it.
    QTemporaryDir dir;
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    GatewaySettings settings;
    settings.gateways.fill(QStringLiteral("http://127.0.0.1:1"));
    AppContext main({prefs, settings, 0, {}});
    AppContext meeting({prefs, settings, 7, QStringLiteral(R"({"businessId":"meeting_record"})")});
    // Compared by address, so two stores with equal contents would not pass.
    EXPECT_EQ(&main.prefs(), &meeting.prefs());
    EXPECT_NE(&main.http(), &meeting.http());
    EXPECT_NE(&main.providers(), &meeting.providers());
    EXPECT_TRUE(main.isMainWindow());
    EXPECT_FALSE(meeting.isMainWindow());
    // The container points back to its context, which gives code holding only the container a way
    // to reach it.
    EXPECT_EQ(main.providers().context(), &main);
}

TEST(AppContext, StoredUserIdFallsBackToTheOlderKey)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    AppContext context({prefs, GatewaySettings{}, 0, {}});
    // The older key is set alone first and supplies "7". It stays in place when the newer key is
    // added, so "8" shows that the newer one wins.
    prefs->setString("auth_userId", "7");
    EXPECT_EQ(context.storedUserId(), QStringLiteral("7"));
    prefs->setString("vexo.desktop.userId", "8");
    EXPECT_EQ(context.storedUserId(), QStringLiteral("8"));
}
