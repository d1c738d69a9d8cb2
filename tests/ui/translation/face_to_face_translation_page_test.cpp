/*
 * Runs the page without a shell, against a gateway hub, a scripted engine and a manual clock
 * handed in as its dependencies. A start leads from the microphone permission through the chat id
 * and the channel join to publishing the microphone; the tests break that path at several points
 * and check the phase the page ends in. Socket and engine answers arrive over the event loop,
 * whereas the page's time limits pass when a test advances the clock. Stopping, leaving and
 * destroying the page are checked for what they undo at the hub and the engine. The last test
 * paints a panel alone and compares pixels.
 */
#include "generated/l10n.h"
#include "mock/manual_clock.h"
#include "pages/translation/face_to_face_panel.h"
#include "pages/translation/face_to_face_translation_page.h"
#include "platform/engine/engine_messenger.h"
#include "services/speech/method_channel_ding_rtc_bridge.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/scripted_rtc_native.h"
#include "tools/gateway/translation_hub.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using Phase = FaceToFaceTranslationPage::Phase;
using test::waitUntil;

class FaceToFacePageTest : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        // The token has to be there before makePage(), because the page connects by itself without
        // waiting for a start.
        env.userToken = issueToken(env.userId);
        native.answerAsAWorkingEngine();
        // A working engine confirms every join a moment later, as the real one does.
        native.onCall = [this](const QString &method) {
            // confirmJoins is read when joinChannel is called, so a test has to clear it before
            // the join. Setting it again later does not confirm a join already under way;
            // emitJoined() does that.
            if (method == QLatin1String("joinChannel") && confirmJoins)
                QMetaObject::invokeMethod(&guard, [this] { native.emitJoined(); }, Qt::QueuedConnection);
        };
        page = makePage();
        ASSERT_TRUE(waitUntil([&] { return page->socket().state() == WsConnectionState::connected; }));
    }
    void TearDown() override
    {
        // The page goes before the base class takes its part down, so its closing frames still
        // find a gateway.
        page.reset();
        // A page that went while translating lets the channel go in its last calls: they are
        // answered while the engine side still exists.
        settle();
        GatewayFixture::TearDown();
    }
    std::unique_ptr<FaceToFaceTranslationPage> makePage()
    {
        // The dependencies hold plain pointers to members and lambdas that capture the fixture, so
        // a page made here must not outlive the fixture.
        FaceToFaceTranslationDeps deps;
        deps.socket = { &env, &clock, [this] { return baseUrl(); }, [this]() -> std::optional<QString> { return env.userId; } };
        // A bridge of its own, not the shared instance, so no call state carries over from one
        // test to the next.
        deps.rtc = std::make_shared<MethodChannelDingRtcBridge>(&messenger.appSide());
        deps.rtcAppId = QStringLiteral("app-test");
        deps.clock = &clock;
        // Both answers are read when the page asks, not when it is built, so a test can change the
        // permission on a page that is already open.
        deps.microphoneStatus = [this]() -> QCoro::Task<MicPermissionState> { co_return microphone; };
        deps.requestMicrophone = [this]() -> QCoro::Task<MicPermissionState> { co_return microphone; };
        deps.openMicrophoneSettings = [this] { ++settingsOpened; };
        auto made = std::make_unique<FaceToFaceTranslationPage>(std::move(deps), TranslationConversationType::faceToFace);
        // A fixed size and a shown window give the buttons a real geometry, which press() needs to
        // click at their centre.
        made->resize(420, 760);
        made->show();
        return made;
    }
    gateway::TranslationHub &hub() { return *gateway().findChild<gateway::TranslationHub *>(); }
    // Searches the whole log by substring, so requests from earlier in the test count as well and
    // a test that starts twice sees both.
    int requests(const char *event)
    {
        int count = 0;
        for (const QString &frame : hub().rawLog())
            count += frame.contains(QLatin1String(event)) ? 1 : 0;
        return count;
    }
    // Returns once the whole start has gone through. A failed assertion in here leaves this
    // helper, not the test that called it.
    void translating()
    {
        page->startTranslate();
        ASSERT_TRUE(waitUntil([&] { return page->phase() == Phase::translating; }));
    }
    // The condition is never true, so this keeps the event loop running for the full 80. It is for
    // checks that something did not happen, where there is no sign to wait for.
    static void settle() { waitUntil([] { return false; }, 80); }
    QString listeningLine() { return page->findChild<QLabel *>(QStringLiteral("face-to-face-listening"))->text(); }

    // The page is declared last and so destroyed first: it points at env, clock and messenger,
    // which have to outlive it.
    test::TestConnectEnvironment env;
    ManualClock clock;
    engine::EngineMessenger messenger;
    test::ScriptedRtcNative native { messenger.nativeSide() };
    QObject guard;
    bool confirmJoins = true;
    MicPermissionState microphone = MicPermissionState::granted;
    int settingsOpened = 0;
    std::unique_ptr<FaceToFaceTranslationPage> page;
};

