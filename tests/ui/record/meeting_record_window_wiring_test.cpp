// How the recording window ties its live session to the window's other services: the window's
// connectivity verdict drives the session's recovery, the live translation follows the stream's
// connections, a refused live analysis is told to the user, and a window without a user has the main
// window sign in again. Against the in-process stand-in gateway.

#include "app/app_context.h"
#include "common/preference_store.h"
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/record/meeting_record_window_session.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/secret_store.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/connectivity_service.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "tests/net/recording/record_session_harness.h"

namespace vexo {
namespace {

using test::waitUntil;

// The platform always reports a link; the probe alone decides.
class LinkAlwaysUp final : public ConnectivityService
{
public:
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList{QStringLiteral("wifi")}; }
};

class RecordWindowWiringTest : public test::RecordSessionFixture
{
protected:
    void SetUp() override
    {
        test::RecordSessionFixture::SetUp();
        monitor = std::make_unique<ConnectivityMonitor>(
            link, [this]() -> QCoro::Task<bool> { co_return networkUsable; }, clock);
        monitor->start();
        ASSERT_TRUE(waitUntil([&] { return monitor->status() == NetworkConnectivityStatus::online; }));
    }
    void TearDown() override
    {
        monitor.reset();
        test::RecordSessionFixture::TearDown();
    }

    LinkAlwaysUp link;
    std::unique_ptr<ConnectivityMonitor> monitor;
};

// The network goes while recording and comes back: the window's verdict turning online brings the
// live stream back by itself, and the frames captured meanwhile are kept for the backfill.
TEST_F(RecordWindowWiringTest, TheNetworkComingBackResumesTheLiveStreamWithoutATap)
{
    followMeetingRecordConnectivity(*monitor, *session);
    ASSERT_TRUE(startRecording());
    capture.feed(10);
    flushWire();
    const QString meetingId = session->meetingId().value_or(QString());
    ASSERT_FALSE(meetingId.isEmpty());

    networkUsable = false;
    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session->networkOffline(); }));
    monitor->refresh();
    ASSERT_TRUE(waitUntil([&] { return monitor->status() == NetworkConnectivityStatus::offline; }));
    capture.feed(20);

    networkUsable = true;
    hub().refuseHandshakes(0);
    monitor->reportReachable();
    ASSERT_TRUE(waitUntil([&] { return !session->networkOffline() && client->canSendAudio(); }, 5000));
    EXPECT_EQ(session->meetingId(), meetingId);
    EXPECT_FALSE(session->reconnectFailed());
    const int sent = session->sentFrameCount();
    capture.feed(5);
    EXPECT_EQ(session->sentFrameCount(), sent + 5);
}

// The translation tab is open when the network goes; the user picks another language meanwhile.
// Nothing can reach the server then, so the tab says so at once; once the stream is back the
// translation runs again in the language the user picked.
TEST_F(RecordWindowWiringTest, ALanguagePickedWhileOfflineIsTranslatedIntoOnceTheStreamIsBack)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    const auto prefs = std::make_shared<PreferenceStore>(support.filePath(QStringLiteral("prefs.json")));
    MeetingLiveTranslationController translation(std::make_shared<MeetingTranslationLanguagePrefs>(prefs), texts);
    translation.setTargetLocally(MeetingTranslationTarget::enUS);
    MeetingRecordWsRouter router;
    bindMeetingRecordControllers(router, *session, *client, &translation, nullptr);
    ASSERT_TRUE(startRecording());
    session->enterTranslationTab();
    translation.enableOnTabEnter();
    ASSERT_TRUE(waitUntil([&] { return translation.enabled() && !translation.errorText(); }));

    networkUsable = false;
    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session->networkOffline(); }));
    translation.changeTarget(MeetingTranslationTarget::jaJP);
    EXPECT_FALSE(translation.enabled());
    EXPECT_EQ(translation.errorText(), S::of(texts).meetingTranslationUnavailable());

    networkUsable = true;
    hub().refuseHandshakes(0);
    (void)session->recoverRealtime();
    ASSERT_TRUE(waitUntil([&] { return client->canSendAudio(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return translation.enabled() && !translation.errorText(); }, 2000));
    ASSERT_TRUE(recordSegments(2));
    const QString last = session->transcript().segments.last().segmentId;
    ASSERT_TRUE(waitUntil([&] { return translation.itemFor(last) != nullptr; }));
    EXPECT_EQ(translation.itemFor(last)->targetLanguage, apiCode(MeetingTranslationTarget::jaJP));
    EXPECT_EQ(translation.target(), MeetingTranslationTarget::jaJP);
    translation.dispose();
}

