// The developer's environment switch: each environment talks to its own gateway and keeps its own
// signed-in account; switching back restores the account that was signed in there.

#include "app/app_constant.h"
#include "app/app_context.h"
#include "app/vexo_dev_tools_unlock.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Runs the event loop until the task is done and hands back its result, so a test can call the
// asynchronous services in a straight line.
template <class T>
T finish(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// One app context over two local gateways. The same auth and notifier serve both environments:
// switchEnvironment() moves them from one gateway to the other, and the tests watch what each side
// keeps and receives.
class EnvironmentSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both must be listening before their base URLs are copied into the settings below.
        ASSERT_TRUE(production.listenLocal(0) && development.listenLocal(0));
        // Two stand-ins number their tokens alike; one issued ahead keeps the accounts' tokens apart.
        (void)development.areaState<gateway::AccountState>().issueToken(QStringLiteral("0"), 5);
        GatewaySettings settings;
        settings.gateways.fill(production.baseUrl().toString());
        settings.gateways[size_t(AppEnvironment::dev)] = development.baseUrl().toString();
        context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 1, {}});
        context->devTools().unlock();
        // Fixes the starting environment before createAuthService() is given currentEnvironment(),
        // so each test begins in production.
        ASSERT_TRUE(context->constants().persistEnv(QStringLiteral("pro")));
        auto &runtime =
            AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        // Set before authStateProvider is read, so that the notifier works on the same auth the
        // tests inspect.
        context->providers().overrideWith(authServiceProvider, auth);
        // The cast is unchecked and holds only while this provider yields a
        // SessionAuthStateNotifier. The fixture keeps a plain pointer and does not own the object.
        notifier = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        QCoro::waitFor(notifier->restore());
        // The folder is fresh, so restore() finds no account; the tests build on this signed-out
        // start.
        ASSERT_EQ(notifier->state().status, AuthStatus::signedOut);
    }

    // Signs in by phone, reading the code from the server's state in place of a text message. The
    // server passed must be the current environment's gateway: the other has no pending code for
    // the phone, and the empty string sent instead would not sign in. The calls go straight to
    // auth, so the notifier is told afterwards.
    void signIn(gateway::GatewayServer &server, const QString &phone)
    {
        ASSERT_TRUE(finish(auth->sendPhoneCode(phone)).ok);
        const QString code = server.areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(finish(auth->signInWithPhoneCode(phone, code)).ok);
        notifier->markSignedIn();
    }

    // Every token a gateway was sent in the user-token header.
    static QStringList tokensSeenBy(gateway::GatewayServer &server)
    {
        QStringList tokens;
        for (const auto &request : server.requestLog()) {
            const QString token = QString::fromUtf8(request.value(QByteArrayLiteral("x-user-token")));
            // Blank values are dropped and repeats kept once, leaving the distinct tokens in order
            // of first use.
            if (!token.isEmpty() && !tokens.contains(token))
                tokens << token;
        }
        return tokens;
    }

    gateway::GatewayServer production;
    gateway::GatewayServer development;
    QTemporaryDir dir;
    // Its initializer uses dir, and members are initialized in declaration order, so dir has to
    // stay above it.
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    SessionAuthStateNotifier *notifier = nullptr;
};

} // namespace