TEST_F(FaceToFacePageTest, OpeningConnectsAndAStartJoinsThePublishesTheMicrophone)
{
    EXPECT_EQ(page->phase(), Phase::init);
    // SetUp has only opened the page. One connection and no configuration request show that
    // connecting and starting are separate steps.
    EXPECT_EQ(hub().openConnectionCount(), 1) << "connected without any user action";
    EXPECT_EQ(requests("REQ_ASR_TRANSLATE_CONFIG"), 0);
    translating();
    EXPECT_EQ(page->chatId(), hub().lastChatId());
    EXPECT_TRUE(page->statusText().isEmpty());
    // The list is compared as a whole, so an extra, missing or reordered call fails. The engine is
    // set up before the join, and the microphone is published last, once the channel is joined.
    const QStringList expected { QStringLiteral("isInCall"), QStringLiteral("initEngine"), QStringLiteral("setAudioProfile"),
        QStringLiteral("setAudioDenoise"), QStringLiteral("subscribeAllRemoteAudioStreams"), QStringLiteral("publishLocalVideoStream"),
        QStringLiteral("subscribeAllRemoteVideoStreams"), QStringLiteral("enableAudioVolumeIndication"), QStringLiteral("joinChannel"),
        QStringLiteral("publishLocalAudioStream") };
    EXPECT_EQ(native.calls, expected);
    const engine::StandardValue join = native.lastArguments("joinChannel");
    // Channel and token must be the ones the hub gave out for this chat, while the app id comes
    // from the page's dependencies.
    EXPECT_EQ(*join.find(QStringLiteral("channelId")), engine::StandardValue(hub().chats().last().channelId));
    EXPECT_EQ(*join.find(QStringLiteral("token")), engine::StandardValue(hub().chats().last().rtcToken));
    EXPECT_EQ(*join.find(QStringLiteral("appId")), engine::StandardValue(QStringLiteral("app-test")));
    EXPECT_EQ(listeningLine(), windowTexts(page.get()).translationListeningBroadcast());
}

TEST_F(FaceToFacePageTest, InterimResultsAreReplacedAndAFinalOneStays)
{
    translating();
    const QString chat = page->chatId();
    // An interim result replaces the open row and a final one closes it. So "a", "a b" and the
    // final "a b c" share row 1, "d" opens row 2, the final "d e" closes it, and "f", final from
    // the start, makes row 3 without any interim text.
    struct Step
    {
        const char *text;
        bool final;
        qsizetype rows;
    } steps[] = { { "a", false, 1 }, { "a b", false, 1 }, { "a b c", true, 1 }, { "d", false, 2 }, { "d e", true, 2 }, { "f", true, 3 } };
    for (const Step &step : steps) {
        hub().sendUtterance(chat, QString::fromLatin1(step.text), step.final);
        // No step's text is the ending of the row before it, so this wait cannot pass on the old
        // row and the count below is read after the update.
        ASSERT_TRUE(waitUntil([&] { return !page->rows().isEmpty() && page->rows().last().sourceText().endsWith(QLatin1String(step.text)); }));
        EXPECT_EQ(page->rows().size(), step.rows) << step.text;
    }
    // Another chat's result and one without translations change nothing.
    hub().sendRawFrame(QByteArray(R"({"event":"BACK_ASR_TEXT","payload":{"pdata":{"chatId":"other","currLang":"chinese","translations":{"chinese":"x"}}}})"));
    hub().sendRawFrame(QStringLiteral(R"({"event":"BACK_ASR_TEXT","payload":{"pdata":{"chatId":"%1","isEnd":0,"currLang":"chinese","translations":{}}}})").arg(chat).toUtf8());
    // Ignored frames leave nothing to wait for, so both get time to arrive before the rows are
    // counted.
    settle();
    EXPECT_EQ(page->rows().size(), 3);
    EXPECT_TRUE(page->rows().last().isFinal());
}