// The server refuses to switch the live analysis: the column follows the server's state and the user
// reads why in a danger toast.
TEST_F(RecordWindowWiringTest, ARefusedLiveAnalysisIsToldToTheUser)
{
    struct Case
    {
        const char *name;
        std::optional<QString> code;
        std::optional<QString> message;
        MeetingRecordMessage shown;
    };
    const QList<Case> cases{
        {"free sessions spent", QStringLiteral("INTERPRETATIONS_TIMES_FINISH"), QStringLiteral("quota"),
         {MeetingRecordText::interpretQuotaExhausted, {}}},
        {"server's words", QStringLiteral("BUSY"), QStringLiteral("Try later"), {MeetingRecordText::none, QStringLiteral("Try later")}},
        {"no words", std::nullopt, std::nullopt, {MeetingRecordText::interpretToggleFailed, {}}},
        {"empty words", QStringLiteral("BUSY"), QString(), {MeetingRecordText::interpretToggleFailed, {}}},
    };
    const auto prefs = std::make_shared<PreferenceStore>(support.filePath(QStringLiteral("interpret.json")));
    RealtimeInterpretController interpret(prefs);
    MeetingRecordWsRouter router;
    bindMeetingRecordControllers(router, *session, *client, nullptr, &interpret);
    ASSERT_TRUE(startRecording());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.toasts.clear();
        BackMeetingRealtimeInterpretAckData ack;
        ack.enabled = false;
        ack.carriesEnabled = true;
        ack.status = QStringLiteral("fail");
        ack.code = c.code;
        ack.message = c.message;
        router.onInterpretAck(ack);
        EXPECT_FALSE(interpret.enabled());
        ASSERT_EQ(prompts.toasts.size(), 1);
        EXPECT_EQ(prompts.toasts[0].first, c.shown);
        EXPECT_TRUE(prompts.toasts[0].second);
    }
    BackMeetingRealtimeInterpretAckData accepted;
    accepted.enabled = true;
    accepted.carriesEnabled = true;
    accepted.status = QStringLiteral("success");
    prompts.toasts.clear();
    router.onInterpretAck(accepted);
    EXPECT_TRUE(interpret.enabled());
    EXPECT_TRUE(prompts.toasts.isEmpty());
    interpret.dispose();
}

// The recording window opened without a signed-in user: the main window hears of it over the
// windows' session channel and is asked to sign out.
TEST(RecordWindowSessionLost, TheMainWindowIsAskedToSignOut)
{
    QTemporaryDir dir;
    const auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    InProcessAuthSessionHub hub;
    const auto window = [&](qint64 id, const QString &arguments) {
        auto context = std::make_unique<AppContext>(AppContext::Options{prefs, GatewaySettings{}, id, arguments});
        AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                    hub.channelFor(id));
        return context;
    };
    const std::unique_ptr<AppContext> main = window(1, {});
    const std::unique_ptr<AppContext> record = window(2, QStringLiteral("meetingRecord"));
    QList<bool> reports;
    AuthSessionBridge &mainBridge = AuthSessionRuntime::of(*main)->bridge();
    mainBridge.setMainHandler([&](bool forceSignOut) { reports.append(forceSignOut); });
    mainBridge.registerMainWindow();

    notifyMeetingRecordSessionLost(*record);
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QList<bool>{true});
}

} // namespace
} // namespace vexo
