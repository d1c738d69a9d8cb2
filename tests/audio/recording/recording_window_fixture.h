#pragma once

// The recording window's own live session, built from its context as the window builds it, on the
// private sound server and against the stand-in: the window's engine channels, its signed-in
// context, a desktop whose microphone can be captured and a drive whose free space the test sets.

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
#include "services/upload/oss_object_client.h"
#include "tests/audio/recording/recording_chain.h"
#include "tests/net/recording/record_session_harness.h"
#include "tests/support/private_app_data_folder.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QTemporaryDir>
#include <QWidget>

#include <atomic>

namespace vexo::test {

class RecordingWindowFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        openContext();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(signIn(*auth, *context));
        openWindow();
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
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
        GatewayFixture::TearDown();
    }

    // The window's context, its session runtime over the stored sign-in, and its desktop.
    void openContext()
    {
        GatewayFixture::SetUp();
        // Stored gaps go up through the stand-in's object store, as scripts/run.sh sends them.
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
        ASSERT_TRUE(state.isValid());
        ASSERT_TRUE(keepGatewayStateIn(state.path()));
        // The window's engine channels: the system-audio plug-in and the host's microphone channel.
        vexo_desktop::VexoDesktopPlugin::RegisterWithRegistrar(plugins->registrarFor(QStringLiteral("VexoSystemAudioPluginCApi")));
        hostChannel = std::make_unique<host::DesktopAudioInputChannel>(messenger.nativeSide());

        AppContext::Options options{prefs, gatewaySettings(), 2, MeetingWindowArguments::meetingRecord({}, {}).toArguments()};
        options.messenger = &messenger.appSide();
        options.windows = windowManager;
        context = std::make_unique<AppContext>(std::move(options));
        auth = installAuth(*context);
        DesktopPermissions::Options permissions;
        permissions.messenger = &messenger.appSide();
        permissions.hasCaptureSource = [] { return true; };
        context->providers().overrideWith(desktopPermissionsProvider, std::make_shared<DesktopPermissions>(permissions));
        if (setsFreeSpace) {
            MeetingWindowServices::ensure(*context).setFreeDiskBytes([this]() -> QCoro::Task<std::optional<qint64>> {
                co_return freeBytes.load();
            });
        }
    }
    virtual void openWindow()
    {
        exit = new MeetingRecordSubWindowExitCoordinator(*context); // a child of the context
        auto owned = std::make_unique<ScriptedPrompts>();
        prompts = owned.get();
        live = new MeetingRecordWindowSession(*context, *exit, std::nullopt, std::nullopt, std::move(owned),
                                              &body); // owned by body
    }
    [[nodiscard]] GatewaySettings gatewaySettings() const
    {
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        return settings;
    }
    // A window's session runtime over the shared secret file, and its auth service.
    std::shared_ptr<AuthService> installAuth(AppContext &window)
    {
        AuthSessionRuntime &runtime =
            AuthSessionRuntime::install(window, std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                        window.isMainWindow() ? mainAuthChannel : authChannel);
        window.http().init();
        auto service = runtime.createAuthService(std::make_shared<ApiService>(window.http(), window.constants().currentEnvironment()));
        window.providers().overrideWith(authServiceProvider, service);
        return service;
    }
    [[nodiscard]] bool signIn(AuthService &service, AppContext &window)
    {
        const QString phone = QStringLiteral("13800138157");
        if (!QCoro::waitFor(service.sendPhoneCode(phone)).ok)
            return false;
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        if (!QCoro::waitFor(service.signInWithPhoneCode(phone, code)).ok)
            return false;
        static_cast<SessionAuthStateNotifier *>(window.providers().read(authStateProvider).get())->markSignedIn();
        return true;
    }

    qsizetype segments() { return live->session().transcript().segments.size(); }
    gateway::MeetingStreamHub &hub() { return *gateway().findChild<gateway::MeetingStreamHub *>(); }
    // Runs the call from an event of the window, as its own buttons and start-up do.
    void onWindow(std::function<void()> call) { QMetaObject::invokeMethod(&body, std::move(call), Qt::QueuedConnection); }
    bool startWithLiveText()
    {
        MeetingRecordSession &session = live->session();
        onWindow([&session] { (void)session.runEntryGateAndStart(); });
        if (!waitUntil([&] { return session.phase() == MeetingRecordPhase::recording && !session.gateRunning(); }, 40'000))
            return false;
        return waitUntil([&] { return segments() >= 1; }, 20'000);
    }

    PrivateAppDataFolder data;
    QTemporaryDir dir;
    QTemporaryDir state;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    engine::EngineMessenger messenger;
    std::unique_ptr<engine::PluginRegistry> plugins = std::make_unique<engine::PluginRegistry>(messenger.nativeSide());
    std::unique_ptr<host::DesktopAudioInputChannel> hostChannel;
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    // The window's native side and its channel to the main window, where a test gives them.
    engine::WindowManager *windowManager = nullptr;
    AuthSessionChannel authChannel;
    AuthSessionChannel mainAuthChannel;
    // The free bytes the window's drive reports; plenty unless a test takes them. A test of a real
    // drive leaves the window its own probe.
    std::atomic<qint64> freeBytes{50'000'000'000};
    bool setsFreeSpace = true;
    MeetingRecordSubWindowExitCoordinator *exit = nullptr;
    ScriptedPrompts *prompts = nullptr; // owned by the session
    QWidget body;
    MeetingRecordWindowSession *live = nullptr;
};

} // namespace vexo::test