TEST_F(FaceToFacePageTest, EachPanelLabelsTheSpeakerFromItsOwnReader)
{
    // The badge names the panel's language, and it says "me" only where that is also the
    // speaker's. A Chinese utterance is "me, Chinese" on the Chinese panel and "you, English" on
    // the English one, which shows the text "Hello".
    const S s = windowTexts(page.get());
    AsrTextData mine;
    mine.currLang = QStringLiteral("chinese");
    mine.translations = { { QStringLiteral("chinese"), QStringLiteral("你好") }, { QStringLiteral("english"), QStringLiteral("Hello") } };
    AsrTextData theirs = mine;
    theirs.currLang = QStringLiteral("english");
    // A speaker language the page does not know matches no panel, so the badge says "you". There
    // is no Japanese translation in this row either, and the Japanese panel then shows the Chinese
    // text instead of staying empty.
    AsrTextData unknown = mine;
    unknown.currLang = QStringLiteral("klingon");
    struct Case
    {
        const AsrTextData *row;
        TranslationLanguage panel;
        QString badge;
        QString text;
    } cases[] = {
        { &mine, TranslationLanguage::chinese, s.translationMeChinese(), QStringLiteral("你好") },
        { &mine, TranslationLanguage::english, s.translationYouEnglish(), QStringLiteral("Hello") },
        { &theirs, TranslationLanguage::english, s.translationMeEnglish(), QStringLiteral("Hello") },
        { &theirs, TranslationLanguage::chinese, s.translationYouChinese(), QStringLiteral("你好") },
        { &unknown, TranslationLanguage::japanese, s.translationYouJapanese(), QStringLiteral("你好") },
    };
    for (const Case &c : cases) {
        const auto [badge, text] = FaceToFacePanel::rowContent(*c.row, c.panel, s);
        EXPECT_EQ(badge, c.badge) << c.panel.code().toStdString() << " " << c.row->currLang.toStdString();
        EXPECT_EQ(text, c.text) << c.panel.code().toStdString();
    }
}

TEST_F(FaceToFacePageTest, StopEmptiesThePanelsAtOnceAndLetsTheChannelGo)
{
    translating();
    const QString chat = page->chatId();
    hub().sendUtterance(chat, QStringLiteral("one"), true);
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 1; }));
    page->toggleBroadcast();
    EXPECT_FALSE(page->broadcasting());
    // The mute reaches the engine as an unsubscribe from the remote audio, some turns of the event
    // loop after the toggle; broadcasting() has changed by the time the call returns.
    ASSERT_TRUE(waitUntil([&] { return native.lastArguments("subscribeAllRemoteAudioStreams") == engine::StandardValue(engine::ValueMap { { QStringLiteral("subscribe"), false } }); }));
    EXPECT_EQ(listeningLine(), windowTexts(page.get()).translationListeningMuted());

    const int leavesBefore = native.count("leaveChannel");
    page->stopTranslation();
    // Read without waiting: stopTranslation() itself resets the phase, the rows and the chat id,
    // before gateway or engine have answered.
    EXPECT_EQ(page->phase(), Phase::init);
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(page->chatId().isEmpty());
    EXPECT_TRUE(page->broadcasting()) << "the next session plays the channel again";
    ASSERT_TRUE(waitUntil([&] { return native.count("leaveChannel") == leavesBefore + 1; }));
    // Read as soon as the leave is counted, so the microphone has to be switched off no later than
    // the channel is left.
    EXPECT_EQ(native.lastArguments("publishLocalAudioStream"), engine::StandardValue(engine::ValueMap { { QStringLiteral("enabled"), false } }));
    ASSERT_TRUE(waitUntil([&] { return requests("REQ_TRANSLATE_STOP") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return native.cancels >= 1; })) << "callbacks cleared";
}

