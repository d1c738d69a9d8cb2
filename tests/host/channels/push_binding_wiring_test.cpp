/*
 * Checks that signing in, restarting and signing out keep the server's push mapping in step with
 * the current user. The push source feeds the host channel on one end of the messenger, and the
 * app context uses the other end. Each call to open() builds a fresh context over the same stored
 * files, so a second call acts as a restart. Binding runs on its own after a sign-in or restore,
 * so the test waits on what the gateway recorded instead of calling the binding itself.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "host/desktop_push_channel.h"
#include "network/api_service.h"
#include "platform/engine/engine_messenger.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/push/push_device_token_service.h"
#include "services/push/push_session_binding.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/push_state.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// A push source that answers every request with the same channel URI, later, as a real one does.
class FixedPushSource : public host::PushChannelSource
{
public:
    void requestChannel(std::function<void(QString)> onCreated, std::function<void(QString)>) override
    {
        // The zero timer runs the callback from the event loop, after requestChannel has returned.
        // The failure callback is dropped because this source never fails.
        QTimer::singleShot(0, [onCreated = std::move(onCreated)] { onCreated(kUri); });
    }
    static inline const QString kUri = QStringLiteral("https://push.test/ch/main");
};

// A main window's context on the host's push channel, signed in through its own sign-in runtime.
class PushBindingWiringTest : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        channel = std::make_unique<host::DesktopPushChannel>(messenger.nativeSide(), std::make_shared<FixedPushSource>());
        open();
    }
    void TearDown() override
    {
        // The context goes before the channel, so the app side of the messenger is dropped while
        // its host counterpart still exists.
        context.reset();
        channel.reset();
        GatewayFixture::TearDown();
    }
    // The window as a start of the app builds it; its stored session is restored.
    void open()
    {
        // Without this reset the new context would be built while the old one still lived, because
        // the assignment below destroys the old object last. Both would then share the messenger
        // and the stored files.
        context.reset();
        GatewaySettings settings;
        // Every environment points at the one test gateway, so the result does not depend on which
        // environment is current.
        settings.gateways.fill(baseUrl().toString());
        AppContext::Options options{prefs, settings, 1, {}};
        options.messenger = &messenger.appSide();
        context = std::make_unique<AppContext>(options);
        // The secrets file lies in the fixture's directory, which outlives each context. That is
        // how the second open() finds the session of the first.
        auto &runtime = AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        // This is a borrowed pointer into the context's providers. It goes stale when the context
        // is reset, so open() has to read it again each time.
        state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        QCoro::waitFor(state->restore());
    }
    void signIn(const QString &phone)
    {
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        // The code is read from the gateway's own state. With no code pending it is empty, and the
        // check on the next line reports the failed sign-in. A failed ASSERT leaves only this
        // helper, so the test checks user() afterwards.
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        state->markSignedIn();
    }
    QString user() const { return state->state().userId.value_or(QString()); }
    // The outer key is the user id, the inner key the channel URI, and the value the platform.
    QHash<QString, QHash<QString, QString>> mappings() { return gateway().areaState<gateway::PushState>().deviceTokens; }
    bool boundTo(const QString &userId)
    {
        return mappings().value(userId).value(FixedPushSource::kUri) == PushDeviceTokenService::kPlatform;
    }
    // Counts binds over the gateway's whole life, across restarts; unbinding is sent as DELETE and
    // is not counted.
    int binds()
    {
        int count = 0;
        for (const auto &request : gateway().requestsTo(PushDeviceTokenService::kPath))
            count += request.methodName() == QLatin1String("POST");
        return count;
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    engine::EngineMessenger messenger;
    std::unique_ptr<host::DesktopPushChannel> channel;
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    SessionAuthStateNotifier *state = nullptr;
};

TEST_F(PushBindingWiringTest, SignInRestoreAndSwitchBindTheUserAndSignOutUnbinds)
{
    ASSERT_NE(AuthSessionRuntime::of(*context)->pushBinding(), nullptr);
    signIn(QStringLiteral("13800138000"));
    const QString first = user();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return boundTo(first); }));

    // The next start restores the session and binds it again, once.
    open();
    ASSERT_EQ(user(), first);
    // The mapping from the first run is still there, so boundTo() alone would prove nothing. The
    // count does: one POST from the sign-in plus one from the restart makes 2.
    ASSERT_TRUE(waitUntil([&] { return binds() == 2; }));
    EXPECT_TRUE(boundTo(first));
    PushSessionBinding *binding = AuthSessionRuntime::of(*context)->pushBinding();
    // The gateway can count the POST before the client has handled its reply. Waiting for the sent
    // token lets the sign-out start from a finished bind.
    ASSERT_TRUE(waitUntil([&] { return !binding->sentToken().isEmpty(); }));

    // Sign-out unbinds while the session still signs the request; then another account signs in.
    const std::optional<QString> failure = QCoro::waitFor(state->signOut());
    EXPECT_FALSE(failure.has_value());
    // Read without waiting, so the unbind must be complete by the time signOut() returns.
    EXPECT_TRUE(mappings().value(first).isEmpty());
    signIn(QStringLiteral("13900139000"));
    const QString second = user();
    ASSERT_NE(second, first);
    ASSERT_TRUE(waitUntil([&] { return boundTo(second); }));
    EXPECT_TRUE(mappings().value(first).isEmpty());
}

} // namespace
} // namespace vexo::test
