// The recording window's own live session, built from its signed-in context on the private sound
// server: when the stand-in goes away mid-recording and comes back with its state, or refuses the
// socket for a while, the live transcript returns by itself, with no tap.

#include "app/app_context.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/record/meeting_record_window_session.h"
#include "providers/app_providers.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/core/desktop_permissions.h"
#include "services/meeting/meeting_window_services.h"
#include "services/recording/meeting_record_exit_coordinator.h"
#include "services/recording/meeting_record_session.h"
#include "services/recording/meeting_window_arguments.h"
#include "tests/audio/recording/recording_chain.h"
#include "tests/net/recording/record_session_harness.h"
#include "tests/support/private_app_data_folder.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QTemporaryDir>
#include <QWidget>

namespace vexo {
namespace {

using test::waitUntil;

class RecordingWindowRestart : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        ASSERT_TRUE(state.isValid());
        ASSERT_TRUE(keepGatewayStateIn(state.path()));
        // The window's engine channels: the system-audio plug-in and the host's microphone channel.
        vexo_desktop::VexoDesktopPlugin::RegisterWithRegistrar(plugins->registrarFor(QStringLiteral("VexoSystemAudioPluginCApi")));
        hostChannel = std::make_unique<host::DesktopAudioInputChannel>(messenger.nativeSide());

        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        AppContext::Options options{prefs, settings, 2, MeetingWindowArguments::meetingRecord({}, {}).toArguments()};
        options.messenger = &messenger.appSide();
        context = std::make_unique<AppContext>(std::move(options));
        AuthSessionRuntime &runtime =
            AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))), {});
        context->http().init();
        auth = runtime.createAuthService(std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        context->providers().overrideWith(authServiceProvider, auth);
        const QString phone = QStringLiteral("13800138157");
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get())->markSignedIn();
        // A desktop whose microphone can be captured, and a drive with room.
        DesktopPermissions::Options permissions;
        permissions.messenger = &messenger.appSide();
        permissions.hasCaptureSource = [] { return true; };
        context->providers().overrideWith(desktopPermissionsProvider, std::make_shared<DesktopPermissions>(permissions));
        MeetingWindowServices::ensure(*context).setFreeDiskBytes([]() -> QCoro::Task<std::optional<qint64>> {
            co_return qint64(50'000'000'000);
        });
        exit = new MeetingRecordSubWindowExitCoordinator(*context); // a child of the context
        live = new MeetingRecordWindowSession(*context, *exit, std::nullopt, std::nullopt,
                                              std::make_unique<test::ScriptedPrompts>(), &body); // owned by body
    }
    void TearDown() override
    {
        if (live)
            QCoro::waitFor(live->session().prepareWindowExitTeardown());
        delete live;
        live = nullptr;
        (void)waitUntil([] { return false; }, 300);
        context.reset();
        hostChannel.reset();
        plugins.reset();
        GatewayFixture::TearDown();
    }
    qsizetype segments() { return live->session().transcript().segments.size(); }
    gateway::MeetingStreamHub &hub() { return *gateway().findChild<gateway::MeetingStreamHub *>(); }
    bool startWithLiveText()
    {
        MeetingRecordSession &session = live->session();
        (void)session.runEntryGateAndStart();
        if (!waitUntil([&] { return session.phase() == MeetingRecordPhase::recording && !session.gateRunning(); }, 40'000))
            return false;
        return waitUntil([&] { return segments() >= 1; }, 20'000);
    }

    test::PrivateAppDataFolder data;
    QTemporaryDir dir;
    QTemporaryDir state;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    engine::EngineMessenger messenger;
    std::unique_ptr<engine::PluginRegistry> plugins = std::make_unique<engine::PluginRegistry>(messenger.nativeSide());
    std::unique_ptr<host::DesktopAudioInputChannel> hostChannel;
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    MeetingRecordSubWindowExitCoordinator *exit = nullptr;
    QWidget body;
    MeetingRecordWindowSession *live = nullptr;
};

TEST_F(RecordingWindowRestart, TheLiveTranscriptReturnsByItselfWhenTheStandInComesBack)
{
    test::SteppedTonePlayer speech(57u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "no live text before the restart; phase "
                                     << meetingRecordPhaseName(session.phase()).toStdString();
    const QString meetingId = session.meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());

    stopGateway();
    ASSERT_TRUE(waitUntil([&] { return session.networkOffline() || session.serviceUnavailable(); }, 20'000));
    (void)waitUntil([] { return false; }, 3'000); // the service stays away for a while
    ASSERT_TRUE(restartGateway(state.path()));

    // No tap, no retry call: the window's own back-off finds the service again.
    ASSERT_TRUE(waitUntil([&] { return !session.networkOffline() && !session.serviceUnavailable(); },
                          int(MeetingRecordSession::recoveryRetryMaxMs) + 10'000))
        << "the window never reconnected by itself";
    EXPECT_EQ(session.meetingId(), meetingId) << "the same meeting goes on";
    const qsizetype before = segments();
    EXPECT_TRUE(waitUntil([&] { return segments() > before; }, 20'000)) << "no live text after the restart";
}

// The service refuses the socket for a while, then takes it again: the window's own retries get
// through once it does, and live text follows, with no tap.
TEST_F(RecordingWindowRestart, ARefusedSocketIsTakenAgainByItselfOnceTheServiceAllowsIt)
{
    test::SteppedTonePlayer speech(64u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "phase " << meetingRecordPhaseName(session.phase()).toStdString();
    const QString meetingId = session.meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());

    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session.networkOffline() || session.serviceUnavailable(); }, 20'000));
    const int refusedFrom = hub().handshakeCount();
    ASSERT_TRUE(waitUntil([&] { return hub().handshakeCount() > refusedFrom; }, 15'000)) << "no retry while refused";
    EXPECT_TRUE(session.networkOffline() || session.serviceUnavailable());

    hub().refuseHandshakes(0);
    ASSERT_TRUE(waitUntil([&] { return !session.networkOffline() && !session.serviceUnavailable(); },
                          int(MeetingRecordSession::recoveryRetryMaxMs) + 10'000))
        << "the window never took the socket again by itself";
    EXPECT_EQ(session.meetingId(), meetingId);
    const qsizetype before = segments();
    EXPECT_TRUE(waitUntil([&] { return segments() > before; }, 20'000)) << "no live text after the refusals";
}

} // namespace
} // namespace vexo