TEST_F(FaceToFacePageTest, AStopAcknowledgementEndsOnlyItsOwnChat)
{
    // With the hub holding back its acknowledgements, the test decides when each one arrives and
    // for which chat.
    gateway().findChild<gateway::TranslationHub *>()->setHoldStopAck(true);
    translating();
    const QString first = page->chatId();
    page->stopTranslation();
    translating();
    const QString second = page->chatId();
    // The case depends on two different ids; with equal ones the page could not tell the late
    // acknowledgement from a current one.
    ASSERT_NE(first, second);
    // The first chat's late acknowledgement must not end the session that followed it.
    hub().sendRawFrame(QStringLiteral(R"({"event":"BACK_TRANSLATE_STOP_ACK","payload":{"pdata":{"chatId":"%1"}}})").arg(first).toUtf8());
    settle();
    EXPECT_EQ(page->phase(), Phase::translating);
    EXPECT_EQ(page->chatId(), second);
    // An acknowledgement for the running chat ends the session even though nobody stopped it on
    // this page.
    hub().sendRawFrame(QStringLiteral(R"({"event":"BACK_TRANSLATE_STOP_ACK","payload":{"pdata":{"chatId":"%1"}}})").arg(second).toUtf8());
    ASSERT_TRUE(waitUntil([&] { return page->phase() == Phase::init; }));
    EXPECT_TRUE(page->chatId().isEmpty());
}

TEST_F(FaceToFacePageTest, JoinFailuresEndInErrorAndAStartTriesAgain)
{
    // The cases run one after another on the same page, so each after the first also shows that a
    // start works from the error phase. The refused join answers -3 and the failed publish 5: a
    // failure is not always a negative number.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        qint64 advanceMs;
    } cases[] = {
        { "no RTC information", [this] { hub().setWithoutRtc(true); }, 0 },
        { "join refused at once", [this] { native.answers[QStringLiteral("joinChannel")] = engine::StandardValue(std::int32_t(-3)); }, 0 },
        { "no join result in 10 s", [this] { confirmJoins = false; }, FaceToFaceTranslationPage::joinTimeoutMs },
        { "microphone not published", [this] { native.answers[QStringLiteral("publishLocalAudioStream")] = engine::StandardValue(std::int32_t(5)); }, 0 },
    };
    for (const Case &c : cases) {
        // Hub, engine and join confirmation are shared by all cases, so what the previous case
        // broke is put right before the next one breaks something else.
        hub().setWithoutRtc(false);
        native.answerAsAWorkingEngine();
        confirmJoins = true;
        c.arrange();
        page->startTranslate();
        ASSERT_TRUE(waitUntil([&] { return !page->chatId().isEmpty() || page->phase() == Phase::error; })) << c.name;
        if (c.advanceMs > 0) {
            // The clock may move only once the join is being waited for; time advanced before that
            // would not count against the limit. Hence the wait for the call itself, then a
            // settle.
            ASSERT_TRUE(waitUntil([&] { return native.count("joinChannel") > 0 && native.calls.last() == QLatin1String("joinChannel"); }));
            settle();
            // Tests the limit from both sides: one millisecond short of it the page is still
            // connecting, and the next one ends the attempt.
            clock.advanceBy(c.advanceMs - 1);
            settle();
            EXPECT_EQ(page->phase(), Phase::connecting) << c.name;
            clock.advanceBy(1);
        }
        ASSERT_TRUE(waitUntil([&] { return page->phase() == Phase::error; })) << c.name;
        // Each case starts with an empty call list, so a wait for joinChannel cannot be satisfied
        // by the join of an earlier case.
        native.calls.clear();
    }
    // From the error state the microphone button starts again, and a working engine gets through.
    hub().setWithoutRtc(false);
    native.answerAsAWorkingEngine();
    confirmJoins = true;
    translating();
}