TEST_F(EnvironmentSwitchTest, EachEnvironmentKeepsItsOwnAccountAgainstItsOwnGateway)
{
    signIn(production, QStringLiteral("13800001111"));
    // A copy, because the switches below change what auth->session() returns.
    const UserSession proSession = *auth->session();
    ASSERT_EQ(notifier->state().environment, AppEnvironment::pro);

    // To development: nobody is signed in there yet, and requests go to its gateway.
    ASSERT_TRUE(finish(notifier->switchEnvironment(AppEnvironment::dev)));
    EXPECT_EQ(notifier->state().status, AuthStatus::signedOut);
    EXPECT_EQ(notifier->state().environment, AppEnvironment::dev);
    EXPECT_EQ(auth->environment(), AppEnvironment::dev);
    EXPECT_EQ(prefs->getString(AppConstant::kEnvKey).value_or(QString()), QStringLiteral("dev"));
    EXPECT_FALSE(auth->session());
    signIn(development, QStringLiteral("13900002222"));
    const UserSession devSession = *auth->session();
    // The closing checks on which gateway saw which token mean something only if the two tokens
    // differ.
    ASSERT_NE(devSession.userToken, proSession.userToken);

    // Back to production: its account comes back, confirmed by its own gateway.
    const qsizetype productionRequests = production.requestLog().size();
    ASSERT_TRUE(finish(notifier->switchEnvironment(AppEnvironment::pro)));
    EXPECT_EQ(notifier->state().status, AuthStatus::signedIn);
    EXPECT_EQ(notifier->state().environment, AppEnvironment::pro);
    ASSERT_TRUE(auth->session());
    EXPECT_EQ(auth->session()->userId, proSession.userId);
    EXPECT_EQ(auth->session()->userToken, proSession.userToken);
    EXPECT_GT(production.requestLog().size(), productionRequests) << "the restored account is checked with its gateway";
    // The stored account alone is not enough: the gateway has to have agreed that its token still
    // holds.
    EXPECT_EQ(auth->lastCheck(), SessionCheck::confirmed);

    // And development's account is still its own.
    ASSERT_TRUE(finish(notifier->switchEnvironment(AppEnvironment::dev)));
    EXPECT_EQ(notifier->state().status, AuthStatus::signedIn);
    ASSERT_TRUE(auth->session());
    EXPECT_EQ(auth->session()->userToken, devSession.userToken);
    EXPECT_EQ(auth->lastCheck(), SessionCheck::confirmed);

    // Neither gateway ever saw the other's token.
    EXPECT_FALSE(tokensSeenBy(production).contains(devSession.userToken));
    EXPECT_FALSE(tokensSeenBy(development).contains(proSession.userToken));
}

// The switch still reports success, but keeps the session and sends nothing.
TEST_F(EnvironmentSwitchTest, SwitchingToTheCurrentEnvironmentChangesNothing)
{
    signIn(production, QStringLiteral("13800001111"));
    const UserSession session = *auth->session();
    // Counted after the sign-in, whose own requests are thus included; an equal count later means
    // the switch did not even recheck the account.
    const qsizetype requests = production.requestLog().size();
    ASSERT_TRUE(finish(notifier->switchEnvironment(AppEnvironment::pro)));
    EXPECT_EQ(notifier->state().status, AuthStatus::signedIn);
    EXPECT_EQ(auth->session()->userToken, session.userToken);
    EXPECT_EQ(production.requestLog().size(), requests);
}

// A sign-out in one environment leaves the account kept for another one alone.
TEST_F(EnvironmentSwitchTest, ASignOutInOneEnvironmentKeepsTheOtherOnesAccount)
{
    signIn(production, QStringLiteral("13800001111"));
    const UserSession proSession = *auth->session();
    ASSERT_TRUE(finish(notifier->switchEnvironment(AppEnvironment::dev)));
    signIn(development, QStringLiteral("13900002222"));
    (void)finish(notifier->signOut());
    ASSERT_EQ(notifier->state().status, AuthStatus::signedOut);

    ASSERT_TRUE(finish(notifier->switchEnvironment(AppEnvironment::pro)));
    EXPECT_EQ(notifier->state().status, AuthStatus::signedIn);
    EXPECT_EQ(auth->session()->userToken, proSession.userToken);
    // Returning to development shows that the sign-out removed its stored account: had it only
    // cleared the state in memory, this switch would bring the account back as it did for
    // production.
    ASSERT_TRUE(finish(notifier->switchEnvironment(AppEnvironment::dev)));
    EXPECT_EQ(notifier->state().status, AuthStatus::signedOut);
}
