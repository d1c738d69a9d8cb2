/*
 * Checks that one push channel is registered separately with the server of each environment. Two
 * gateways run side by side, and a single app context moves between them with switchEnvironment.
 * The push source gives the same URI every time, so the tests tell registrations apart by server
 * and user id, not by token. Binding follows a sign-in or switch by itself, so results are awaited
 * in the gateways' recorded state.
 */
#include "app/app_context.h"
#include "app/vexo_dev_tools_unlock.h"
#include "common/preference_store.h"
#include "host/desktop_push_channel.h"
#include "network/api_service.h"
#include "platform/engine/engine_messenger.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/push/push_device_token_service.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/push_state.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// Answers each request with one fixed URI, from the event loop and not from within the call. The
// failure callback is never used.
class OneChannelSource : public host::PushChannelSource
{
public:
    void requestChannel(std::function<void(QString)> onCreated, std::function<void(QString)>) override
    {
        QTimer::singleShot(0, [onCreated = std::move(onCreated)] { onCreated(kUri); });
    }
    static inline const QString kUri = QStringLiteral("https://push.test/ch/switch");
};

// A main window that switches between two environments, each with its own gateway: this computer's
// push channel is bound to the account of the environment in use, at that environment's server.
class PushEnvironmentSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both servers must be listening before their base URLs are copied into the settings
        // below.
        ASSERT_TRUE(production.listenLocal(0) && development.listenLocal(0));
        channel = std::make_unique<host::DesktopPushChannel>(messenger.nativeSide(), std::make_shared<OneChannelSource>());
        GatewaySettings settings;
        // The order matters: fill() writes every slot, so the development slot has to be set after
        // it or it would point at production.
        settings.gateways.fill(production.baseUrl().toString());
        settings.gateways[size_t(AppEnvironment::dev)] = development.baseUrl().toString();
        AppContext::Options options{prefs, settings, 1, {}};
        options.messenger = &messenger.appSide();
        context = std::make_unique<AppContext>(options);
        context->devTools().unlock();
        // The starting environment is set before the ApiService is built, because that takes the
        // current environment as an argument.
        ASSERT_TRUE(context->constants().persistEnv(QStringLiteral("pro")));
        auto &runtime = AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        // Code that reads the auth service through the providers now gets the same instance the
        // test signs in with. This is done before the auth state is read.
        context->providers().overrideWith(authServiceProvider, auth);
        notifier = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        QCoro::waitFor(notifier->restore());
    }
    void TearDown() override
    {
        // The gateways are members, so they are still alive while the context and then the channel
        // are torn down.
        context.reset();
        channel.reset();
    }
    // The server passed in must be the one of the environment in use, since the pending code is
    // looked up in its state. With the other server the code would be empty and the sign-in would
    // fail. EXPECT is used because ASSERT cannot be used in a function that returns a value; after
    // a failure the returned id may be empty.
    QString signIn(gateway::GatewayServer &server, const QString &phone)
    {
        EXPECT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = server.areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        EXPECT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        notifier->markSignedIn();
        return notifier->state().userId.value_or(QString());
    }
    // Looks only for the URI under the user; the platform stored with it is not compared.
    static bool bound(gateway::GatewayServer &server, const QString &userId)
    {
        return server.areaState<gateway::PushState>().deviceTokens.value(userId).contains(OneChannelSource::kUri);
    }
    // Counts POST requests since the server started, including repeated binds of the same pair.
    static int binds(gateway::GatewayServer &server)
    {
        int count = 0;
        for (const auto &request : server.requestsTo(PushDeviceTokenService::kPath))
            count += request.methodName() == QLatin1String("POST");
        return count;
    }

    gateway::GatewayServer production;
    gateway::GatewayServer development;
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    engine::EngineMessenger messenger;
    std::unique_ptr<host::DesktopPushChannel> channel;
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    // Borrowed from the context's providers, so it must not be used after TearDown resets the
    // context.
    SessionAuthStateNotifier *notifier = nullptr;
};

TEST_F(PushEnvironmentSwitchTest, EachEnvironmentsServerIsToldOfTheChannelForItsOwnAccount)
{
    const QString proUser = signIn(production, QStringLiteral("13800001111"));
    ASSERT_TRUE(waitUntil([&] { return bound(production, proUser); }));

    // What this computer sent to production is news to development's server, even for a user id
    // both stand-ins handed out alike.
    ASSERT_TRUE(QCoro::waitFor(notifier->switchEnvironment(AppEnvironment::dev)));
    const QString devUser = signIn(development, QStringLiteral("13900002222"));
    ASSERT_TRUE(waitUntil([&] { return bound(development, devUser); })) << devUser.toStdString();
    // No request for one environment's account went to the other's server.
    for (const auto &request : development.requestsTo(PushDeviceTokenService::kPath))
        EXPECT_EQ(request.bodyObject().value(QStringLiteral("userId")).toString(), devUser);
    // Exactly one bind: the switch itself sent none to development, and the sign-in there sent
    // one.
    EXPECT_EQ(binds(development), 1);

    // Back in production its restored account is bound again there, and development keeps its own.
    const int productionBinds = binds(production);
    // The count was taken before this switch, so only a bind caused by the return adds to it. If
    // it was 1, the wait below ends at 2.
    ASSERT_TRUE(QCoro::waitFor(notifier->switchEnvironment(AppEnvironment::pro)));
    // There is no new signIn() here: the production session must come back from storage as part of
    // the switch.
    ASSERT_EQ(notifier->state().status, AuthStatus::signedIn);
    ASSERT_TRUE(waitUntil([&] { return binds(production) == productionBinds + 1; }));
    EXPECT_TRUE(bound(production, proUser));
    // Returning to production must not remove the mapping held by the development server.
    EXPECT_TRUE(bound(development, devUser));
}

} // namespace
} // namespace vexo::test