TEST_F(FaceToFacePageTest, AChatIdThatNeverComesIsGivenUpAfterItsBound)
{
    hub().setHoldChatId(true);
    page->startTranslate();
    // Waits until the request is at the hub, which holds the chat id back. From here on, only the
    // clock can end the attempt.
    ASSERT_TRUE(waitUntil([&] { return page->phase() == Phase::connecting && requests("REQ_ASR_TRANSLATE_CONFIG") == 1; }));
    clock.advanceBy(FaceToFaceTranslationPage::chatIdTimeoutMs - 1);
    settle();
    EXPECT_EQ(page->phase(), Phase::connecting);
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return page->phase() == Phase::error; }));
    // The hub answers again, so the start that follows shows that giving up leaves nothing behind
    // that blocks a new attempt.
    hub().setHoldChatId(false);
    translating();
}

TEST_F(FaceToFacePageTest, AJoinUnderWayWhenThePageClosesIsUndone)
{
    // Without a confirmation the join stays open, which keeps the page between asking for the
    // channel and having it when it is destroyed.
    confirmJoins = false;
    page->startTranslate();
    ASSERT_TRUE(waitUntil([&] { return native.count("joinChannel") == 1; }));
    const int leavesBefore = native.count("leaveChannel");
    page.reset();
    // The confirmation will not come, so the clock is moved by the whole join limit to let a wait
    // that outlived the page run out. The channel must then be left exactly once.
    clock.advanceBy(FaceToFaceTranslationPage::joinTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return native.count("leaveChannel") == leavesBefore + 1; }));
    EXPECT_EQ(native.count("publishLocalAudioStream"), 0) << "the microphone is never published for a page that went";
    EXPECT_FALSE(native.listening()) << "the callbacks are cleared";
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));
}

TEST_F(FaceToFacePageTest, ALostChannelSaysReconnectingAndJoinsANewChat)
{
    translating();
    const QString first = page->chatId();
    const int joins = native.count("joinChannel");
    confirmJoins = false; // the new channel answers when the test says so
    native.emitEvent(engine::ValueMap { { QStringLiteral("type"), QStringLiteral("onConnectionLost") } });
    // A lost channel is replaced, not rejoined: the page asks for a new chat and joins once more,
    // so both the id and the join count have to change.
    ASSERT_TRUE(waitUntil([&] { return page->chatId() != first && native.count("joinChannel") == joins + 1; }));
    EXPECT_TRUE(page->rtcReconnecting());
    EXPECT_EQ(listeningLine(), windowTexts(page.get()).translationReconnecting());
    // The reconnecting state lasts until the new join is confirmed; the join call having been made
    // is not enough to end it.
    native.emitJoined();
    ASSERT_TRUE(waitUntil([&] { return !page->rtcReconnecting(); }));
    EXPECT_EQ(page->phase(), Phase::translating);
    EXPECT_EQ(listeningLine(), windowTexts(page.get()).translationListeningBroadcast());
}

