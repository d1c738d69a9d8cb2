// A whole recording through the real capture chain on the private sound server, streamed to the
// stand-in meeting service through seeded faults: the meeting the server assembles holds every
// frame capture produced, once, at its own place.

#include "app/app_context.h"
#include "common/app_folders.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "network/http_manager.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/auth_session_store.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/upload/offline_audio_backfill_retry_scheduler.h"
#include "services/upload/offline_audio_backfill_service.h"
#include "services/upload/offline_audio_flush_guard.h"
#include "services/upload/oss_object_client.h"
#include "services/upload/oss_sts_credentials.h"
#include "services/upload/upload_service.h"
#include "services/upload/window_upload_services.h"
#include "tests/audio/recording/recording_chain_fixture.h"
#include "tests/support/private_app_data_folder.h"

#include <random>

namespace vexo {
namespace {

using test::waitUntil;

enum class FaultKind
{
    drop,
    silence,
    refusedReconnect,
    restart,
    pauseThroughDrop,
};

struct ScheduledFault
{
    FaultKind kind;
    int afterFrames;  // live frames before the fault
    int gapFrames;    // frames captured while it lasts
};

QList<ScheduledFault> scheduleFor(unsigned seed)
{
    std::mt19937 rng(seed);
    QList<ScheduledFault> faults;
    for (int i = 0; i < 3; ++i)
        faults.append({FaultKind(std::uniform_int_distribution<int>(0, 4)(rng)),
                       std::uniform_int_distribution<int>(2, 5)(rng), std::uniform_int_distribution<int>(2, 6)(rng)});
    return faults;
}

struct NoLossCase
{
    unsigned seed;
    bool crashMidGap;
    // After the crash the app's own backfill (object store upload and backfill post) sends the gaps.
    bool appFlush = false;
    // The gaps are in the app's own store, and the next start of the app, signed in from the session
    // the user left, sends them by itself.
    bool signedInStart = false;
};

class RecordingNoLoss : public test::RecordingChainFixture, public ::testing::WithParamInterface<NoLossCase>
{
protected:
    // What the next signed-in start does with the store: the app's backfill service over its upload
    // service, signed in as the recording's user, against the stand-in's object store.
    void flushWithTheAppsBackfill()
    {
        HttpHooks hooks;
        const QString user = *userId;
        const QString token = env.userToken;
        hooks.headers.userId = [user] { return user; };
        hooks.headers.userToken = [token] { return token; };
        const QUrl base = baseUrl();
        HttpManager http([base] {
            HttpConfig config;
            config.baseUrl = base.toString();
            return config;
        }, hooks);
        http.refreshHeaderCache();
        SystemClock wall;
        PreferenceStore prefs(support.filePath(QStringLiteral("prefs.json")));
        OssStsCredentialsService credentials(http, wall);
        OssObjectClient objects(base);
        UploadService upload(UploadEnvironment{http, prefs, credentials, objects, wall}, [user] { return std::optional<QString>(user); });
        OfflineAudioBackfillRetryScheduler retries(wall);
        OfflineAudioBackfillService service({http, upload, *store, retries, std::make_shared<OfflineAudioFlushGuard>(), [] { return true; }});
        QCoro::waitFor(service.flushAllPending());
        EXPECT_TRUE(store->loadAll().isEmpty()) << "every stored gap was sent";
    }

