// A recording killed during a network gap leaves the gap's audio on disk; the next start of the
// app, signed in from its stored session, uploads it by itself and the server's meeting is whole.

#include "app/app_context.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/meeting/offline_audio_backfill_store.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/upload/oss_object_client.h"
#include "services/upload/window_upload_services.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/private_app_data_folder.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

namespace vexo {
namespace {

using gateway::MeetingStreamHub;
using test::waitUntil;

class RecordingCrashFlushTest : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
        GatewayFixture::TearDown();
    }

    // One start of the app's main window: its context and sign-in runtime over the shared
    // preferences and secrets, as the app's own start-up builds them.
    struct Window
    {
        std::unique_ptr<AppContext> context;
        std::shared_ptr<AuthService> auth;
        SessionAuthStateNotifier *state = nullptr;
    };
    Window start()
    {
        Window window;
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        window.context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 0, {}});
        AuthSessionRuntime &runtime = AuthSessionRuntime::install(
            *window.context, std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))), {});
        window.context->http().init();
        window.auth = runtime.createAuthService(
            std::make_shared<ApiService>(window.context->http(), window.context->constants().currentEnvironment()));
        window.context->providers().overrideWith(authServiceProvider, window.auth);
        window.state = static_cast<SessionAuthStateNotifier *>(window.context->providers().read(authStateProvider).get());
        return window;
    }

    // Opens the meeting socket as the recorder did and sends `frames` frames live.
    QString recordLive(const QString &userId, int frames)
    {
        QString meetingId;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&meetingId](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value("event").toString() == "BACK_MEETING_ID")
                meetingId = o.value("payload").toObject().value("pdata").toObject().value("meetingId").toString();
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting?deviceId=desktop-%2&userId=%2")
                                         .arg(baseUrl().port())
                                         .arg(userId)));
        request.setRawHeader("x-user-id", userId.toUtf8());
        request.setRawHeader("x-user-token", issueToken(userId).toUtf8());
        socket.open(request);
        EXPECT_TRUE(waitUntil([&] { return !meetingId.isEmpty(); }));
        for (int i = 0; i < frames; ++i)
            socket.sendTextMessage(QStringLiteral(R"({"event":"REQ_MEETING_AUDIO_DATA","payload":{"pdata":{"audioData":"%1"}}})")
                                       .arg(QString::fromLatin1(frame('l').toBase64())));
        EXPECT_TRUE(waitUntil([&] { return hub().frameCount(meetingId) == frames; }));
        socket.abort();
        return meetingId;
    }

    // What the recording window had written when it went: the open gap's part file after the live frames.
    void leaveGap(AppContext &context, const QString &meetingId, int liveFrames, int gapFrames)
    {
        OfflineAudioBackfillStore &store = WindowUploadServices::ensure(context).backfillStore();
        ASSERT_TRUE(store.ensureIndex(meetingId));
        const std::optional<QString> part = store.partFilePath(meetingId, liveFrames * MeetingStreamHub::frameMs);
        ASSERT_TRUE(part.has_value());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(*part).path()));
        QByteArray gap;
        for (int i = 0; i < gapFrames; ++i)
            gap += frame('g');
        ASSERT_EQ(OfflineAudioBackfillStore::appendToFile(*part, gap), gap.size());
    }

    static QByteArray frame(char fill) { return QByteArray(int(MeetingStreamHub::frameBytes), fill); }
    MeetingStreamHub &hub() { return *gateway().findChild<MeetingStreamHub *>(); }

    test::PrivateAppDataFolder support;
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    QWebSocket socket;
};

TEST_F(RecordingCrashFlushTest, AGapLeftByAKilledRecordingIsUploadedAtTheNextSignedInStart)
{
    const QString phone = QStringLiteral("13800138000");
    QString userId;
    QString meetingId;
    constexpr int liveFrames = 5;
    constexpr int gapFrames = 200; // 64 s, over the one minute a gap must last to be kept
    {
        Window first = start();
        ASSERT_TRUE(QCoro::waitFor(first.auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(first.auth->signInWithPhoneCode(phone, code)).ok);
        first.state->markSignedIn();
        userId = signedInUserId(first.context->providers()).value_or(QString());
        ASSERT_FALSE(userId.isEmpty());

        meetingId = recordLive(userId, liveFrames);
        leaveGap(*first.context, meetingId, liveFrames, gapFrames);
        if (HasFatalFailure())
            return;
    }
    ASSERT_FALSE(hub().audioReport(meetingId).holes.isEmpty() && hub().frameCount(meetingId) == liveFrames + gapFrames);

    // The next start restores the stored session and nothing else is done: no network change, no tap.
    Window second = start();
    (void)second.state->restore();
    const qint64 wholeMs = qint64(liveFrames + gapFrames) * MeetingStreamHub::frameMs;
    ASSERT_TRUE(waitUntil([&] { return hub().frameCount(meetingId) == liveFrames + gapFrames; }, 30'000))
        << "frames on the server: " << hub().frameCount(meetingId);
    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.endMs, wholeMs);
    EXPECT_EQ(report.backfilledFrames, gapFrames);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(signedInUserId(second.context->providers()), userId);
}

// A recording window that goes while its gap is still on disk ("exit anyway" after a failed stop,
// or a window that died) leaves the gap to the main window, which sends it at once: no restart,
// no network change.
TEST_F(RecordingCrashFlushTest, AGapLeftByARecordingWindowThatWentIsUploadedByTheMainWindow)
{
    const QString phone = QStringLiteral("13800138001");
    constexpr int liveFrames = 4;
    constexpr int gapFrames = 190;
    Window main = start();
    ASSERT_TRUE(QCoro::waitFor(main.auth->sendPhoneCode(phone)).ok);
    const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
    ASSERT_TRUE(QCoro::waitFor(main.auth->signInWithPhoneCode(phone, code)).ok);
    main.state->markSignedIn();
    const QString userId = signedInUserId(main.context->providers()).value_or(QString());
    ASSERT_FALSE(userId.isEmpty());

    const QString meetingId = recordLive(userId, liveFrames);
    leaveGap(*main.context, meetingId, liveFrames, gapFrames);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(waitUntil([&] { return hub().frameCount(meetingId) > liveFrames; }, 300))
        << "the gap went before the recording window did";

    MeetingRecordExitBridge::ensure(*main.context).notifyWindowClosedFromLifecycle();
    ASSERT_TRUE(waitUntil([&] { return hub().frameCount(meetingId) == liveFrames + gapFrames; }, 30'000))
        << "frames on the server: " << hub().frameCount(meetingId);
    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.endMs, qint64(liveFrames + gapFrames) * MeetingStreamHub::frameMs);
    EXPECT_EQ(report.backfilledFrames, gapFrames);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_TRUE(waitUntil([&] { return WindowUploadServices::ensure(*main.context).backfillStore().loadAll().isEmpty(); }, 5000))
        << "the sent gap stays on disk";
}

} // namespace
} // namespace vexo