TEST_F(FaceToFacePageTest, LanguagesChangeOnlyWhileIdle)
{
    page->pickLanguage(true, TranslationLanguage::korean);
    page->pickLanguage(false, TranslationLanguage::korean);
    EXPECT_EQ(page->myLanguage(), TranslationLanguage::korean);
    EXPECT_EQ(page->theirLanguage(), TranslationLanguage::korean) << "both sides may hold the same language";
    // The two sides must differ before the swap, or it could not be seen. From Korean on both,
    // theirs becomes Japanese, and the swap leaves Japanese on my side and Korean on theirs.
    page->pickLanguage(false, TranslationLanguage::japanese);
    page->swapLanguages();
    EXPECT_EQ(page->myLanguage(), TranslationLanguage::japanese);
    EXPECT_EQ(page->theirLanguage(), TranslationLanguage::korean);
    translating();
    const QJsonObject config = QJsonDocument::fromJson(hub().rawLog().last().toUtf8()).object();
    // My language travels as the source and theirs as the target, taken from the state after the
    // swap.
    EXPECT_EQ(hub().chats().last().sourceLanguage, QStringLiteral("japanese"));
    EXPECT_EQ(hub().chats().last().targetLanguage, QStringLiteral("korean"));
    // During a session both calls are ignored, so the page cannot show languages other than the
    // ones its running chat was opened with.
    page->pickLanguage(true, TranslationLanguage::chinese);
    page->swapLanguages();
    EXPECT_EQ(page->myLanguage(), TranslationLanguage::japanese);
    EXPECT_EQ(page->theirLanguage(), TranslationLanguage::korean);
}

TEST_F(FaceToFacePageTest, AMissingMicrophonePermissionStartsNothing)
{
    struct Case
    {
        MicPermissionState state;
        int settings;
    } cases[] = { { MicPermissionState::denied, 0 }, { MicPermissionState::permanentlyDenied, 1 } };
    for (const Case &c : cases) {
        microphone = c.state;
        settingsOpened = 0;
        page->startTranslate();
        ASSERT_TRUE(waitUntil([&] { return page->phase() == Phase::init; }));
        // The phase may already be init when the wait begins, so it is this settle that gives a
        // request time to show up in the hub's log.
        settle();
        EXPECT_EQ(requests("REQ_ASR_TRANSLATE_CONFIG"), 0);
    }
}

TEST_F(FaceToFacePageTest, LeavingWhileTranslatingStopsTheChatAndLetsTheChannelGo)
{
    translating();
    const int leaves = native.count("leaveChannel");
    page.reset();
    // Destroying the page closes its connection too, so either sign ends the wait. The count of
    // one further down then requires that the stop request got through before the connection went.
    ASSERT_TRUE(waitUntil([&] { return requests("REQ_TRANSLATE_STOP") == 1 || hub().openConnectionCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return native.count("leaveChannel") == leaves + 1; }));
    EXPECT_EQ(native.lastArguments("publishLocalAudioStream"), engine::StandardValue(engine::ValueMap { { QStringLiteral("enabled"), false } }));
    EXPECT_EQ(requests("REQ_TRANSLATE_STOP"), 1);
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));
}

// What the dialog route shows: its panel's title and message, in the order they are laid out.
QStringList dialogTexts(VexoDialogRoute *route)
{
    // The callers only ask whether a text is contained, so further texts in a dialog do not
    // disturb them.
    QStringList texts;
    for (VexoText *text : route->findChildren<VexoText *>())
        texts << text->text();
    return texts;
}