    // The main window's context as the app's start-up builds it, over these preferences and secrets.
    std::unique_ptr<AppContext> appWindow()
    {
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        return std::make_unique<AppContext>(AppContext::Options{windowPrefs, settings, 0, {}});
    }
    // The recording writes into the app's own store, marked as the recording user's on this gateway.
    void recordIntoTheAppsStore()
    {
        session.reset();
        const std::unique_ptr<AppContext> probe = appWindow();
        const OfflineAudioOwner owner{*userId, probe->constants().currentEnvName(), probe->constants().getBaseUrl()};
        store = std::make_unique<OfflineAudioBackfillStore>(AppFolders::support(), &clock);
        store->setOwnerSource([owner]() -> std::optional<OfflineAudioOwner> { return owner; });
        session = makeSession();
    }
    // The user quit signed in; the next start restores the session and does nothing else.
    void startSignedInAndWaitForTheStore()
    {
        windowPrefs->setString(AppContext::kUserIdKey, *userId);
        const QString secrets = windowDir.filePath(QStringLiteral("secrets.json"));
        FileSecretStore(secrets).writeNow(AuthSessionStore::kTokenKey, env.userToken);
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
        std::unique_ptr<AppContext> window = appWindow();
        AuthSessionRuntime &runtime = AuthSessionRuntime::install(*window, std::make_unique<FileSecretStore>(secrets), {});
        window->http().init();
        const std::shared_ptr<AuthService> auth =
            runtime.createAuthService(std::make_shared<ApiService>(window->http(), window->constants().currentEnvironment()));
        window->providers().overrideWith(authServiceProvider, auth);
        auto *state = static_cast<SessionAuthStateNotifier *>(window->providers().read(authStateProvider).get());
        (void)state->restore();
        OfflineAudioBackfillStore &appStore = WindowUploadServices::ensure(*window).backfillStore();
        EXPECT_TRUE(waitUntil([&] { return signedInUserId(window->providers()) == userId && appStore.loadAll().isEmpty(); }, 60'000))
            << "stored gaps left: " << appStore.loadAll().size();
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
    }

    test::PrivateAppDataFolder appData;
    QTemporaryDir windowDir;
    std::shared_ptr<PreferenceStore> windowPrefs = std::make_shared<PreferenceStore>(windowDir.filePath(QStringLiteral("prefs.json")));

    bool recover()
    {
        return waitUntil([&] {
            if (!session->networkOffline() && !session->serviceUnavailable() && client->canSendAudio())
                return true;
            (void)session->recoverRealtime();
            advance(1'000, 250);
            return false;
        }, 30'000);
    }
    void runFault(const ScheduledFault &f)
    {
        switch (f.kind) {
        case FaultKind::drop: hub().dropAll(); break;
        case FaultKind::restart: hub().restart(); break;
        case FaultKind::silence:
            hub().setSilent(true);
            // The inbound watchdog cuts a silent route after 15 s.
            advance(MeetingWsClient::watchdogSilenceMs + MeetingWsClient::watchdogTickMs, 1'000);
            break;
        case FaultKind::refusedReconnect:
            hub().refuseHandshakes(503, 1);
            hub().dropAll();
            break;
        case FaultKind::pauseThroughDrop:
            (void)session->pauseRecording();
            ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
            hub().dropAll();
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return session->networkOffline() || session->serviceUnavailable(); }))
            << "fault " << int(f.kind) << " not noticed";
        if (f.kind == FaultKind::pauseThroughDrop) {
            // Resuming reconnects by itself and the stream takes frames again.
            (void)session->resumeRecording();
            ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }, 15'000));
            EXPECT_FALSE(session->networkOffline() || session->serviceUnavailable());
            return;
        }
        // The service stays down while the gap lasts: the session's own retries find it refusing.
        hub().refuseHandshakes(503);
        ASSERT_TRUE(waitFrames(f.gapFrames));
        EXPECT_TRUE(session->gaps().isGapOpen());
        if (f.kind == FaultKind::silence)
            hub().setSilent(false);
        if (f.kind == FaultKind::refusedReconnect) {
            (void)session->recoverRealtime();
            ASSERT_TRUE(waitUntil([&] { return session->reconnectFailed() || session->serviceUnavailable(); }));
        }
        hub().refuseHandshakes(0);
        ASSERT_TRUE(recover());
    }
};

TEST_P(RecordingNoLoss, TheServerAssemblesExactlyWhatCaptureProduced)
{
    const NoLossCase c = GetParam();
    if (c.signedInStart)
        recordIntoTheAppsStore();
    test::SteppedTonePlayer player(c.seed);
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recorder->usingDesktopDual());

    for (const ScheduledFault &f : scheduleFor(c.seed)) {
        ASSERT_TRUE(waitFrames(f.afterFrames));
        runFault(f);
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(waitFrames(3));
    ASSERT_TRUE(session->meetingId());
    const QString meetingId = *session->meetingId();

    if (c.crashMidGap) {
        // Killed while the service is still away, so the gap is open at the crash.
        hub().refuseHandshakes(503);
        hub().dropAll();
        ASSERT_TRUE(waitUntil([&] { return session->networkOffline() || session->serviceUnavailable(); }));
        ASSERT_TRUE(waitFrames(4));
        // The window dies mid-gap: no teardown, no stop.
        session.reset();
        client.reset();
        store.reset();
        settle(20);
        // The next start of the app recovers the part file and uploads it.
        if (c.signedInStart) {
            startSignedInAndWaitForTheStore();
        } else {
            store = std::make_unique<OfflineAudioBackfillStore>(support.path(), &clock);
            if (c.appFlush)
                flushWithTheAppsBackfill();
            else
                EXPECT_GT(backfill().flush(*store, meetingId), 0);
        }
    } else {
        prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
        (void)session->confirmStop();
        ASSERT_TRUE(waitUntil([&] {
            clock.advanceBy(50);
            return session->blockingKind() == MeetingRecordBlockingKind::handoff;
        }, 30'000)) << "saving " << session->saving() << " phase " << meetingRecordPhaseName(session->phase()).toStdString();
        EXPECT_EQ(session->gaps().unstored(), 0);
        EXPECT_EQ(flushedMeetings, QStringList{meetingId});
        EXPECT_GE(backfill().flush(*store, meetingId), 0);
        EXPECT_TRUE(store->loadAll().isEmpty());
    }

    EXPECT_EQ(hub().meetingIds(), QStringList{meetingId});
    const auto report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    if (!c.crashMidGap) {
        EXPECT_EQ(report.duplicates, 0);
    }
    EXPECT_EQ(report.endMs, qint64(capture->frames) * kMeetingFrameMs);
    EXPECT_TRUE(report.pcm == capture->produced)
        << "assembled " << report.pcm.size() << " bytes, captured " << capture->produced.size();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecordingNoLoss,
                         ::testing::Values(NoLossCase{3u, false}, NoLossCase{11u, false}, NoLossCase{2027u, false},
                                           NoLossCase{5u, true}, NoLossCase{7u, true, true},
                                           NoLossCase{13u, true, false, true}),
                         [](const auto &info) {
                             return "seed" + std::to_string(info.param.seed) + (info.param.crashMidGap ? "_crash" : "")
                                    + (info.param.appFlush ? "_appFlush" : "") + (info.param.signedInStart ? "_signedInStart" : "");
                         });

// Frames the client wrote that the server never read: the route goes silent while audio flows,
// then the connection dies. Whether the window then dies too before any resume (crash) or lives
// on, resumes and stops, the server ends up with every frame, once where nothing crashed.
class UnreadFramesNoLoss : public test::RecordingChainFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(UnreadFramesNoLoss, FramesTheServerNeverReadReachIt)
{
    const bool crash = GetParam();
    test::SteppedTonePlayer player(17u);
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitFrames(4));
    ASSERT_TRUE(session->meetingId());
    const QString meetingId = *session->meetingId();

    // Lost on the way: the client sends and believes them delivered.
    hub().setSilent(true);
    const int framesBefore = hub().frameCount(meetingId);
    ASSERT_TRUE(waitFrames(3));
    EXPECT_GE(client->unconfirmedFrameCount(), 3);
    // The service stays away, then the dead route is cut.
    hub().refuseHandshakes(503);
    hub().setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return session->networkOffline() || session->serviceUnavailable(); }));
    EXPECT_EQ(hub().frameCount(meetingId), framesBefore) << "the silent route read nothing";
    ASSERT_TRUE(waitFrames(3));
    ASSERT_TRUE(session->gaps().isGapOpen());

