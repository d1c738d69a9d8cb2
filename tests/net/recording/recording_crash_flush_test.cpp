// A recording killed during a network gap leaves the gap's audio on disk; the next start of the
// app uploads it by itself once someone is signed in (restored or signing in again), into the
// meeting it was recorded for only, and the server's meeting is whole.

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
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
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
    // gatewayUrl: the address the start is configured with (the stand-in's own by default).
    Window start(const QString &gatewayUrl = {})
    {
        Window window;
        GatewaySettings settings;
        settings.gateways.fill(gatewayUrl.isEmpty() ? baseUrl().toString() : gatewayUrl);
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

    // Signs in with the phone code as the sign-in page does, ending with the page's own call.
    QString signIn(Window &window, const QString &phone)
    {
        EXPECT_TRUE(QCoro::waitFor(window.auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        EXPECT_TRUE(QCoro::waitFor(window.auth->signInWithPhoneCode(phone, code)).ok);
        window.state->markSignedIn();
        return signedInUserId(window.context->providers()).value_or(QString());
    }
    // A first start that signs in, records live and is killed during a gap that stays on disk.
    QString recordAndDieDuringAGap(const QString &phone, int liveFrames, int gapFrames)
    {
        Window first = start();
        const QString userId = signIn(first, phone);
        EXPECT_FALSE(userId.isEmpty());
        const QString meetingId = recordLive(userId, liveFrames);
        leaveGap(*first.context, meetingId, liveFrames, gapFrames);
        return meetingId;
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

// The session of the killed start is gone (the token went with a sign-out elsewhere): the next
// start opens signed out, and the stored gap goes up once the user signs in again on the page.
TEST_F(RecordingCrashFlushTest, AGapLeftByAKilledRecordingIsUploadedWhenTheUserSignsInAgain)
{
    const QString phone = QStringLiteral("13800138002");
    constexpr int liveFrames = 3;
    constexpr int gapFrames = 190;
    const QString meetingId = recordAndDieDuringAGap(phone, liveFrames, gapFrames);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("secrets.json"))));

    Window second = start();
    QCoro::waitFor(second.state->restore());
    ASSERT_NE(second.state->state().status, AuthStatus::signedIn);
    EXPECT_FALSE(waitUntil([&] { return hub().frameCount(meetingId) > liveFrames; }, 500)) << "sent without a session";

    ASSERT_FALSE(signIn(second, phone).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return hub().frameCount(meetingId) == liveFrames + gapFrames; }, 30'000))
        << "frames on the server: " << hub().frameCount(meetingId);
    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.backfilledFrames, gapFrames);
    EXPECT_EQ(report.duplicates, 0);
}

// The gap belongs to the gateway it was recorded against. A start configured for another gateway
// address, signed in as the same user, never sends it, although the server behind that address
// holds a meeting of that id; the next start back on the recording's gateway sends it.
TEST_F(RecordingCrashFlushTest, AGapIsSentOnlyThroughTheGatewayItWasRecordedAgainst)
{
    const QString phone = QStringLiteral("13800138003");
    constexpr int liveFrames = 3;
    constexpr int gapFrames = 190;
    const QString meetingId = recordAndDieDuringAGap(phone, liveFrames, gapFrames);
    if (HasFatalFailure())
        return;

    QUrl elsewhere = baseUrl();
    elsewhere.setHost(QStringLiteral("localhost"));
    {
        Window other = start(elsewhere.toString());
        QCoro::waitFor(other.state->restore());
        ASSERT_EQ(other.state->state().status, AuthStatus::signedIn) << "the same server, the same user";
        EXPECT_FALSE(waitUntil([&] { return hub().frameCount(meetingId) > liveFrames; }, 3'000))
            << "the gap went into the meeting of that id behind another gateway";
        EXPECT_FALSE(WindowUploadServices::ensure(*other.context).backfillStore().loadAll().isEmpty())
            << "the gap of another gateway was dropped";
    }

    Window back = start();
    QCoro::waitFor(back.state->restore());
    ASSERT_TRUE(waitUntil([&] { return hub().frameCount(meetingId) == liveFrames + gapFrames; }, 30'000))
        << "frames on the server: " << hub().frameCount(meetingId);
    EXPECT_EQ(hub().audioReport(meetingId).duplicates, 0);
}

} // namespace
} // namespace vexo