// The click is delivered before this returns, so what a button does directly can be checked on the
// next line. The button must exist and have been laid out.
void press(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// holdLeave() returning false means the caller may switch right away, and the callback is then not
// kept or run. If it ran as well, the shell would be told to switch twice.
TEST_F(FaceToFacePageTest, LeavingWhileIdleOrAfterAFailureAsksNothing)
{
    int left = 0;
    EXPECT_FALSE(page->holdLeave([&] { ++left; }));
    EXPECT_EQ(page->exitDialog(), nullptr);
    hub().setWithoutRtc(true);
    page->startTranslate();
    ASSERT_TRUE(waitUntil([&] { return page->phase() == Phase::error; }));
    EXPECT_FALSE(page->holdLeave([&] { ++left; }));
    EXPECT_EQ(page->exitDialog(), nullptr);
    EXPECT_EQ(left, 0) << "the shell switches by itself when nothing is held";
}

TEST_F(FaceToFacePageTest, LeavingWhileTranslatingAsksAndOnlyTheConfirmStopsAndLeaves)
{
    translating();
    const S s = windowTexts(page.get());
    int left = 0;
    // True means the page has taken over: it keeps the callback, shows the dialog, and the caller
    // has to stay until the callback runs.
    ASSERT_TRUE(page->holdLeave([&] { ++left; }));
    VexoDialogRoute *dialog = page->exitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialogTexts(dialog).contains(s.translationExitFaceTitle()));
    EXPECT_TRUE(dialogTexts(dialog).contains(s.translationExitMessage()));
    auto *confirm = dialog->findChild<VexoButton *>(QStringLiteral("face-to-face-exit-confirm"));
    auto *cancel = dialog->findChild<VexoButton *>(QStringLiteral("face-to-face-exit-cancel"));
    ASSERT_NE(confirm, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(confirm->label(), s.translationExitConfirm());
    EXPECT_EQ(cancel->label(), s.translationCancel());

    press(cancel);
    // A dialog that was closed may still exist or be gone already, and the page may report either,
    // so both count as closed.
    ASSERT_TRUE(waitUntil([&] { return !page->exitDialog() || page->exitDialog()->isClosed(); }));
    settle();
    EXPECT_EQ(page->phase(), Phase::translating) << "cancel only closes the dialog";
    EXPECT_EQ(requests("REQ_TRANSLATE_STOP"), 0);
    EXPECT_EQ(left, 0);

    const int leaves = native.count("leaveChannel");
    // Asking again after a cancel has to work, and with a callback of its own. The dialog is
    // fetched anew, since the one from before was closed.
    ASSERT_TRUE(page->holdLeave([&] { ++left; }));
    press(page->exitDialog()->findChild<VexoButton *>(QStringLiteral("face-to-face-exit-confirm")));
    // Exactly one: the confirm runs the second callback inside the click, and a cancelled first
    // callback that was still kept would make it two.
    EXPECT_EQ(left, 1);
    EXPECT_EQ(page->phase(), Phase::init);
    EXPECT_TRUE(page->rows().isEmpty());
    // The page is idle already at this point; the hub and the engine hear about it later, hence
    // the waits.
    ASSERT_TRUE(waitUntil([&] { return requests("REQ_TRANSLATE_STOP") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return native.count("leaveChannel") == leaves + 1; }));
    EXPECT_EQ(native.lastArguments("publishLocalAudioStream"), engine::StandardValue(engine::ValueMap { { QStringLiteral("enabled"), false } }));
    EXPECT_TRUE(page->exitDialog() == nullptr || page->exitDialog()->isClosed());
}

TEST_F(FaceToFacePageTest, TheLanguageSheetChecksItsSidesLanguageAndAPickSetsOnlyThatSide)
{
    const S s = windowTexts(page.get());
    // Their side changes first, from English to Korean. The second case still expects Chinese as
    // my current language, which shows that the first pick left my side alone.
    struct Case
    {
        bool mine;
        QString title;
        TranslationLanguage current;
        TranslationLanguage pick;
    } cases[] = {
        { false, s.translationSelectTheirLanguage(), TranslationLanguage::english, TranslationLanguage::korean },
        { true, s.translationSelectMyLanguage(), TranslationLanguage::chinese, TranslationLanguage::korean },
    };
    for (const Case &c : cases) {
        QToolButton *chip = page->findChild<QToolButton *>(c.mine ? QStringLiteral("face-to-face-my-language") : QStringLiteral("face-to-face-their-language"));
        press(chip);
        VexoDialogRoute *sheet = page->languageSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_FALSE(sheet->isClosed());
        EXPECT_TRUE(dialogTexts(sheet).contains(c.title));
        auto *list = sheet->findChild<VexoSingleSelectList *>(QStringLiteral("face-to-face-language-options"));
        ASSERT_NE(list, nullptr);
        // Sheet rows and the language list are matched by index, in the loop and for the pick, so
        // a different length has to end the test before either is indexed.
        ASSERT_EQ(list->rows().size(), TranslationLanguage::all().size());
        for (qsizetype i = 0; i < list->rows().size(); ++i) {
            EXPECT_EQ(list->rows()[i]->labelText()->text(), TranslationLanguage::all()[i].localizedLabel(s));
            EXPECT_EQ(list->rows()[i]->isSelected(), TranslationLanguage::all()[i] == c.current) << c.title.toStdString() << " row " << i;
        }
        press(list->rows()[TranslationLanguage::all().indexOf(c.pick)]);
        // The sheet closes and the language changes within the click itself, so both are read
        // before settle() lets the event loop run.
        EXPECT_TRUE(sheet->isClosed());
        EXPECT_EQ(c.mine ? page->myLanguage() : page->theirLanguage(), c.pick);
        settle();
    }
    EXPECT_EQ(page->myLanguage(), TranslationLanguage::korean);
    EXPECT_EQ(page->theirLanguage(), TranslationLanguage::korean) << "both sides may hold the same language";

    translating();
    // Called directly and not through the chip, so the refusal has to come from the page and not
    // from a disabled button.
    page->openLanguageSheet(true);
    EXPECT_TRUE(page->languageSheet() == nullptr || page->languageSheet()->isClosed()) << "no sheet outside idle";
}

// Right to left, an utterance still reads in its own letters' direction at the panel's start
// edge: "abc!!!!!" ends in its marks, so its letters stand further in than "abc" alone does. Read
// right to left, the marks moved to the line's far end and the letters stayed where "abc" stands.
TEST(FaceToFacePanel, AnUtteranceReadsInItsOwnDirectionInARightToLeftWindow)
{
    // The direction is set for the whole application, so it has to be put back even when an
    // assertion leaves the test early; otherwise later tests would run right to left.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LayoutDirectionAuto); });
    // Each picture comes from a new panel of the same size and differs in its text alone, so
    // pixels can be compared by position. The rows are declared before the panel, which is given a
    // pointer to them, and so outlive it.
    const auto painted = [](bool mine, const QString &text) {
        AsrTextData row;
        row.currLang = QStringLiteral("english");
        row.translations = { { QStringLiteral("english"), text } };
        const QList<AsrTextData> rows { row };
        FaceToFacePanel panel(mine);
        panel.setLayoutDirection(Qt::RightToLeft);
        panel.setLanguage(TranslationLanguage::english);
        panel.setRows(&rows);
        panel.resize(400, 200);
        return panel.grab().toImage();
    };
    // The upper panel is painted turned over. Comparing only pictures of the same panel lets one
    // check serve both, whichever way up the letters stand.
    for (const bool mine : { true, false }) {
        SCOPED_TRACE(mine ? "lower panel" : "upper panel, turned over");
        const QImage alone = painted(mine, QStringLiteral("abc"));
        const QImage marked = painted(mine, QStringLiteral("abc!!!!!"));
        ASSERT_EQ(alone.size(), marked.size());
        // A row holding just a space serves as the background: what it shares with the "abc"
        // picture is skipped, and the pixels that remain are the letters.
        const QImage empty = painted(mine, QStringLiteral(" "));
        int inked = 0;
        int moved = 0;
        for (int y = 0; y < alone.height(); ++y) {
            for (int x = 0; x < alone.width(); ++x) {
                if (alone.pixel(x, y) == empty.pixel(x, y))
                    continue;
                ++inked;
                // Counts letter pixels that look different once the marks are added. Had the
                // letters stayed in place, nearly all of them would be the same in both pictures.
                moved += alone.pixel(x, y) != marked.pixel(x, y) ? 1 : 0;
            }
        }
        ASSERT_GT(inked, 0) << "nothing drawn";
        // Shifted letters can still overlap their old place and match there by chance, so not
        // every pixel has to differ. With 400 letter pixels, for example, more than 100 must have
        // changed.
        EXPECT_GT(moved, inked / 4) << "the letters stayed where they stand alone";
    }
}

} // namespace
} // namespace vexo