    if (crash) {
        // The window dies before any resume could tell what the server holds.
        session.reset();
        client.reset();
        store.reset();
        settle(20);
        store = std::make_unique<OfflineAudioBackfillStore>(support.path(), &clock);
        EXPECT_GT(backfill().flush(*store, meetingId), 0);
    } else {
        hub().refuseHandshakes(0);
        ASSERT_TRUE(waitUntil([&] {
            if (!session->networkOffline() && !session->serviceUnavailable() && client->canSendAudio())
                return true;
            (void)session->recoverRealtime();
            advance(1'000, 250);
            return false;
        }, 30'000));
        ASSERT_TRUE(waitFrames(3));
        prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
        (void)session->confirmStop();
        ASSERT_TRUE(waitUntil([&] {
            clock.advanceBy(50);
            return session->blockingKind() == MeetingRecordBlockingKind::handoff;
        }, 30'000));
        EXPECT_EQ(session->gaps().unstored(), 0);
        EXPECT_GE(backfill().flush(*store, meetingId), 0);
        EXPECT_TRUE(store->loadAll().isEmpty());
    }

    const auto report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    if (!crash) {
        EXPECT_EQ(report.duplicates, 0);
    }
    EXPECT_EQ(report.endMs, qint64(capture->frames) * kMeetingFrameMs);
    EXPECT_TRUE(report.pcm == capture->produced)
        << "assembled " << report.pcm.size() << " bytes, captured " << capture->produced.size();
}

INSTANTIATE_TEST_SUITE_P(Window, UnreadFramesNoLoss, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "diesBeforeResume" : "resumesAndStops"); });

} // namespace
} // namespace vexo
